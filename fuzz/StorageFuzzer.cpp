// Fuzzes the storage layer's handling of outside input: inflating downloaded bytes (first byte
// 0) and condition keys and column lists turned into SQL text (first byte 1). A key either is
// refused or yields a text made only of identifier characters, blanks, operators and
// placeholders: nothing from a key can open a string, a comment or a second statement.
#include "app/storage/DataHelpers.h"
#include "app/storage/internal/SqlBuilder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool safeChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '_':
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case '<':
    case '>':
    case '=':
    case '?':
    case '(':
    case ')':
    case ',':
    case '*':
        return true;
    default:
        return false;
    }
}

void checkText(const std::optional<storage::internal::Sql>& sql)
{
    if (!sql)
        return;
    for (char c : sql->text) {
        if (!safeChar(c))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        foundation::Data bytes(data + 1, data + size);
        auto out = NSUtil::uncompressZippedData(bytes, 1 << 20);
        if (out && out->size() > (1u << 20))
            std::abort();
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    namespace sql = storage::internal;
    checkText(sql::deleteSql("T", foundation::Dictionary { { text, 1 } }, 1));
    checkText(
        sql::deleteSql("T", foundation::Dictionary { { text, foundation::Array { 1, 2 } } }, 0));
    checkText(sql::updateSql(
        foundation::Dictionary { { text, 1 } }, "T", foundation::Dictionary { { "a", 1 } }, 1));
    checkText(sql::selectSql("T", text, {}, 1, text, text, 1, 0, 10));
    checkText(sql::insertSql(foundation::Dictionary { { text, 1 } }, text));
    return 0;
}

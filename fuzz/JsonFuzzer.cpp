// Feeds arbitrary bytes to the JSON reader; whatever reads must write and read back equal, and
// the list reader must agree with it.
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/TextUnits.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    foundation::Value v = foundation::Json::parse(text);

    // The list reader gives the strings of what parse() reads as a list, and only for lists.
    auto strings = foundation::Json::parseStringList(text);
    if (strings.has_value() != v.isArray())
        std::abort();
    if (strings) {
        std::size_t at = 0;
        for (const foundation::Value& entry : v.array()) {
            if (entry.isString() && (at >= strings->size() || (*strings)[at++] != entry.string()))
                std::abort();
        }
        if (at != strings->size())
            std::abort();
    }

    // The text helpers take the same bytes as UTF-8.
    (void)foundation::utf16Length(text);
    (void)foundation::substringWithRange(text, { size / 3, size / 2 });
    (void)foundation::rangeOfComposedCharacterSequenceAtIndex(text, size / 2);

    if (v.isAbsent())
        return 0;
    (void)v.description();
    for (bool pretty : { false, true }) {
        auto written = foundation::Json::write(v, pretty);
        if (!written)
            std::abort();  // everything the reader makes is writable
        if (foundation::Json::parse(*written) != v)
            std::abort();
    }
    auto archive = foundation::KeyedArchiver::archivedData(v);
    if (!archive || foundation::KeyedArchiver::unarchive(*archive) != v)
        std::abort();
    return 0;
}

// Feeds arbitrary bytes to the JSON reader; whatever reads must write and read back equal.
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

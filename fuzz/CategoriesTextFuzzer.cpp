// Feeds arbitrary bytes to the helpers that read outside input (server HTML, query strings,
// Base64, colour and geometry texts, property lists). Nothing may crash; round trips hold.
#include "app/Categories/Encodings.h"
#include "app/Categories/StringConversions.h"
#include "app/Categories/StringNumbers.h"
#include "app/Categories/StringTests.h"
#include "app/Categories/URLEX.h"
#include "app/Categories/ValueAccess.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)stringByDecodingHHYLEntities(text);
    (void)removeHHYLTags(text);
    (void)getParams(text);
    (void)queryParams(text);
    (void)hexValue(text);
    (void)numberValue(text);
    (void)rectFromString(text);
    (void)isMobilePhoneNumber(text);
    (void)isValidateEmail(text);
    (void)trim(text);
    (void)stringByRemovingControlCharacters(text);

    foundation::Data bytes(data, data + size);
    (void)dictionaryWithContentsOfData(bytes);
    if (dataFromBase64String(base64EncodedString(bytes)) != bytes)
        std::abort();
    auto escaped = originalURLString(escapedURLString(text));
    if (escaped && *escaped != text)
        std::abort();
    (void)dataFromBase64String(text);
    return 0;
}

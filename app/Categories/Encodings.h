// Base64, URL escaping and HTML text helpers. Base64 uses the standard alphabet with "="
// padding; escapes are upper-case hexadecimal.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

// Base64 --------------------------------------------------------------------------------------
// Lines of 64 characters separated by CR LF, none after the last; "" for no bytes.
[[nodiscard]] std::string base64EncodedString(const foundation::Data& data);
// `wrapWidth` is rounded down to a multiple of 4 (0: no breaks). CR LF follows every full line
// that ends with a complete 3-byte group, the last included. nullopt when the text would be
// shorter than 4 characters (so for no bytes).
[[nodiscard]] std::optional<std::string> base64EncodedStringWithWrapWidth(
    const foundation::Data& data, std::size_t wrapWidth);
// Skips every character outside the alphabet (padding, line breaks, blanks, anything else); a
// final group of 3 or 2 characters gives 2 or 1 bytes. Text that is not pure ASCII decodes to
// no bytes.
[[nodiscard]] foundation::Data dataFromBase64String(std::string_view text);

// URL escaping --------------------------------------------------------------------------------
// Every UTF-8 byte escaped as "%XX" except ASCII letters, digits and "-._~". A Dictionary or an
// Array is first written as compact JSON; other non-string values give "".
[[nodiscard]] std::string urlEncodedString(const foundation::Value& value);
// Bytes of 0x80 and above, the blank and "#%/:;@" escaped; everything else copied.
[[nodiscard]] std::string escapedURLString(std::string_view text);
// Undoes the escapes ("%" and two hexadecimal digits; a "%" without them is copied). nullopt
// when the bytes are not valid UTF-8.
[[nodiscard]] std::optional<std::string> originalURLString(std::string_view text);

// HTML ------------------------------------------------------------------------------------------
// Named entities (a fixed set; "&nbsp;" becomes a plain blank) and numeric ones ("&#65;",
// "&#x41;", the ";" optional) replaced; an unknown "&" stays.
[[nodiscard]] std::string stringByDecodingHHYLEntities(std::string_view text);
// The text without its tags; a "<" without a ">" after it stays.
[[nodiscard]] std::string removeHHYLTags(std::string_view html);

// Writing header text: RFC 2047 words for non-ASCII text and folding of long lines.
#pragma once

#include <string>
#include <string_view>

namespace mail::internal {

// The text itself when it is printable ASCII, else "=?UTF-8?B?...?=" words of at most 75
// characters, split between characters, separated by a space. Invalid UTF-8 is replaced first.
[[nodiscard]] std::string encodeHeaderWords(std::string_view utf8);

// "Name: value\r\n" with the value folded at blanks to keep lines near 78 characters.
[[nodiscard]] std::string foldedField(std::string_view name, std::string_view value);

[[nodiscard]] bool isPrintableAscii(std::string_view text);

}  // namespace mail::internal

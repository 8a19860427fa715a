// Writing header text: RFC 2047 words for text that cannot travel as it is, and folding that
// only ever inserts a line break in front of white space already there, so unfolding gives
// back exactly the value written.
#pragma once

#include <string>
#include <string_view>

namespace mail::internal {

// Lines are kept to this many octets where the text allows; RFC 5322 forbids more than 998.
inline constexpr std::size_t kFoldedLineLength = 78;

// A phrase (a display name): the text itself when it is printable ASCII with no word longer
// than a line, else "=?UTF-8?B|Q?...?=" words of at most 75 characters, split between
// characters and separated by a space. Invalid UTF-8 is replaced first.
[[nodiscard]] std::string encodeHeaderWords(std::string_view utf8);

// "Name: value\r\n" for a structured value (addresses, ids, a date): folded in front of its
// runs of blanks, which stay whole on the next line.
[[nodiscard]] std::string foldedField(std::string_view name, std::string_view value);

// "Name: text\r\n" for unstructured text (a subject): the words that cannot travel as written
// (not printable ASCII, looking like an encoded word, longer than a line) become encoded words,
// as do blanks at either end, which readers would drop; then folded as above. Reading it back
// with RFC 2047 gives `utf8` exactly (after invalid UTF-8 is replaced).
[[nodiscard]] std::string unstructuredField(std::string_view name, std::string_view utf8);

[[nodiscard]] bool isPrintableAscii(std::string_view text);

}  // namespace mail::internal

// Text measured the way the app's screens and server limits measure it: in UTF-16 units, over
// UTF-8 strings. Every function is total: malformed UTF-8 decodes as U+FFFD (one per maximal
// invalid subsequence), and out-of-range indexes or ranges are clamped to the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation {

// A range in UTF-16 units.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    [[nodiscard]] std::size_t end() const noexcept { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Number of UTF-16 units of `utf8` (characters above U+FFFF count 2).
[[nodiscard]] std::size_t utf16Length(std::string_view utf8) noexcept;

// The UTF-16 unit at `index`, or 0 when the index is past the end. Characters above U+FFFF
// answer their high or low surrogate, as a UTF-16 string would.
[[nodiscard]] char16_t characterAtIndex(std::string_view utf8, std::size_t index) noexcept;

// Byte offset in `utf8` of UTF-16 index `index`. An index inside a surrogate pair maps to the
// start of its character; an index past the end maps to utf8.size().
[[nodiscard]] std::size_t utf8OffsetOfUtf16Index(std::string_view utf8, std::size_t index) noexcept;
// UTF-16 index of byte offset `offset`. An offset inside a multi-byte character maps to that
// character's index; an offset past the end maps to the UTF-16 length.
[[nodiscard]] std::size_t utf16IndexOfUtf8Offset(
    std::string_view utf8, std::size_t offset) noexcept;

// The text of `range` (clamped to the text). A half of a surrogate pair cut by the range comes
// out as U+FFFD, so the result always has exactly the clamped range's UTF-16 length.
[[nodiscard]] std::string substringWithRange(std::string_view utf8, TextRange range);
[[nodiscard]] std::string substringFromIndex(std::string_view utf8, std::size_t index);
[[nodiscard]] std::string substringToIndex(std::string_view utf8, std::size_t index);

// The composed character sequence (grapheme cluster: base plus combining marks, emoji
// sequences, flags, CRLF) containing UTF-16 index `index`. Never splits a surrogate pair. An
// index at or past the end answers {length, 0}.
[[nodiscard]] TextRange rangeOfComposedCharacterSequenceAtIndex(
    std::string_view utf8, std::size_t index);
// `range` widened to whole composed character sequences at both ends (clamped to the text).
[[nodiscard]] TextRange rangeOfComposedCharacterSequencesForRange(
    std::string_view utf8, TextRange range);
// Number of composed character sequences (what a reader counts as characters).
[[nodiscard]] std::size_t composedCharacterCount(std::string_view utf8);

// Conversions. Malformed UTF-8 becomes U+FFFD; lone surrogates in UTF-16 become U+FFFD.
[[nodiscard]] std::u16string utf8ToUtf16(std::string_view utf8);
[[nodiscard]] std::string utf16ToUtf8(std::u16string_view utf16);
// Appends code point `c` as UTF-8 (the caller passes no surrogate).
void appendUtf8(std::string& out, char32_t c);
// True when `utf8` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view utf8) noexcept;
// The length of the longest well-formed prefix of `utf8`: its size when all of it is.
[[nodiscard]] std::size_t validUtf8Prefix(std::string_view utf8) noexcept;
// `utf8` with every malformed subsequence replaced by U+FFFD.
[[nodiscard]] std::string sanitizedUtf8(std::string_view utf8);
// `text` with A to Z lowered and every other byte as it was (names, types and schemes, which
// are ASCII whatever the locale says).
[[nodiscard]] std::string asciiLowercase(std::string_view text);

}  // namespace foundation

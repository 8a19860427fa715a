// Text in a declared charset to UTF-8 through ICU. Never drops text: bytes the charset cannot
// read become U+FFFD. Thread-safe (each call opens its own converter, each thread its own
// detector).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mail::internal {

struct Converted {
    std::string utf8;
    bool clean = true;  // false when a byte sequence was replaced or the charset was unknown
};

// `charset` as a message names it ("gb2312", "UTF-8", "latin1"); an empty or unknown name reads
// the bytes as UTF-8, and so does "us-ascii" when they are valid UTF-8 (else Windows-1252).
[[nodiscard]] Converted toUtf8(std::string_view bytes, std::string_view charset);

// Whether toUtf8 reads the bytes in `charset` cleanly; stops at the first fault.
[[nodiscard]] bool readsCleanly(std::string_view bytes, std::string_view charset);

// The declared charset when it reads the bytes cleanly; otherwise the charset ICU detects, when
// that one does; otherwise the declared one (or UTF-8) with U+FFFD for the bad bytes.
[[nodiscard]] std::string toUtf8Detecting(std::string_view bytes, std::string_view declared);

// The charset ICU finds most likely for the bytes, or "" when it finds none.
[[nodiscard]] std::string detectCharset(std::string_view bytes);

// Valid UTF-8 of the input, every invalid sequence replaced by one U+FFFD (with its
// continuation bytes). foundation::isValidUtf8 says when it would give the bytes back unchanged.
[[nodiscard]] std::string sanitizeUtf8(std::string_view bytes);

// Base64 as mail writes it, read leniently: characters outside the alphabet are skipped and
// "=" ends a group, so padding in the middle of a text does not shift what follows.
[[nodiscard]] std::string decodeBase64(std::string_view text);

// ASCII lower case.
[[nodiscard]] std::string lowerAscii(std::string_view text);

// ASCII lower case of one byte, read from a table: the readers call it per byte.
inline constexpr std::array<char, 256> kLowerAscii = [] {
    std::array<char, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return table;
}();
[[nodiscard]] inline char lowerAsciiChar(char c)
{
    return kLowerAscii[static_cast<unsigned char>(c)];
}

}  // namespace mail::internal

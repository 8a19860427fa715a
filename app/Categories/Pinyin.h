// Pinyin and Chinese text: the first letter of a character's Mandarin reading (for sorting and
// indexing contact names), whole-text transliteration, and a test for Chinese characters.
#pragma once

#include <string>
#include <string_view>

// For U+4E00..U+9FA5 the lower-case first letter of the reading (from a built-in table);
// for any other unit its low byte as a signed character ("A" stays "A", "7" stays "7").
[[nodiscard]] char firstPinyinLetter(char16_t unit) noexcept;

// Chinese characters become their pinyin syllables without tone marks, separated by blanks;
// other characters pass through.
[[nodiscard]] std::string transformMandarinToLatin(std::string_view text);

class ChineseInclude {
public:
    ChineseInclude() = delete;
    // True when any UTF-16 unit lies in U+4E00..U+9FFF (the CJK unified ideographs).
    [[nodiscard]] static bool isIncludeChineseInString(std::string_view text);
};

/*
 * Checks the lookup of a character's Pinyin initial, the transliteration of Mandarin to plain
 * Latin text, and the test for Chinese characters in a string, mostly at the edges of their
 * character ranges.
 */
#include "app/Categories/Pinyin.h"

#include <gtest/gtest.h>

namespace {

// Units outside the table come back cut to their low byte, so 'A' stays 'A' while 0x0141 also
// turns into 0x41.
TEST(PinyinTest, FirstLetterTable)
{
    struct Case {
        char16_t unit;
        char letter;
    } cases[] = {
        { u'一', 'y' },
        { u'丁', 'd' },
        { u'七', 'q' },
        { u'万', 'w' },
        { u'丈', 'z' },
        { u'三', 's' },
        { u'上', 's' },
        { u'下', 'x' },
        { u'张', 'z' },
        { u'王', 'w' },
        { u'李', 'l' },
        { u'赵', 'z' },
        { u'A', 'A' },
        { u'7', '7' },
        { u'#', '#' },
        { 0x4DFF, static_cast<char>(0xFF) },  // just below the table: the low byte
        { 0x9FA6, static_cast<char>(0xA6) },  // just above it
        { 0x0141, static_cast<char>(0x41) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstPinyinLetter(c.unit), c.letter) << int(c.unit);
}

TEST(PinyinTest, EveryTableEntryIsAnInitialLetter)
{
    // The letters i, u and v are left out because no Pinyin syllable begins with them.
    const std::string allowed = "abcdefghjklmnopqrstwxyz";
    for (char32_t c = 0x4E00; c <= 0x9FA5; ++c) {
        char letter = firstPinyinLetter(char16_t(c));
        ASSERT_NE(allowed.find(letter), std::string::npos) << std::hex << int(c);
    }
}

TEST(PinyinTest, TransliterationDropsToneMarks)
{
    EXPECT_EQ(transformMandarinToLatin("张三"), "zhang san");
    EXPECT_EQ(transformMandarinToLatin("北京"), "bei jing");
    EXPECT_EQ(transformMandarinToLatin("abc 123"), "abc 123");
    EXPECT_EQ(transformMandarinToLatin(""), "");
    std::string mixed = transformMandarinToLatin("王a😀");
    // Only the two ends are checked, so the spacing between "wang" and the rest is left open.
    EXPECT_TRUE(mixed.starts_with("wang")) << mixed;
    EXPECT_TRUE(mixed.ends_with("a😀")) << mixed;
}

TEST(PinyinTest, ChineseInclude)
{
    // The accepted range runs to U+9FFF, past the last entry of the initials table at U+9FA5.
    // Kana, emoji and U+3400 do not count as Chinese.
    struct Case {
        const char* text;
        bool chinese;
    } cases[] = {
        { "", false },
        { "abc", false },
        { "一", true },  // U+4E00 is a Chinese character
        { "丁", true },
        { "a中b", true },
        { "\u9FFF", true },
        { "\uA000", false },
        { "こんにちは", false },
        { "😀", false },
        { "\u3400", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChineseInclude::isIncludeChineseInString(c.text), c.chinese) << c.text;
}

}  // namespace

/*
 * Checks the text functions that address UTF-8 strings by UTF-16 units. Most tests run index or
 * range tables over one mixed string, whose characters take one to four bytes and one or two
 * units, so byte, unit and character positions drift apart. Malformed bytes count as replacement
 * characters, and lengths, substrings and conversions must agree on how many. Positions past the
 * end are clamped or answered with zero, not treated as errors.
 */
#include "platform/foundation/TextUnits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace foundation {
namespace {

// 😀 is U+1F600 (a surrogate pair), 中 is one unit, é decomposed is e + U+0301.
const std::string kMixed = "a😀中e\xCC\x81!";  // units: a=0, 😀=1-2, 中=3, e=4, ◌́=5, !=6

TEST(TextUnitsTest, LengthsCountUtf16Units)
{
    struct Case {
        std::string text;
        std::size_t units;
    };
    // A sequence cut short counts as one replacement, but bytes that cannot begin a valid sequence
    // together count singly: after ED, A0 is no valid second byte, so ED A0 80 gives three. The
    // literal with FF is split in two because a hex escape takes in all hex digits that follow,
    // and b is one.
    const std::vector<Case> cases = {
        { "", 0 },
        { "plain ascii longer than eight bytes", 35 },
        { "中文字符", 4 },
        { "😀😀", 4 },
        { kMixed, 7 },
        { "🇨🇳", 4 },  // a flag: two regional indicators
        { "\xF4\x8F\xBF\xBF", 2 },  // U+10FFFF
        { "\xC0\xAF", 2 },  // overlong: two replacements
        { "\xED\xA0\x80", 3 },  // encoded surrogate: invalid bytes
        { "\xE4\xB8", 1 },  // truncated 中: one replacement
        { "\xF0\x9F\x98", 1 },  // truncated 😀
        { "a\xFF"
          "b",
            3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf16Length(c.text), c.units);
        // The length is also checked against a real conversion, so counting and converting cannot
        // drift apart on malformed input.
        EXPECT_EQ(utf8ToUtf16(c.text).size(), c.units);
    }
}

TEST(TextUnitsTest, CharacterAtIndexAnswersUnitsIncludingSurrogates)
{
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give the high surrogate 0xD83D and
    // its lower ten, 0x200, the low one 0xDE00. An index at or past the end answers 0.
    const std::vector<std::pair<std::size_t, char16_t>> cases = {
        { 0, u'a' },
        { 1, 0xD83D },
        { 2, 0xDE00 },
        { 3, u'中' },
        { 4, u'e' },
        { 5, 0x0301 },
        { 6, u'!' },
        { 7, 0 },
        { 1000, 0 },
    };
    for (auto [index, unit] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(characterAtIndex(kMixed, index), unit);
    }
    EXPECT_EQ(characterAtIndex("\xFF", 0), 0xFFFD);
}

TEST(TextUnitsTest, IndexConversionsRoundToCharacterStarts)
{
    // Byte offsets in kMixed: a=0, 😀=1..4, 中=5..7, e=8, ◌́=9..10, !=11, end=12.
    const std::vector<std::pair<std::size_t, std::size_t>> unitToByte = { { 0, 0 }, { 1, 1 },
        { 2, 1 }, { 3, 5 }, { 4, 8 }, { 5, 9 }, { 6, 11 }, { 7, 12 }, { 99, 12 } };
    for (auto [unit, byte] : unitToByte) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(utf8OffsetOfUtf16Index(kMixed, unit), byte);
    }
    // A byte offset inside a character goes back to the character's first unit: byte 3 lies within
    // 😀 and gives 1, byte 7 within 中 gives 3. Offsets past the end give the full length, 7.
    const std::vector<std::pair<std::size_t, std::size_t>> byteToUnit = { { 0, 0 }, { 1, 1 },
        { 3, 1 }, { 5, 3 }, { 7, 3 }, { 8, 4 }, { 10, 5 }, { 11, 6 }, { 12, 7 }, { 99, 7 } };
    for (auto [byte, unit] : byteToUnit) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(utf16IndexOfUtf8Offset(kMixed, byte), unit);
    }
}

TEST(TextUnitsTest, SubstringsTakeUtf16RangesAndNeverEmitHalfPairs)
{
    struct Case {
        TextRange range;
        std::string expected;
    };
    // Ranges are a location and a length in units. A range that takes one half of a pair gets
    // U+FFFD for it, so { 2, 2 } yields a replacement for the low surrogate and then 中.
    const std::vector<Case> cases = {
        { { 0, 1 }, "a" },
        { { 1, 2 }, "😀" },
        { { 0, 7 }, kMixed },
        { { 3, 1 }, "中" },
        { { 1, 1 }, "\xEF\xBF\xBD" },  // only the high surrogate: a replacement
        { { 2, 2 },
            "\xEF\xBF\xBD"
            "中" },  // from the low surrogate
        { { 4, 1 }, "e" },  // splits a composed sequence, as the platform does
        { { 6, 10 }, "!" },  // clamped at the end
        { { 7, 3 }, "" },
        { { 50, 3 }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.range.location) + "+" + std::to_string(c.range.length));
        std::string s = substringWithRange(kMixed, c.range);
        EXPECT_EQ(s, c.expected);
        std::size_t clampedBegin = std::min<std::size_t>(c.range.location, 7);
        // U+FFFD is one unit, just like the half it replaces, so the result keeps the requested
        // length up to the end of the text: { 6, 10 } gives min(10, 7 - 6) = 1. Limiting the start
        // to 7 keeps the unsigned subtraction from wrapping for { 50, 3 }.
        EXPECT_EQ(utf16Length(s), std::min<std::size_t>(c.range.length, 7 - clampedBegin));
    }
    EXPECT_EQ(substringFromIndex(kMixed, 3), "中e\xCC\x81!");
    EXPECT_EQ(substringToIndex(kMixed, 3), "a😀");
    // The malformed byte counts as one unit, so three units reach the end, and it leaves as a
    // replacement character.
    EXPECT_EQ(substringToIndex("a\xFF"
                               "b",
                  3),
        "a\xEF\xBF\xBD"
        "b");
}

TEST(TextUnitsTest, ComposedSequencesKeepClustersWhole)
{
    const std::string family = "👨‍👩‍👧";  // ZWJ sequence: 8 units
    const std::string text = "x" + family
        + "e\xCC\x81"
          "🇨🇳\r\ny";
    // units: x=0, family=1..8, e+◌́=9..10, flag=11..14, CRLF=15..16, y=17
    struct Case {
        std::size_t index;
        TextRange range;
    };
    // An index anywhere in a cluster gives the range of the whole cluster. At the end, 18, or
    // beyond it the answer is an empty range placed at 18.
    const std::vector<Case> cases = {
        { 0, { 0, 1 } },
        { 1, { 1, 8 } },
        { 2, { 1, 8 } },
        { 8, { 1, 8 } },
        { 9, { 9, 2 } },
        { 10, { 9, 2 } },
        { 11, { 11, 4 } },
        { 14, { 11, 4 } },
        { 15, { 15, 2 } },
        { 16, { 15, 2 } },
        { 17, { 17, 1 } },
        { 18, { 18, 0 } },
        { 500, { 18, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(rangeOfComposedCharacterSequenceAtIndex(text, c.index), c.range);
    }
    // Units 2 to 9 begin inside the family and end on the e, so the range grows to 1 to 10,
    // covering the accent. The last call starts on the line feed, moves back to 15 and stops at
    // the end, 18.
    EXPECT_EQ(rangeOfComposedCharacterSequencesForRange(text, { 2, 8 }), (TextRange { 1, 10 }));
    EXPECT_EQ(rangeOfComposedCharacterSequencesForRange(text, { 0, 1 }), (TextRange { 0, 1 }));
    EXPECT_EQ(rangeOfComposedCharacterSequencesForRange(text, { 16, 100 }), (TextRange { 15, 3 }));
    EXPECT_EQ(composedCharacterCount(text), 6u);
    EXPECT_EQ(composedCharacterCount(""), 0u);
    EXPECT_EQ(composedCharacterCount("\xFF\xFE"), 2u);
}

TEST(TextUnitsTest, ConversionsReplaceMalformedInput)
{
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(kMixed)), kMixed);
    EXPECT_EQ(utf16ToUtf8(std::u16string { u'a', char16_t(0xD800), u'b' }),
        "a\xEF\xBF\xBD"
        "b");
    EXPECT_EQ(utf16ToUtf8(std::u16string { char16_t(0xDC00) }), "\xEF\xBF\xBD");
    // The parenthesis cannot continue C3, so only C3 is replaced and the parenthesis stays. The
    // three bytes of a cut-off four-byte character become a single replacement.
    EXPECT_EQ(sanitizedUtf8("ok\xC3(\xF0\x9F\x98"
                            "!"),
        "ok\xEF\xBF\xBD(\xEF\xBF\xBD!");
    EXPECT_TRUE(isValidUtf8(kMixed));
    // In order: an overlong NUL, the surrogate U+DFFF, the value 0x110000 just above the Unicode
    // limit, a byte that cannot start a sequence, and a continuation byte on its own.
    for (const char* bad : { "\xC0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF8", "\x80" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(isValidUtf8(bad));
    }
}

// The valid prefix ends at the first fault wherever it falls against the eight-byte ASCII steps:
// inside a step, right after one, in a sequence cut by the end.
TEST(TextUnitsTest, ValidPrefixEndsAtTheFirstFault)
{
    // The prefix stops before a faulty sequence, not inside it: twelve letters and spaces followed
    // by two bytes of a three-byte character give 12, not 14.
    const std::pair<std::string, std::size_t> cases[] = {
        { "", 0 },
        { "abcdefgh", 8 },
        { "abcdefghijklmnopq", 17 },
        { "abcdefg\xFFhijklmnop", 7 },
        { "abcdefgh\x80", 8 },
        { "abcdefghijklmnop\xC3\xA9x", 19 },
        { "\xE4\xB8\xAD\xE6\x96\x87 ascii after", 18 },
        { "twelve bytes\xE4\xB8", 12 },
        { "overlong \xC0\xAF", 9 },
        { "surrogate \xED\xA0\x80", 10 },
        { "\xF0\x9F\x98\x80\xF4\x90\x80\x80", 4 },
    };
    for (const auto& [text, prefix] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(validUtf8Prefix(text), prefix);
        EXPECT_EQ(isValidUtf8(text), prefix == text.size());
    }
}

// Only A to Z change: UTF-8 text and other bytes pass as they are, whatever the locale.
TEST(TextUnitsTest, AsciiLowercaseLowersOnlyAToZ)
{
    // The characters @ [ ` { are the direct neighbours of A, Z, a and z in ASCII, so a range check
    // that is off by one would change or miss something here.
    const std::pair<std::string, std::string> cases[] = {
        { "Text/HTML; Charset=UTF-8", "text/html; charset=utf-8" },
        { "HTTPS", "https" },
        { "", "" },
        { "会议ÄÖ@[`{Z", "会议ÄÖ@[`{z" },
        { "A\xC4\xFF"
          "B",
            "a\xC4\xFF"
            "b" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(asciiLowercase(in), out) << in;
}

}  // namespace
}  // namespace foundation

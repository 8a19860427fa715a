/*
 * Checks the small text rules of the corp screens: cutting to a length, the inviter's number,
 * comparing user ids and cleaning a number for the dialler. The functions are called directly,
 * with no screen or server, and the case tables trace a name or text so a failure tells which row
 * broke.
 */
#include "app/UI/corp/internal/CorpRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CorpRulesTest, CutKeepsWholeCharacters)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t units;
        std::string expected;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    // The limit counts UTF-16 units and not bytes: "一二三四五" is 15 bytes, and a limit of 3 keeps
    // three characters, 9 bytes. With 48 letters the pair ends exactly at 50.
    for (const Case& c : {
             Case { "ShortStays", "橙子", 50, "橙子" },
             Case { "LatinCut", std::string(60, 'a'), 50, std::string(50, 'a') },
             Case { "ChineseCut", "一二三四五", 3, "一二三" },
             // 49 units and then a pair: the pair would be split, so it goes whole.
             Case { "PairAtTheEdgeGoes", std::string(49, 'a') + emoji, 50, std::string(49, 'a') },
             Case { "PairInsideStays", std::string(48, 'a') + emoji, 50,
                 std::string(48, 'a') + emoji },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(corprules::cutToUnits(c.text, c.units), c.expected);
    }
}

TEST(CorpRulesTest, InviterNumberIsEmptyOrUpToElevenDigits)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Only ASCII digits pass, so full-width "１３８" fails, and a leading space is refused and not
    // trimmed.
    for (const Case& c : { Case { "", true }, Case { "1", true }, Case { "13800000001", true },
             Case { "138000000012", false }, Case { "1380000000a", false },
             Case { "+8613800000", false }, Case { " 138", false }, Case { "１３８", false } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(corprules::isValidInviterPhone(c.text), c.valid);
    }
}

TEST(CorpRulesTest, UserIdsCompareAsDecimalText)
{
    struct Case {
        const char* name;
        foundation::Value id;
        const char* user;
        bool same;
    };
    // A number is turned into text first. "010001" equals 10001 as a number but differs as text,
    // and an empty user matches nobody.
    for (const Case& c : { Case { "Text", foundation::Value("10001"), "10001", true },
             Case { "Number", foundation::Value(std::int64_t(10001)), "10001", true },
             Case { "OtherNumber", foundation::Value(std::int64_t(10002)), "10001", false },
             Case { "LeadingZeroText", foundation::Value("010001"), "10001", false },
             Case { "Absent", foundation::Value(), "10001", false },
             Case { "NobodySignedIn", foundation::Value("10001"), "", false } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(corprules::sameUserID(c.id, c.user), c.same);
    }
}

TEST(CorpRulesTest, DialableNumberKeepsOnlyDiallerCharacters)
{
    // The plus sign, pause marks, "#" and "*" stay; letters, brackets and the invisible U+200F go.
    EXPECT_EQ(corprules::dialableNumber("+86 (138) 0000-0001"), "+8613800000001");
    EXPECT_EQ(corprules::dialableNumber("123;ext=4,5#*"), "123;4,5#*");
    EXPECT_EQ(corprules::dialableNumber("javascript:alert(1)//<b>"), "1");
    EXPECT_EQ(corprules::dialableNumber("\u200F138"), "138");
}

}  // namespace

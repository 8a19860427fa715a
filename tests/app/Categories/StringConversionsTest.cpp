/*
 * Checks the small text conversions by feeding literal inputs to free functions and comparing
 * exact results: colours, weights, versions, identifiers, query strings and dates. Where the
 * result type allows it, "no answer" (nullopt) is kept apart from an empty or zero answer. The
 * date tests run on a fixture that fixes the time they read, while the others need no set-up.
 */
#include "app/Categories/StringConversions.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using foundation::Dictionary;
using foundation::Value;

namespace {

// Three-character texts have each character doubled before parsing, so "abc" reads as AABBCC and
// "12G" becomes 1122GG, which stops at the G and gives 0x1122. Nine Fs overflow 32 bits and
// saturate.
TEST(StringConversionsTest, HexValue)
{
    struct Case {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        { "#fff", 16777215 },
        { "#FFF", 16777215 },
        { "0x1A", 26 },
        { "1a", 26 },
        { "", 0 },
        { "#", 0 },
        { "zz", 0 },
        { "#5C9AFE", 0x5C9AFE },
        { "#5c9afe", 0x5C9AFE },
        { "abc", 0xAABBCC },
        { "#ABC", 0xAABBCC },
        { "12G", 0x1122 },
        { "#FFFFFFFFF", 0xFFFFFFFF },
        { "  ff", 0xFF },
        { "中文x", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexValue(c.text), c.value) << c.text;
}

// Empty text gives no colour. A leading # is not skipped here as hexValue does, so "#5C9AFE" gives
// the value 0, not nullopt.
TEST(StringConversionsTest, ColourTexts)
{
    EXPECT_EQ(toUIColor(""), std::nullopt);
    EXPECT_EQ(toUIColor("5C9AFE"), 0x5C9AFEu);
    EXPECT_EQ(toUIColor(" 0xFF00ff"), 0xFF00FFu);
    EXPECT_EQ(toUIColor("#5C9AFE"), 0u);
}

// Weights are rounded to three decimals, then lose trailing zeros: 1.9996 becomes 2.000, then "2".
// A negative that rounds to zero also loses its sign.
TEST(StringConversionsTest, GraceWeightValue)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 2.5, "2.5" },
        { 3.0, "3" },
        { 1.0004, "1" },
        { 0, "0" },
        { 10, "10" },
        { 100.0, "100" },
        { 0.125, "0.125" },
        { -2.50, "-2.5" },
        { -0.0001, "0" },
        { 1.9996, "2" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(graceWeightValue(c.value), c.text) << c.value;
}

TEST(StringConversionsTest, Versions)
{
    EXPECT_EQ(majorVersion("3.2.1"), "3");
    EXPECT_EQ(minorVersion("3.2.1"), "2.1");
    for (const char* other : { "3.2", "3", "", "1.2.3.4" }) {
        EXPECT_EQ(majorVersion(other), "") << other;
        EXPECT_EQ(minorVersion(other), "") << other;
    }
}

TEST(StringConversionsTest, SmallConversions)
{
    EXPECT_EQ(stringWithInt(-42), "-42");
    EXPECT_EQ(zbarType2String(1), "EAN13");
    EXPECT_EQ(zbarType2String(32), "CODE128");
    EXPECT_EQ(zbarType2String(3), std::nullopt);
    // The answer is what lies between "mm_" and the next underscore. Without that closing
    // underscore there is none, yet "mm__" encloses an empty text and returns it.
    EXPECT_EQ(formatTaoke("x_mm_123_456"), "123");
    EXPECT_EQ(formatTaoke("abc"), std::nullopt);
    EXPECT_EQ(formatTaoke("abcmm_"), std::nullopt);
    EXPECT_EQ(formatTaoke("mm_123"), std::nullopt);
    EXPECT_EQ(formatTaoke("mm__"), "");
}

TEST(StringConversionsTest, UUIDsAreFreshAndWellFormed)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string id = UUID();
        ASSERT_EQ(id.size(), 36u);
        for (std::size_t k = 0; k < id.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(id[k], '-');
            else
                EXPECT_TRUE(std::isdigit(id[k]) || (id[k] >= 'A' && id[k] <= 'F')) << id;
        }
        // A set drops duplicates, so its final size of 100 proves that no identifier came twice.
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(StringConversionsTest, CharactersAndControls)
{
    EXPECT_EQ(translateToArrayFromString("a中"), (std::vector<std::string> { "a", "中" }));
    // An emoji is two UTF-16 units: two entries.
    EXPECT_EQ(translateToArrayFromString("😀").size(), 2u);
    EXPECT_TRUE(translateToArrayFromString("").empty());
    EXPECT_EQ(stringByRemovingControlCharacters("a\tb\u200Bc\x01中"), "abc中");
    EXPECT_EQ(stringByRemovingControlCharacters("plain 😀"), "plain 😀");
}

TEST(StringConversionsTest, GetParams)
{
    // The split is at the first equals sign, so b keeps "x=y". Pairs lacking a name, a value or
    // the sign are dropped, and the later a wins.
    EXPECT_EQ(getParams("a=1&b=x=y&c=&=d&e&a=2"),
        Value(Dictionary { { "a", Value("2") }, { "b", Value("x=y") } }));
    EXPECT_EQ(getParams(""), Value(Dictionary {}));
    EXPECT_EQ(getParams("名=张三"), Value(Dictionary { { "名", Value("张三") } }));
}

TEST(StringConversionsTest, ExplodeToDictionary)
{
    // Unlike getParams, a pair with a second inner glue (d:1:2) is dropped whole. An empty outer
    // glue leaves the text as one pair.
    EXPECT_EQ(explodeToDictionaryInnerGlue("a:1;b:2;c;d:1:2;a:3", ":", ";"),
        Value(Dictionary { { "a", Value("3") }, { "b", Value("2") } }));
    EXPECT_EQ(
        explodeToDictionaryInnerGlue("a=1", "=", ""), Value(Dictionary { { "a", Value("1") } }));
}

class StringDateTest : public categories_test::ChinaTimeTest { };

TEST_F(StringDateTest, DateStrings)
{
    EXPECT_EQ(tmDateString("2026-03-18 14:30:00"), "2026-03-18");
    EXPECT_EQ(tmDateString("2026-03-18"), std::nullopt);
    EXPECT_EQ(tmDateString("garbage"), std::nullopt);
    // The call takes no argument, so this exact text depends on the fixture's fixed clock and
    // zone.
    EXPECT_EQ(normalDateString(), "2026-03-18 14:30:00");
}

}  // namespace

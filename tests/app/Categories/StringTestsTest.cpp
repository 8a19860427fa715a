/*
 * Fixes the yes-or-no questions asked of text, and the trimming and country-code helpers beside
 * them. The validity checks take a Value, because absent, null and non-text input must be answered
 * too, while the others take plain or optional text. Whether surrounding white space is forgiven
 * differs from check to check, so the tables hold padded inputs for several of them.
 */
#include "app/Categories/StringTests.h"

#include <gtest/gtest.h>

using foundation::Value;

namespace {

// The three answers are not opposites of each other. A lone newline is neither blank nor valid,
// since blank covers spaces and tabs but not line breaks; "   " is blank yet not empty; the number
// 5 fails all three. The text "(null)" counts as invalid even when padded, but "(null)x" is valid.
TEST(StringTestsTest, Validity)
{
    struct Case {
        Value text;
        bool valid;
        bool blank;
        bool emptyOrNil;
    } cases[] = {
        { Value(), false, true, true },
        { Value::null(), false, true, true },
        { Value(""), false, true, true },
        { Value("   "), false, true, false },
        { Value(" \t "), false, true, false },
        { Value("\n"), false, false, false },
        { Value("\u3000"), false, true, false },  // ideographic space
        { Value("  (null) "), false, false, false },
        { Value("(null)x"), true, false, false },
        { Value(" a "), true, false, false },
        { Value("中"), true, false, false },
        { Value(5), false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.description());
        EXPECT_EQ(isValidString(c.text), c.valid);
        EXPECT_EQ(isBlankString(c.text), c.blank);
        EXPECT_EQ(checkStringIsEmptyOrNil(c.text), c.emptyOrNil);
    }
}

// Line breaks, the ideographic space and the no-break space are stripped at the ends; the space
// inside "a b" stays.
TEST(StringTestsTest, Trim)
{
    EXPECT_EQ(trim(" \t\r\n a b \n"), "a b");
    EXPECT_EQ(trim("\u3000中文\u00a0"), "中文");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("x"), "x");
}

// An empty or missing needle is not found, unlike std::string::find, which finds an empty one at
// 0. Case folding goes beyond ASCII: "äR" matches the start of "Ärger".
TEST(StringTestsTest, Substrings)
{
    EXPECT_TRUE(containsString("hello 世界", "世"));
    EXPECT_FALSE(containsString("hello", ""));
    EXPECT_FALSE(containsString("", "a"));
    EXPECT_TRUE(containsWithString("abc", "bc"));
    EXPECT_FALSE(hasSubString("abc", std::nullopt));
    EXPECT_TRUE(hasSubString("abc", "a"));
    EXPECT_TRUE(hasPrefixCaseInsensitive("HTTPS://x", "https"));
    EXPECT_TRUE(hasPrefixCaseInsensitive("Ärger", "äR"));
    EXPECT_FALSE(hasPrefixCaseInsensitive("xhttp", "http"));
    EXPECT_FALSE(hasPrefixCaseInsensitive("abc", ""));
    EXPECT_FALSE(hasPrefixCaseInsensitive("abc", std::nullopt));
}

// The first check is true for a non-empty text that does not begin with a Latin letter, so "#" and
// "张三" count as well as digits.
TEST(StringTestsTest, FirstCharacterAndPureInt)
{
    EXPECT_FALSE(checkIsStartWithNumberOrOther(""));
    EXPECT_FALSE(checkIsStartWithNumberOrOther("abc"));
    EXPECT_FALSE(checkIsStartWithNumberOrOther("Zed"));
    EXPECT_TRUE(checkIsStartWithNumberOrOther("1ab"));
    EXPECT_TRUE(checkIsStartWithNumberOrOther("张三"));
    EXPECT_TRUE(checkIsStartWithNumberOrOther("#"));

    for (const char* yes : { "12", " -3 ", "+0", "\n42\n" })
        EXPECT_TRUE(isPureInt(yes)) << yes;
    for (const char* no : { "", " ", "1.5", "12a", "1 2", "-", "０" })
        EXPECT_FALSE(isPureInt(no)) << no;
}

// Eleven digits starting 13, 14, 15, 17 or 18 pass, after trimming the ends. "1|812345678" also
// has eleven characters, so it is the pipe that fails it. A +86 prefix is refused.
TEST(StringTestsTest, MobilePhoneNumber)
{
    for (const char* yes : { "13812345678", "14012345678", "15912345678", "17012345678",
             "18812345678", "  13812345678\n" })
        EXPECT_TRUE(isMobilePhoneNumber(yes)) << yes;
    for (const char* no :
        { "12812345678", "16812345678", "19812345678", "1381234567", "138123456789", "1|812345678",
            "23812345678", "1381234567a", "138 1234 5678", "", "+8613812345678" })
        EXPECT_FALSE(isMobilePhoneNumber(no)) << no;
}

// The last label must be two to four letters: INFO passes, "c", "abcde" and "c1" do not. Ends are
// not trimmed here, so a trailing space fails.
TEST(StringTestsTest, Email)
{
    for (const char* yes : { "a@b.cn", "first.last+tag@mail.example.com", "A_1%x@x-y.INFO" })
        EXPECT_TRUE(isValidateEmail(yes)) << yes;
    for (const char* no : { "", "a@b", "a@b.c", "a@b.abcde", "@b.cn", "a@.cn", "a b@c.cn",
             "a@b@c.cn", "张@b.cn", "a@b.c1", "a@b.cn " })
        EXPECT_FALSE(isValidateEmail(no)) << no;
}

// The code is added only if it has its plus sign and the number is acceptable; otherwise the
// number comes back unchanged.
TEST(StringTestsTest, CountryCodes)
{
    EXPECT_EQ(phoneNumber("13812345678", "+86"), "+8613812345678");
    EXPECT_EQ(phoneNumber("13812345678", "86"), "13812345678");
    EXPECT_EQ(phoneNumber("12345", "+86"), "12345");
    EXPECT_EQ(phoneNumber("13812345678", "   "), "13812345678");
    EXPECT_EQ(phoneNumberRemoveCountryCode("+8613812345678"), "13812345678");
    EXPECT_EQ(phoneNumberRemoveCountryCode("13812345678"), "13812345678");
    EXPECT_EQ(phoneNumberRemoveCountryCode(""), "");
}

}  // namespace

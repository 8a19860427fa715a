/*
 * Pins how text becomes numbers, with tables of inputs run through families of functions that must
 * agree. Most of the readers take a leading number and ignore what follows it, whereas numberValue
 * accepts the whole text or nothing. Out-of-range input is where the widths differ: the 32-bit and
 * 64-bit readers saturate, but the narrower and unsigned 32-bit ones wrap. A last fixture-based
 * test covers writing a date in local time.
 */
#include "app/Categories/StringNumbers.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Leading white space and one sign are accepted, and reading stops at the first non-digit. A space
// after the sign ends it at once, so "- 5" is 0.
TEST(StringNumbersTest, IntegerConversions)
{
    struct Case {
        const char* text;
        std::int32_t i32;
        std::int64_t i64;
        std::uint64_t u64;
    } cases[] = {
        { "", 0, 0, 0 },
        { "abc", 0, 0, 0 },
        { " \t\n 42abc", 42, 42, 42 },
        { "+7", 7, 7, 7 },
        { "-12", -12, -12, std::uint64_t(-12) },
        { "2147483648", std::numeric_limits<std::int32_t>::max(), 2147483648LL, 2147483648ULL },
        { "-2147483649", std::numeric_limits<std::int32_t>::min(), -2147483649LL,
            std::uint64_t(-2147483649LL) },
        { "9223372036854775807", std::numeric_limits<std::int32_t>::max(), kMax64,
            9223372036854775807ULL },
        { "9223372036854775808", std::numeric_limits<std::int32_t>::max(), kMax64,
            9223372036854775808ULL },
        // strtoul negates the magnitude modulo 2^64.
        { "-9223372036854775809", std::numeric_limits<std::int32_t>::min(), kMin64,
            9223372036854775807ULL },
        { "99999999999999999999999", std::numeric_limits<std::int32_t>::max(), kMax64, kMaxU64 },
        { "１２", 0, 0, 0 },  // full-width digits are not decimal digits here
        { "- 5", 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(intValue(c.text), c.i32);
        EXPECT_EQ(integerValue(c.text), c.i64);
        // The 64-bit names share one expected column per signedness, so a change to one of them
        // must be made to its siblings too.
        EXPECT_EQ(longLongValue(c.text), c.i64);
        EXPECT_EQ(longValue(c.text), c.i64);
        EXPECT_EQ(unsignedLongValue(c.text), c.u64);
        EXPECT_EQ(unsignedLongLongValue(c.text), c.u64);
        EXPECT_EQ(unsignedIntegerValue(c.text), c.u64);
    }
}

// These keep the low bits instead of saturating: 70000 - 65536 leaves 4464, and 65537 leaves 1.
// The character readers take the first UTF-8 byte, which for é (C3 A9) is 195 unsigned or -61
// signed.
TEST(StringNumbersTest, NarrowConversions)
{
    EXPECT_EQ(shortValue("70000"), static_cast<std::int16_t>(70000));
    EXPECT_EQ(unsignedShortValue("65537"), 1);
    EXPECT_EQ(unsignedIntValue("4294967297"), 1u);
    EXPECT_EQ(theCharValue("A"), 65);
    EXPECT_EQ(theCharValue(""), 0);
    EXPECT_EQ(theCharValue("é"), static_cast<std::int8_t>(0xC3));
    EXPECT_EQ(unsignedCharValue("é"), 0xC3);
}

// Decimal syntax only: "0x10" stops after its 0, and the words inf and nan read as 0. An exponent
// without digits is ignored, while one that is too large gives infinity.
TEST(StringNumbersTest, FloatingConversions)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        { "", 0 },
        { "x1", 0 },
        { " 3.25kg", 3.25 },
        { "-0.5", -0.5 },
        { ".5", 0.5 },
        { "5.", 5 },
        { "1e3", 1000 },
        { "1e", 1 },
        { "0x10", 0 },
        { "inf", 0 },
        { "nan", 0 },
        { "+2", 2 },
        { "1e400", std::numeric_limits<double>::infinity() },
        { "1e-400", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(doubleValue(c.text), c.value);
        EXPECT_EQ(floatValue(c.text), static_cast<float>(c.value));
    }
}

// White space, a sign and leading zeros are skipped, then the next character decides: Y, T or 1 to
// 9 in these cases means true. So " 001" is true, but "0x1" reaches the x and is false.
TEST(StringNumbersTest, BoolValue)
{
    const char* yes[] = { "YES", "yes", "true", "T", "1", " 001", "-9", "+y", "5abc" };
    const char* no[] = { "", "NO", "false", "0", "000", "abc", " ", "-", "0x1" };
    for (const char* t : yes)
        EXPECT_TRUE(boolValue(t)) << t;
    for (const char* t : no)
        EXPECT_FALSE(boolValue(t)) << t;
}

TEST(StringNumbersTest, NumberValueReadsTheWholeText)
{
    EXPECT_EQ(numberValue("12"), foundation::Value(12));
    EXPECT_EQ(numberValue("12").kind(), foundation::ValueKind::Int64);
    EXPECT_EQ(numberValue("-3.5"), foundation::Value(-3.5));
    EXPECT_EQ(numberValue("1e3"), foundation::Value(1000.0));
    // Twenty digits exceed 64 bits, so the kind changes to Double rather than the value saturating
    // as in integerValue.
    EXPECT_EQ(numberValue("99999999999999999999").kind(), foundation::ValueKind::Double);
    for (const char* bad : { "", "abc", " 12", "12 ", "12abc", "1,000", "--1", "." })
        EXPECT_TRUE(numberValue(bad).isAbsent()) << bad;
}

TEST(StringNumbersTest, IsContainAllDigits)
{
    // Empty text passes because it holds no character that is not a digit; callers needing a
    // number must test for emptiness themselves.
    EXPECT_TRUE(isContainAllDigits(""));
    EXPECT_TRUE(isContainAllDigits("0123456789"));
    EXPECT_FALSE(isContainAllDigits("12a"));
    EXPECT_FALSE(isContainAllDigits("1 2"));
    EXPECT_FALSE(isContainAllDigits("中"));
}

class StringFromDateTest : public categories_test::ChinaTimeTest { };

TEST_F(StringFromDateTest, WritesMonthDayYear)
{
    EXPECT_EQ(stringFromDate({ categories_test::shanghai(2025, 12, 31, 23, 0) }), "12/31/2025");
    // Midnight in Shanghai is 16:00 UTC on the day before, so writing this in UTC would give
    // 12/31/2025.
    EXPECT_EQ(stringFromDate({ categories_test::shanghai(2026, 1, 1, 0, 0) }), "01/01/2026");
}

}  // namespace

// The servers' JSON value: numbers keep their kind through a write and a read, and a written
// text reads back as the value that wrote it.
#include "tools/wire/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace wire {
namespace {

// These tests check number formatting by writing a value with dump(), parsing that text and
// comparing kind, value and a second dump. A table of doubles drives the parameterised test, while
// the later tests loop over integers, number texts as a reader may meet them, and non-finite
// values. Each parse result is asserted before it is dereferenced, so a refused text fails the
// test instead of reading an empty optional.
struct DoubleCase {
    const char* name;
    double value;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DoubleCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DoubleCase& c, std::ostream* os)
{
    *os << c.name;
}

class WireJsonDoubleTest : public testing::TestWithParam<DoubleCase> { };

TEST_P(WireJsonDoubleTest, WritesTheShortestTextThatReadsBackAsTheSameDouble)
{
    const DoubleCase& c = GetParam();
    Json value(c.value);
    EXPECT_EQ(value.dump(), c.text);
    auto back = Json::parse(value.dump());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->kind(), Json::Kind::Double);
    EXPECT_EQ(back->asDouble(), c.value);
    // -0.0 == 0.0 holds, so the comparison above would accept a lost sign; only the sign bit tells
    // the two apart.
    EXPECT_EQ(std::signbit(back->asDouble()), std::signbit(c.value));
    EXPECT_EQ(back->dump(), c.text);  // stable on a second round
}

INSTANTIATE_TEST_SUITE_P(, WireJsonDoubleTest,
    testing::Values(DoubleCase { "NegativeZero", -0.0, "-0.0" }, DoubleCase { "Zero", 0.0, "0.0" },
        DoubleCase { "One", 1.0, "1.0" }, DoubleCase { "MinusOne", -1.0, "-1.0" },
        DoubleCase { "Fraction", 0.1, "0.1" },
        DoubleCase { "Third", 1.0 / 3, "0.3333333333333333" },
        DoubleCase { "Hundred", 100.0, "100.0" },
        DoubleCase { "TwoToThe53", 9007199254740992.0, "9007199254740992.0" },
        DoubleCase { "BeyondInt64", 1e19, "1e+19" },
        DoubleCase { "Huge", 1.7976931348623157e308, "1.7976931348623157e+308" },
        DoubleCase { "Tiny", 5e-324, "5e-324" }, DoubleCase { "SmallFraction", 1.5e-7, "1.5e-07" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireJsonTest, IntegersStayIntegers)
{
    // The two limits catch a detour through double, which cannot hold 9223372036854775807 exactly.
    for (long long i : { 0LL, 1LL, -1LL, std::numeric_limits<long long>::max(),
             std::numeric_limits<long long>::min() }) {
        SCOPED_TRACE(i);
        Json value(i);
        EXPECT_EQ(value.dump(), std::to_string(i));
        auto back = Json::parse(value.dump());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->kind(), Json::Kind::Int);
        EXPECT_EQ(back->asInt(), i);
    }
}

TEST(WireJsonTest, ReadNumbersKeepTheirKindWhenWrittenAgain)
{
    struct Case {
        const char* text;
        const char* written;
    };
    // The text decides the kind: 1e2 has an exponent, so it reads as a double and is written
    // 100.0. 18446744073709551615 is beyond the signed 64-bit range and reads as the nearest
    // double, 2^64, hence the last digit 6.
    for (const Case& c : std::vector<Case> { { "-0.0", "-0.0" }, { "1.0", "1.0" }, { "1", "1" },
             { "-0", "0" } /* an integer text */, { "[1.0,2,3.5]", "[1.0,2,3.5]" },
             { "1e2", "100.0" }, { "{\"a\":-0.0}", "{\"a\":-0.0}" },
             { "18446744073709551615", "18446744073709551616.0" } }) {
        SCOPED_TRACE(c.text);
        auto value = Json::parse(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->dump(), c.written);
        auto again = Json::parse(value->dump());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->dump(), c.written);
    }
}

// JSON has no form for infinities and NaN: they are written as null rather than as text no
// reader takes.
TEST(WireJsonTest, NonFiniteNumbersAreWrittenAsNull)
{
    for (double d : { std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), std::nan("") }) {
        SCOPED_TRACE(d);
        EXPECT_EQ(Json(d).dump(), "null");
        // The indented form of dump() must apply the same rule to a nested value.
        EXPECT_EQ(Json(Json::Array { Json(d) }).dump(true), "[\n  null\n]");
    }
}

}  // namespace
}  // namespace wire

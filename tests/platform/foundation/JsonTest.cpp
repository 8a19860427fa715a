/*
 * Checks the JSON reader and writer through the static calls of Json, mostly with tables of texts
 * or values that one loop runs through, each entry traced so that a failure names it. Reading is
 * tested for the exact kind of numbers, the reasons given for refused text, and limits on input
 * size and nesting. The two narrower readers, for string lists and for named fields, are held to
 * whatever parse() makes of the same text, so a change to parse() moves their expectations too.
 * Writing is tested for exact text and refusals, and last for a round trip back through parse().
 * The tests share no state, only the helpers typed() and nested().
 */
#include "platform/foundation/Json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace foundation {
namespace {

TEST(JsonTest, ReadsTopLevelFragmentsWithTheirKinds)
{
    struct Case {
        const char* text;
        ValueKind kind;
        Value expected;
    };
    // The integer rows sit on the borders between kinds: 9223372036854775808 is one more than
    // INT64_MAX, so it moves to UInt64. A fraction or an exponent makes a Double even when the
    // value is whole, as 1e3 shows.
    const std::vector<Case> cases = {
        { "3", ValueKind::Int64, Value(3) },
        { "-9223372036854775808", ValueKind::Int64, Value(INT64_MIN) },
        { "9223372036854775808", ValueKind::UInt64, Value(9223372036854775808ULL) },
        { "18446744073709551615", ValueKind::UInt64, Value(UINT64_MAX) },
        { "1.5", ValueKind::Double, Value(1.5) },
        { "1e3", ValueKind::Double, Value(1000.0) },
        { "-0.0", ValueKind::Double, Value(-0.0) },
        { "\"x\"", ValueKind::String, Value("x") },
        { "\"\\u4e2d\\ud83d\\ude00\\n\"", ValueKind::String, Value("中😀\n") },
        { "true", ValueKind::Bool, Value(true) },
        { "null", ValueKind::Null, Value::null() },
        { " [ ] ", ValueKind::Array, Value(Array {}) },
        { "{}", ValueKind::Dictionary, Value(Dictionary {}) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value v = Json::parse(c.text);
        // The kind is checked apart from the value, so the test does not rest on whether Value's
        // equality tells an integer from a double of the same size.
        EXPECT_EQ(v.kind(), c.kind);
        EXPECT_EQ(v, c.expected);
    }
}

// A value's text with the kind of every number, so that a test sees an integer that came back
// as a double, or a double that lost digits.
std::string typed(const Value& v)
{
    switch (v.kind()) {
    case ValueKind::Int64:
        return "i" + std::to_string(v.longLongValue());
    case ValueKind::UInt64:
        return "u" + std::to_string(v.unsignedLongLongValue());
    case ValueKind::Double: {
        char buf[64];
        // Without a precision, to_chars writes the shortest digits that read back to the same
        // double, and picks plain or exponent form by length. So 2^64 comes out as
        // 18446744073709551616, while 1e20 comes out as 1e+20. The expected texts below depend on
        // this.
        auto r = std::to_chars(buf, buf + sizeof buf, v.doubleValue());
        // to_chars writes no terminating NUL, so the end of the text has to come from r.ptr.
        return "d" + std::string(buf, r.ptr);
    }
    case ValueKind::String:
        return "'" + v.string() + "'";
    case ValueKind::Array: {
        std::string out = "[";
        // While out holds just the opening bracket its size is 1, so the first element gets no
        // comma and each later one does. The dictionary case works the same way.
        for (const Value& e : v.array())
            out += (out.size() > 1 ? "," : "") + typed(e);
        return out + "]";
    }
    case ValueKind::Dictionary: {
        std::string out = "{";
        // Keys are written without quotes and in the dictionary's own order, so a changed member
        // order also shows as a difference.
        for (const auto& [key, e] : v.dictionary())
            out += (out.size() > 1 ? "," : "") + key + ":" + typed(e);
        return out + "}";
    }
    case ValueKind::Absent:
        return "absent";
    // Booleans and null take the writer's text, true, false or null. A kind the writer refuses
    // becomes a question mark instead of failing here.
    default:
        return Json::write(v).value_or("?");
    }
}

TEST(JsonTest, IntegersStayExactUnlessBeyondSixtyFourBits)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // The prefix letter carries the point of several rows. -9223372036854775809 is one below
    // INT64_MIN and rounds to -2^63 as a double, so its digits equal those of INT64_MIN and only d
    // instead of i shows that it was widened.
    const std::vector<Case> cases = {
        { "-9223372036854775808", "i-9223372036854775808" },
        { "-9223372036854775809", "d-9223372036854775808" },
        { "9223372036854775807", "i9223372036854775807" },
        { "18446744073709551615", "u18446744073709551615" },
        { "18446744073709551616", "d18446744073709551616" },
        { "123456789012345678901234567890", "d1.2345678901234568e+29" },
        { "-123456789012345678901234567890", "d-1.2345678901234568e+29" },
        // One integer beyond 64 bits leaves every other integer of the document exact.
        { "[1234567890123456789,123456789012345678901234]",
            "[i1234567890123456789,d1.2345678901234569e+23]" },
        { "[123456789012345678901234,-9223372036854775808,18446744073709551615,"
          "18446744073709551616,-9223372036854775809,1000000000000000000]",
            "[d1.2345678901234569e+23,i-9223372036854775808,u18446744073709551615,"
            "d18446744073709551616,d-9223372036854775808,i1000000000000000000]" },
        { R"({"a":9223372036854775807,"b":{"c":[-9223372036854775808,99999999999999999999]},)"
          R"("d":[[[12345678901234567890]]]})",
            "{a:i9223372036854775807,b:{c:[i-9223372036854775808,d1e+20]},"
            "d:[[[u12345678901234567890]]]}" },
        // Keys and strings that look like numbers stay text, escaped quotes included.
        { R"({"12345678901234567890123":1234567890123456789,"x":123456789012345678901234})",
            "{12345678901234567890123:i1234567890123456789,x:d1.2345678901234569e+23}" },
        { R"(["9223372036854775808","-123456789012345678901234","a\"12345678901234567890123\\",)"
          R"(1e400,12345678901234567890123])",
            "absent" },
        { R"(["9223372036854775808","-123456789012345678901234","a\"12345678901234567890123\\",)"
          R"(12345678901234567890123])",
            "['9223372036854775808','-123456789012345678901234',"
            "'a\"12345678901234567890123\\',d1.2345678901234568e+22]" },
        // Fractions and exponents were doubles before and stay so.
        { "[1234567890123456789.5,1234567890123456789e2,-1.5e-3,123456789012345678901234]",
            "[d1234567890123456768,d123456789012345683968,d-0.0015,d1.2345678901234569e+23]" },
        // Too small for a double reads as zero; only too large fails.
        { "[1e-400,-1e-400,123456789012345678901234]", "[d0,d-0,d1.2345678901234569e+23]" },
        { "[9e-9223372036854775808,1e-99999999999999999999999,123456789012345678901234]",
            "[d0,d0,d1.2345678901234569e+23]" },
        // Malformed numbers stay malformed after the big integer is widened.
        { "[01,123456789012345678901234]", "absent" },
        { "[123456789012345678901234,]", "absent" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A refused document also goes through typed(), which turns it into the word absent, so
        // one comparison serves both the good and the refused rows.
        EXPECT_EQ(typed(Json::parse(c.text)), c.expected);
    }
}

// Reading stays exact or fails: a number past the largest double fails the whole document.
TEST(JsonTest, NumbersBeyondTheDoubleRangeFailTheDocumentWithTheirReason)
{
    // 1.8e308 lies just above the largest double, about 1.7977e308. The rows built from 400 digits
    // overflow without any exponent, and some rows put an integer that fits, or a wide one that
    // still fits a double, before the number that fails.
    const std::vector<std::string> overflowing = {
        "1e400",
        "[1,-1e400]",
        "{\"a\":[1.8e308]}",
        "[123456789012345678901234,1e400]",
        "[" + std::string(400, '9') + "]",
        "[1234567890123456789,-1" + std::string(400, '0') + "]",
        // Exponents at and past the 64-bit limits.
        "[35e+9223372036854775807]",
        "[1e99999999999999999999999]",
        "[123456789012345678901234,-0.5e9223372036854775807]",
    };
    for (const std::string& text : overflowing) {
        // The cut keeps the 400-digit texts from flooding the failure output.
        SCOPED_TRACE(text.substr(0, 60));
        std::string error;
        EXPECT_TRUE(Json::parse(text, &error).isAbsent());
        EXPECT_NE(error.find("beyond the range of a double"), std::string::npos) << error;
    }
    // Other malformed numbers keep the parser's own reason.
    for (const char* text : { "[1.]", "[-]", "[1e]", "[123456789012345678901234,1.]" }) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_TRUE(Json::parse(text, &error).isAbsent());
        // Needed beside the next check: an empty reason would also lack the word double and pass
        // it.
        EXPECT_FALSE(error.empty());
        // The last text has a wide integer before the malformed 1., so it shows that widening the
        // integer does not replace the syntax reason with the range one.
        EXPECT_EQ(error.find("double"), std::string::npos) << error;
    }
}

TEST(JsonTest, MalformedTextReadsAsAbsent)
{
    // The entries are std::string rather than const char* because of the embedded NUL: with its
    // length of 4 given, the closing bracket after the NUL still reaches the parser.
    const std::vector<std::string> cases = {
        "",
        "   ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{'a':1}",
        "[1] [2]",
        "nul",
        "01",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"\xFF\xFE\"",  // invalid UTF-8
        std::string("[1\0]", 4),  // embedded NUL
        "{\"a\" 1}",
        "NaN",
        "1e999999",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::string error;
        Value v = Json::parse(text, &error);
        EXPECT_TRUE(v.isAbsent());
        EXPECT_FALSE(error.empty());
    }
}

TEST(JsonTest, StringListsReadAsParseReadsThemAndNothingElse)
{
    // Each text's strings as parse() gives them; absent wherever parse() gives no Array.
    const std::vector<std::string> cases = {
        "[]",
        "[\"a\",\"b\"]",
        " [ \"<message id='1'/>\" , 2, null, {\"x\":\"y\"}, [\"inner\"], \"\\u4e2d\\n\" ] ",
        "[\"\", true, 1.5, \"last\"]",
        "[123456789012345678901234567890, \"wide integers read as doubles\"]",
        "[1e400, \"beyond the double range\"]",
        "[\"\xFF\"]",
        "[\"a\",]",
        "[\"a\"] [\"b\"]",
        "{\"error_code\":1007}",
        "\"just a string\"",
        "3",
        "",
        std::string("[\"a\0\"]", 6),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const Value parsed = Json::parse(text);
        const auto list = Json::parseStringList(text);
        // An ASSERT, because the lines below take parsed.array() and must not run when the two
        // readers disagree on whether there is a list.
        ASSERT_EQ(list.has_value(), parsed.isArray());
        if (!list)
            continue;
        // Entries that are not strings are dropped without failing the list, and strings inside
        // nested containers do not count. The third text therefore gives two strings, the message
        // and the one with the escapes, and leaves out "inner".
        std::vector<std::string> expected;
        for (const Value& entry : parsed.array()) {
            if (entry.isString())
                expected.push_back(entry.string());
        }
        EXPECT_EQ(*list, expected);
    }
    // A literal expectation that does not come from parse(), so a fault shared by both readers in
    // this plain case would still show.
    EXPECT_EQ(Json::parseStringList("[\"a\", 1, \"b\"]"), (std::vector<std::string> { "a", "b" }));
    static const char blank = ' ';
    EXPECT_FALSE(Json::parseStringList(std::string_view(&blank, Json::kMaxInputBytes + 1)));
}

TEST(JsonTest, NamedFieldsReadAsParseReadsThemAndNothingElse)
{
    // Each named member as parse() gives it; nothing written wherever parse() gives no
    // Dictionary.
    const std::vector<std::string> cases = {
        "{}",
        R"({"a":1,"b":"x","c":[1,{"d":null}]})",
        R"({"b":{"nested":[true,false]},"skipped":[1,2,3]})",
        R"({"a":1,"a":2})",
        R"({"a":123456789012345678901234567890})",
        R"({"a":1e400})",
        R"({"a":1,})",
        R"({"a":1} {"b":2})",
        R"(["a","b"])",
        "\"just a string\"",
        "",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const Value parsed = Json::parse(text);
        // None of the texts holds this string, so a field that still equals it was not written. An
        // absent value as the start could not be told from a reader that stores absent for a
        // missing member.
        const Value untouched("untouched");
        Value a = untouched, b = untouched;
        // In {"a":1,} the member a is complete before the error comes. The field must still be
        // untouched afterwards, so a reader may not store members before the whole text has proved
        // valid.
        const bool ok = Json::parseFields(text, { { "a", &a }, { "b", &b } });
        ASSERT_EQ(ok, parsed.isDictionary());
        // What a field must hold: parse()'s member if the text is a dictionary with that key, else
        // the starting value. The test of ok comes first, so dictionary() is asked only of a
        // Dictionary. For {"a":1,"a":2} the expected a is parse()'s choice, the last one.
        const auto expected = [&](const char* key) {
            return ok && parsed.dictionary().contains(key) ? parsed[key] : untouched;
        };
        EXPECT_EQ(a, expected("a"));
        EXPECT_EQ(b, expected("b"));
    }
    static const char blank = ' ';
    Value a;
    EXPECT_FALSE(
        Json::parseFields(std::string_view(&blank, Json::kMaxInputBytes + 1), { { "a", &a } }));
}

TEST(JsonTest, InputBeyondTheSizeCapIsRefusedUnread)
{
    // The view's bytes past the first are never read: the size alone decides.
    static const char blank = ' ';
    std::string_view huge(&blank, Json::kMaxInputBytes + 1);
    std::string error;
    EXPECT_TRUE(Json::parse(huge, &error).isAbsent());
    EXPECT_NE(error.find("size"), std::string::npos);
}

TEST(JsonTest, ObjectsKeepTextOrderAndLastDuplicateWins)
{
    // z appears twice: it keeps the place of its first appearance and takes the value of its last,
    // which gives the order z, a, m with z equal to 2.
    Value v = Json::parse(R"({"z":1,"a":{"y":[1,2,{"k":null}]},"m":"x","z":2})");
    ASSERT_TRUE(v.isDictionary());
    EXPECT_EQ(v.dictionary().keys(), (std::vector<std::string> { "z", "a", "m" }));
    EXPECT_EQ(v["z"].intValue(), 2);
    EXPECT_TRUE(v["a"]["y"][std::size_t { 2 }]["k"].isNull());
    // A member that is there with null and a member that is missing must stay distinguishable: the
    // first reads as Null, the second as Absent.
    EXPECT_TRUE(v["a"]["y"][std::size_t { 2 }]["missing"].isAbsent());
}

TEST(JsonTest, RepeatedKeysResolveInLargeObjectsToo)
{
    // Past the size where dictionaries switch to a hash index.
    std::string text = "{";
    // Each of the 40 members ends in a comma, so the repeated keys can be appended straight after
    // them.
    for (int i = 0; i < 40; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("k3":"again","k39":null,"k0":[1]})";
    Value v = Json::parse(text);
    ASSERT_TRUE(v.isDictionary());
    // 43 members are in the text, but the three repeats replace values and add no entries.
    EXPECT_EQ(v.count(), 40u);
    EXPECT_EQ(v.dictionary().entries()[3].first, "k3");
    EXPECT_EQ(v["k3"].string(), "again");
    EXPECT_TRUE(v["k39"].isNull());
    EXPECT_EQ(v["k0"], Value(Array { Value(1) }));
    EXPECT_EQ(v["k17"].intValue(), 17);
    // k0 is the last member written in the text, yet k39 stays at the end, since a repeat does not
    // move its key.
    EXPECT_EQ(v.dictionary().keys().back(), "k39");
}

// Gives arrays nested to the depth asked, the innermost one empty: a depth of 3 gives [[[]]]. This
// is also the compact form the writer uses, so the text can be compared with written output.
std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonTest, NestingIsCappedOnReadAndWrite)
{
    // The cap itself is still allowed, for reading and writing alike; one level more is refused.
    Value atCap = Json::parse(nested(Json::kMaxDepth));
    ASSERT_TRUE(atCap.isArray());
    EXPECT_EQ(Json::write(atCap), nested(Json::kMaxDepth));

    EXPECT_TRUE(Json::parse(nested(Json::kMaxDepth + 1)).isAbsent());
    EXPECT_TRUE(Json::parse(nested(1'000'000)).isAbsent());

    // Built in memory by wrapping a value in one array after another, because parse() refuses text
    // this deep and so could not supply a value that tests the writer's own limit.
    Value deep(1);
    for (int i = 0; i < 100'000; ++i)
        deep = Value(Array { std::move(deep) });
    EXPECT_FALSE(Json::write(deep).has_value());
}

TEST(JsonTest, WritesCompactAndPrettyForms)
{
    Value v(Dictionary { { "name", Value("A \"q\" \\ / é") },
        { "n", Value(Array { Value(1), Value(2.5), Value(true), Value::null() }) },
        { "e", Value(Dictionary {}) }, { "a", Value(Array {}) } });
    EXPECT_EQ(Json::write(v), R"({"name":"A \"q\" \\ / é","n":[1,2.5,true,null],"e":{},"a":[]})");
    // The pretty form indents by two spaces a level and puts a space on both sides of the colon,
    // while empty containers stay on one line. In both forms the slash and the é are written as
    // they are.
    EXPECT_EQ(Json::write(v, true),
        "{\n"
        "  \"name\" : \"A \\\"q\\\" \\\\ / é\",\n"
        "  \"n\" : [\n"
        "    1,\n"
        "    2.5,\n"
        "    true,\n"
        "    null\n"
        "  ],\n"
        "  \"e\" : {},\n"
        "  \"a\" : []\n"
        "}");
}

TEST(JsonTest, WritesScalarsAndEscapes)
{
    struct Case {
        Value value;
        const char* text;
    };
    const std::vector<Case> cases = {
        { Value("x"), "\"x\"" },
        { Value(std::string("\x01\b\f\n\r\t\x1f", 7)), R"("\u0001\b\f\n\r\t\u001f")" },
        { Value("bad \xFF byte"), "\"bad \xEF\xBF\xBD byte\"" },
        { Value(0.1), "0.1" },
        { Value(0.1f), "0.1" },
        { Value(1e300), "1e+300" },
        { Value(-7), "-7" },
        { Value(UINT64_MAX), "18446744073709551615" },
        { Value(false), "false" },
        { Value::null(), "null" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Json::write(c.value), c.text);
    }
}

TEST(JsonTest, RefusesValuesJsonCannotHold)
{
    // The last two rows hide the refused value inside an array and a dictionary: one such element
    // fails the whole write, with no partial text and no null in its place.
    const std::vector<Value> cases = {
        Value(),
        Value(Data { 1 }),
        Value(Date { 1 }),
        Value(std::make_shared<Object>()),
        Value(std::numeric_limits<double>::infinity()),
        Value(std::nan("")),
        Value(std::numeric_limits<float>::infinity()),
        Value(Array { Value(1), Value(Data {}) }),
        Value(Dictionary { { "d", Value(Date { 0 }) } }),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index is traced because these values have no JSON text to name them by.
        SCOPED_TRACE(i);
        EXPECT_FALSE(Json::write(cases[i]).has_value());
        EXPECT_FALSE(Json::write(cases[i], true).has_value());
    }
    Array withAbsent(2);  // default elements are absent
    EXPECT_FALSE(Json::write(Value(withAbsent)).has_value());
}

TEST(JsonTest, WrittenTextReadsBackEqual)
{
    // The numbers include the largest double and the smallest one above zero, 5e-324, where a lost
    // digit or a flush to zero would show at once.
    const std::vector<std::string> texts = {
        R"({"id":"u1","tags":["a","b"],"age":37,"score":-0.125,"ok":true,"none":null})",
        R"([1,[2,[3,{"k":"\u0000"}]],"😀中"])",
        R"("\"\\\/")",
        "1.7976931348623157e308",
        "5e-324",
        "1.2345678901234567e19",  // whole doubles past 2^53 must stay doubles
        "[9007199254740993.0, -1e17, 123456789012345680000.0]",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Value v = Json::parse(text);
        ASSERT_FALSE(v.isAbsent());
        for (bool pretty : { false, true }) {
            auto written = Json::write(v, pretty);
            ASSERT_TRUE(written.has_value());
            // Values are compared, not texts, since the writer may spell the same value
            // differently: an escaped slash, for one, comes back without its backslash.
            EXPECT_EQ(Json::parse(*written), v);
        }
    }
}

}  // namespace
}  // namespace foundation

/*
 * Checks the reading and writing of XML property lists through PropertyList::read and
 * PropertyList::write. Tables of documents go through the reader and tables of values through the
 * writer, and a round-trip test joins the two by reading back what was written. Failures are
 * expected as errors with a fixed code: Corrupt for a bad document, InvalidArgument for a value
 * that has no property list form. The tests share no state beyond the plist() helper, so they can
 * run in any order.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace foundation {
namespace {

// Adds the XML declaration and the plist element around a fragment, so that a table row holds just
// the part under test. Rows about the wrapper itself build their whole text instead.
std::string plist(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body
        + "\n</plist>\n";
}

TEST(PropertyListTest, ReadsEveryKind)
{
    struct Case {
        const char* body;
        ValueKind kind;
        Value expected;
    };
    // Integers take the signed kind when they fit it: INT64_MIN stays Int64, while
    // 18446744073709551615, which is 2^64 - 1, needs UInt64. Dates are seconds from 1970 in UTC,
    // so 2001-01-01 is 11323 days of 86400 seconds, 978307200. Base64 may be broken by white
    // space: AAEC gives 0, 1, 2 and /w== gives 255. White space is dropped around an integer but
    // kept in a string.
    const std::vector<Case> cases = {
        { "<string>微笑 &amp; &lt;x&gt;</string>", ValueKind::String, Value("微笑 & <x>") },
        { "<string/>", ValueKind::String, Value("") },
        { "<string>  two\n lines </string>", ValueKind::String, Value("  two\n lines ") },
        { "<integer> 42 </integer>", ValueKind::Int64, Value(42) },
        { "<integer>-9223372036854775808</integer>", ValueKind::Int64, Value(INT64_MIN) },
        { "<integer>18446744073709551615</integer>", ValueKind::UInt64, Value(UINT64_MAX) },
        { "<integer>+7</integer>", ValueKind::Int64, Value(7) },
        { "<real>1.5</real>", ValueKind::Double, Value(1.5) },
        { "<real>-2e3</real>", ValueKind::Double, Value(-2000.0) },
        { "<real>.25</real>", ValueKind::Double, Value(0.25) },
        { "<real>-infinity</real>", ValueKind::Double,
            Value(-std::numeric_limits<double>::infinity()) },
        { "<true/>", ValueKind::Bool, Value(true) },
        { "<false></false>", ValueKind::Bool, Value(false) },
        { "<date>2001-01-01T00:00:00Z</date>", ValueKind::Date, Value(Date { 978307200 }) },
        { "<date>1969-12-31T23:59:59Z</date>", ValueKind::Date, Value(Date { -1 }) },
        { "<data>\n\tAAEC\n\t/w==\n</data>", ValueKind::Data, Value(Data { 0, 1, 2, 255 }) },
        { "<data></data>", ValueKind::Data, Value(Data {}) },
        { "<array/>", ValueKind::Array, Value(Array {}) },
        { "<dict/>", ValueKind::Dictionary, Value(Dictionary {}) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Result<Value> v = PropertyList::read(plist(c.body));
        ASSERT_TRUE(v.ok()) << v.error().description();
        // The kind is compared apart from the value, so the test does not rest on how Value
        // compares numbers of different kinds.
        EXPECT_EQ(v->kind(), c.kind);
        EXPECT_EQ(*v, c.expected);
    }
}

TEST(PropertyListTest, DictionariesKeepDocumentOrderAndNest)
{
    // The key c comes twice: the later value replaces the earlier one and the key is listed once.
    // The line breaks and spaces between the elements must not count as content.
    Result<Value> v = PropertyList::read(plist(R"(<dict>
        <key>[微笑]</key><string>expression_1</string>
        <key>a</key><array><integer>1</integer><dict><key>b</key><true/></dict></array>
        <key>c</key><string>old</string>
        <key>c</key><string>new</string>
    </dict>)"));
    ASSERT_TRUE(v.ok()) << v.error().description();
    EXPECT_EQ(v->dictionary().keys(), (std::vector<std::string> { "[微笑]", "a", "c" }));
    EXPECT_EQ((*v)["[微笑]"], Value("expression_1"));
    EXPECT_EQ((*v)["a"][1]["b"], Value(true));
    EXPECT_EQ((*v)["c"], Value("new"));
}

TEST(PropertyListTest, ReadsARootValueWithoutThePlistWrapper)
{
    Result<Value> v = PropertyList::read(std::string("<array><string>x</string></array>"));
    ASSERT_TRUE(v.ok()) << v.error().description();
    EXPECT_EQ(*v, Value(Array { Value("x") }));
}

TEST(PropertyListTest, MalformedInputIsAnErrorNeverACrash)
{
    // The number rows sit just past a limit: 99999999999999999999 is above UINT64_MAX,
    // -9223372036854775809 is one below INT64_MIN, and 1e400 is beyond the largest double, about
    // 1.8e308. Dates must exist in the calendar, so 30 February, hour 24 and year 0 fail. AAE is
    // three Base64 characters without the padding that would complete the group of four. An entity
    // reference fails even when the document declares the entity.
    const std::vector<std::string> cases = {
        "",
        "<plist>",
        "<plist version=\"1.0\"></plist>",
        plist("<dict><key>a</key></dict>"),
        plist("<dict><string>no key</string></dict>"),
        plist("<dict><key>a</key><key>b</key><true/></dict>"),
        plist("<array><key>a</key></array>"),
        plist("<string>a</string><string>b</string>"),
        plist("<string><b>bold</b></string>"),
        plist("<array>loose text</array>"),
        plist("<integer>12x</integer>"),
        plist("<integer></integer>"),
        plist("<integer>99999999999999999999</integer>"),
        plist("<integer>-9223372036854775809</integer>"),
        plist("<real>one</real>"),
        plist("<real>1e400</real>"),
        plist("<real>+-1</real>"),
        plist("<true>yes</true>"),
        plist("<date>2001-02-30T00:00:00Z</date>"),
        plist("<date>2001-01-01 00:00:00</date>"),
        plist("<date>2001-01-01T24:00:00Z</date>"),
        plist("<date>0000-01-01T00:00:00Z</date>"),
        plist("<data>!!!!</data>"),
        plist("<data>AAE</data>"),
        plist("<set/>"),
        plist("<string>a</string>") + "<string>after</string>",
        "<array><plist/></array>",
        "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaa\">]>"
        "<plist><string>&a;</string></plist>",
        "<plist><string>&undefined;</string></plist>",
        std::string("<plist><string>\xff\xfe</string></plist>"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        Result<Value> v = PropertyList::read(text);
        ASSERT_FALSE(v.ok());
        // Both the domain and the code are checked, so a failure reported for some other reason
        // does not pass as a malformed document.
        EXPECT_TRUE(v.error().is(kFoundationErrorDomain, int(FoundationError::Corrupt)))
            << v.error().description();
    }
}

TEST(PropertyListTest, NestingIsBounded)
{
    // Builds bare arrays inside each other, so that depth counts the arrays alone: nested(2) is
    // two opening tags followed by two closing ones.
    auto nested = [](std::size_t depth) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i)
            s += "<array>";
        for (std::size_t i = 0; i < depth; ++i)
            s += "</array>";
        return s;
    };
    EXPECT_TRUE(PropertyList::read(nested(PropertyList::kMaxDepth)).ok());
    EXPECT_FALSE(PropertyList::read(nested(PropertyList::kMaxDepth + 1)).ok());
    // A depth far past the limit must also come back as an ordinary error; a reader that recursed
    // without a bound could run out of stack here.
    EXPECT_FALSE(PropertyList::read(nested(100000)).ok());

    // The empty array is already one level and the loop adds kMaxDepth - 1 more, so deep is
    // exactly at the limit. One more array around it is refused, which gives the writer the same
    // bound as the reader.
    Value deep = Array {};
    for (std::size_t i = 1; i < PropertyList::kMaxDepth; ++i)
        deep = Array { deep };
    EXPECT_TRUE(PropertyList::write(deep).ok());
    EXPECT_FALSE(PropertyList::write(Array { deep }).ok());
}

TEST(PropertyListTest, WrittenDocumentsReadBackEqual)
{
    Dictionary inner { { "flag", Value(false) }, { "empty", Value(Array {}) } };
    // The first string holds a raw carriage return, which XML reading turns into a newline unless
    // it is written as a character reference. The two outer dates are the first second of year 1
    // and the last second of year 9999, the ends of the range that can be written. 0.1 comes back
    // equal only if enough digits are written.
    const std::vector<Value> cases = {
        Value("a & b < c > d \"q\" 'a'\ttab\nline\rcr 中文 😀"),
        Value(""),
        Value(INT64_MIN),
        Value(UINT64_MAX),
        Value(int(-3)),
        Value(0.1),
        Value(-0.0),
        Value(1e300),
        Value(std::numeric_limits<double>::infinity()),
        Value(true),
        Value(Date { 978307200 }),
        Value(Date { -62135596800.0 }),
        Value(Date { 253402300799.0 }),
        Value(Data { 0, 1, 2, 254, 255 }),
        Value(Data {}),
        Value(Array { Value(1), Value("x"), Value(Dictionary {}) }),
        Value(Dictionary { { "z", Value(1) }, { "a&<", Value(inner) }, { "", Value("k") } }),
    };
    for (const Value& v : cases) {
        SCOPED_TRACE(v.description());
        Result<std::string> text = PropertyList::write(v);
        ASSERT_TRUE(text.ok()) << text.error().description();
        Result<Value> back = PropertyList::read(*text);
        ASSERT_TRUE(back.ok()) << back.error().description() << "\n" << *text;
        EXPECT_EQ(*back, v) << *text;
        if (v.isDictionary()) {
            // Key order is compared on its own, so that a lost order shows whether or not equality
            // of values looks at it.
            EXPECT_EQ(back->dictionary().keys(), v.dictionary().keys());
        }
    }
}

TEST(PropertyListTest, WritesTheConventionalLayout)
{
    Value v = Dictionary { { "bgcor6", Value("5C9AFE") }, { "list", Value(Array { Value(2) }) } };
    Result<std::string> text = PropertyList::write(v);
    ASSERT_TRUE(text.ok());
    // The root value is not indented although it stands inside the plist element; each level below
    // it adds one tab. Keys come in the order they were inserted.
    EXPECT_EQ(*text,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>bgcor6</key>\n"
        "\t<string>5C9AFE</string>\n"
        "\t<key>list</key>\n"
        "\t<array>\n"
        "\t\t<integer>2</integer>\n"
        "\t</array>\n"
        "</dict>\n"
        "</plist>\n");
}

TEST(PropertyListTest, NaNSurvivesARoundTrip)
{
    Result<std::string> text = PropertyList::write(std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(text.ok());
    Result<Value> back = PropertyList::read(*text);
    ASSERT_TRUE(back.ok());
    // NaN is not equal to itself, so it cannot join the table of values compared with == after a
    // round trip.
    EXPECT_TRUE(std::isnan(back->doubleValue()));
}

TEST(PropertyListTest, WritingRefusesWhatAPropertyListCannotHold)
{
    struct Thing : Object { };
    // A null or a foreign object is refused at the root and also inside an array or a dictionary.
    // Text must be valid UTF-8 made of characters that XML 1.0 allows, keys included, which rules
    // out control characters such as 0x07 and the NUL byte. The two numeric dates lie one second
    // outside the years 1 to 9999.
    const std::vector<Value> cases = {
        Value(),
        Value::null(),
        Value(std::make_shared<Thing>()),
        Value(Array { Value::null() }),
        Value(Dictionary { { "k", Value(std::make_shared<Thing>()) } }),
        Value("bell\x07"),
        Value(std::string("nul\0", 4)),
        Value("\xc0\xaf"),  // overlong "/"
        Value("\xed\xa0\x80"),  // a surrogate
        Value("\xef\xbf\xbe"),  // U+FFFE
        Value(Dictionary { { "\x01", Value(1) } }),
        Value(Date { -62135596801.0 }),
        Value(Date { 253402300800.0 }),
        Value(Date { std::numeric_limits<double>::quiet_NaN() }),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Result<std::string> text = PropertyList::write(cases[i]);
        ASSERT_FALSE(text.ok());
        EXPECT_TRUE(text.error().is(kFoundationErrorDomain, int(FoundationError::InvalidArgument)));
    }
}

TEST(PropertyListTest, FractionalDatesAreWrittenAsTheirWholeSecond)
{
    // Half a second before 1970 belongs to the second that began at -1, so the date is rounded
    // down. Cutting the fraction towards zero would give 1970-01-01T00:00:00Z instead.
    Result<std::string> text = PropertyList::write(Value(Date { -0.5 }));
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("<date>1969-12-31T23:59:59Z</date>"), std::string::npos) << *text;
}

}  // namespace
}  // namespace foundation

/*
 * Covers building web addresses, reading their queries, and the number formatting used for query
 * values. Parameters travel as a dictionary Value, are turned into text, escaped and joined to the
 * address with ? or & depending on whether a query is already there. Two builders are tested, and
 * they differ in what they do with values they cannot write. Reading a query back is not an exact
 * inverse of writing one.
 */
#include "app/Categories/URLEX.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

using foundation::Dictionary;
using foundation::Value;

namespace {

TEST(URLEXTest, AddingScheme)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "http://a.cn", "http://a.cn" },
        { "https://a.cn/x", "https://a.cn/x" },
        { "//a.cn/x", "http://a.cn/x" },
        { "a.cn", "http://a.cn" },
        { "", "http://" },
        { "ftp://a", "http://ftp://a" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(URLByAddingScheme(c.in), c.out) << c.in;
}

// The text is trimmed before escaping, and nothing left gives nullopt. Non-ASCII characters are
// escaped per UTF-8 byte (路 is E8 B7 AF), while : / ? and = keep their meaning.
TEST(URLEXTest, PercentEscapes)
{
    EXPECT_EQ(URLWithStringAddingPercentEscapes("  http://a.cn/路径?q=a b\n"),
        "http://a.cn/%E8%B7%AF%E5%BE%84?q=a%20b");
    EXPECT_EQ(URLWithStringAddingPercentEscapes(" \n"), std::nullopt);
    EXPECT_EQ(URLWithStringAddingPercentEscapes("a{b}|c"), "a%7Bb%7D%7Cc");
}

TEST(URLEXTest, UrlWithQueryParams)
{
    // Declared before the calls, so that the one warning expected below, for the nested dictionary
    // under "skip", is caught.
    categories_test::LogCapture log;
    Value params(Dictionary { { "q", Value("a&b=c d") }, { "n", Value(3) },
        { "skip", Value(Dictionary {}) }, { "名", Value("张") } });
    // Values are escaped so that their & and = cannot split the query; names are written as they
    // are, which is why 名 stays readable.
    EXPECT_EQ(urlWith("http://a.cn/s", params), "http://a.cn/s?q=a%26b%3Dc%20d&n=3&名=%E5%BC%A0");
    EXPECT_EQ(urlWith("http://a.cn/s?x=1", Value(Dictionary { { "y", Value("2") } })),
        "http://a.cn/s?x=1&y=2");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("warning: ")) << log.lines()[0];
    EXPECT_TRUE(log.lines()[0].ends_with(" is not NSString Class")) << log.lines()[0];
}

// No question mark gives nullopt, but a bare one gives an empty dictionary. A value ends at a
// second equals sign, so d is "x" where getParams would keep "x=y". The byte FF is not valid
// UTF-8, so e is dropped.
TEST(URLEXTest, QueryParams)
{
    EXPECT_EQ(queryParams("http://a.cn/x"), std::nullopt);
    EXPECT_EQ(queryParams("http://a.cn/x?a=1&b=%E5%BC%A0&c&d=x=y&e=%FF#frag"),
        Value(Dictionary { { "a", Value("1") }, { "b", Value("张") }, { "d", Value("x") } }));
    EXPECT_EQ(queryParams("http://a.cn/x?"), Value(Dictionary {}));
}

// The query goes in before the fragment, and text from a second # on is lost. Empty parameters
// leave the address untouched, even a trailing question mark.
TEST(URLEXTest, AddParams)
{
    struct Case {
        const char* url;
        Value params;
        const char* out;
    } cases[] = {
        { "http://a.cn/x", Value(Dictionary {}), "http://a.cn/x" },
        { "http://a.cn/x?", Value(Dictionary {}), "http://a.cn/x?" },
        { "http://a.cn/x", Value(Dictionary { { "a", Value("1 2") } }), "http://a.cn/x?a=1%202" },
        { "http://a.cn/x?k=v", Value(Dictionary { { "a", Value("1") }, { "b", Value("2") } }),
            "http://a.cn/x?k=v&a=1&b=2" },
        { "http://a.cn/x#frag", Value(Dictionary { { "a", Value("1") } }),
            "http://a.cn/x?a=1#frag" },
        { "http://a.cn/x#one#two", Value(Dictionary { { "a", Value("1") } }),
            "http://a.cn/x?a=1#one" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(addParams(c.url, c.params), c.out) << c.url;
    // A null value leaves its name out altogether, and true is written as 1.
    EXPECT_EQ(appendParams("http://a.cn/x",
                  Value(Dictionary { { "d", Value(2.50) }, { "i", Value(7) }, { "b", Value(true) },
                      { "n", Value::null() } })),
        "http://a.cn/x?d=2.5&i=7&b=1");
}

// The kind picks the format: signed 42 gives "42", but unsigned 7 gives "7.00". Null passes
// through as null, not as text.
TEST(URLEXTest, StringFromValue)
{
    struct Case {
        Value value;
        Value text;
    } cases[] = {
        { Value(2.5), Value("2.5") },
        { Value(3.0), Value("3") },
        { Value(1.5f), Value("1.5") },
        { Value(42), Value("42") },
        { Value(true), Value("1") },
        { Value(static_cast<long long>(1) << 40), Value("1099511627776") },
        { Value(7u), Value("7.00") },
        { Value("text"), Value("text") },
        { Value::null(), Value::null() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(stringFromValue(c.value), c.text) << c.value.description();
}

// Zeros are cut only behind a dot, so "100" is kept, and the dot goes when nothing follows it. For
// ".0" that leaves an empty text.
TEST(URLEXTest, TrimTailZeros)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        { "1.500", "1.5" },
        { "2.000", "2" },
        { "10.0", "10" },
        { "100", "100" },
        { "0.000", "0" },
        { "0", "0" },
        { "", "" },
        { "1.05", "1.05" },
        { "100.000100", "100.0001" },
        { ".0", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(trimTailZerosAfterDotOfString(c.in), c.out) << c.in;
}

}  // namespace

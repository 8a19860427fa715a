/*
 * Checks the text encodings: Base64 in both directions, percent encoding of values and URLs, HTML
 * entities and tag removal. The Base64 tests build their input with bytes and filled, compare
 * lengths and line breaks, then feed the encoder's output back through the decoder. The decoders
 * are also given broken input, where the outcome differs by function: empty data, no value, or the
 * text kept as it was.
 */
#include "app/Categories/Encodings.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

using foundation::Data;
using foundation::Value;

namespace {

Data bytes(std::string_view s)
{
    return Data(s.begin(), s.end());
}
Data filled(std::size_t n)
{
    Data d(n);
    // The values run 1, 8, 15 and so on, wrapping at 256. As 7 is odd, 256 bytes pass before one
    // repeats, so a lost or swapped byte shows.
    for (std::size_t i = 0; i < n; ++i)
        d[i] = std::uint8_t(i * 7 + 1);
    return d;
}

TEST(EncodingsTest, Base64Lines)
{
    EXPECT_EQ(base64EncodedString(bytes("abc")), "YWJj");
    EXPECT_EQ(base64EncodedString({}), "");
    // 48 bytes are 16 groups of three and give 64 characters, exactly one full line. One byte more
    // adds CR LF and a padded group of four.
    std::string one = base64EncodedString(filled(48));
    EXPECT_EQ(one.size(), 64u);
    EXPECT_EQ(one.find("\r\n"), std::string::npos);
    std::string two = base64EncodedString(filled(49));
    ASSERT_EQ(two.size(), 64u + 2 + 4);
    EXPECT_EQ(two.substr(64, 2), "\r\n");
    EXPECT_TRUE(two.ends_with("=="));
    std::string three = base64EncodedString(filled(96));
    EXPECT_EQ(three.size(), 64u + 2 + 64);  // no break after the last line
}

TEST(EncodingsTest, Base64WrapWidth)
{
    // An absent length means that no text is returned, unlike base64EncodedString, which gives ""
    // for no bytes. In the row { 6, 5 }, width 5 rounds down to 4, and the 8 characters become two
    // lines of 4 + 2. 47 bytes also fill 64 characters, but the last one is "=".
    struct Case {
        std::size_t bytes;
        std::size_t width;
        std::optional<std::size_t> length;
        bool endsWithBreak;
    } cases[] = {
        { 48, 64, 66, true },  // a full last line of whole groups ends with CR LF
        { 1, 64, 4, false }, { 0, 64, std::nullopt, false },
        { 48, 3, 64, false },  // width rounds down to 0: no breaks
        { 48, 0, 64, false }, { 6, 5, 4 + 2 + 4 + 2, true },  // width 4: every line breaks
        { 47, 64, 64, false },  // the full last line ends in padding: no break
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, width " << c.width);
        auto text = base64EncodedStringWithWrapWidth(filled(c.bytes), c.width);
        // Must be an ASSERT: it stops the test before c.length is read while empty.
        ASSERT_EQ(text.has_value(), c.length.has_value());
        if (!text)
            continue;
        EXPECT_EQ(text->size(), *c.length);
        EXPECT_EQ(text->ends_with("\r\n"), c.endsWithBreak);
    }
    EXPECT_EQ(base64EncodedStringWithWrapWidth(filled(1), 64), "AQ==");
}

TEST(EncodingsTest, Base64Decoding)
{
    // The sizes cover the three padding cases and both sides of the 48-byte line.
    for (std::size_t n : { 0u, 1u, 2u, 3u, 47u, 48u, 49u, 200u }) {
        Data d = filled(n);
        EXPECT_EQ(dataFromBase64String(base64EncodedString(d)), d) << n;
        auto wrapped = base64EncodedStringWithWrapWidth(d, 8);
        // No bytes give no wrapped text, so n = 0 has nothing to decode here.
        if (wrapped) {
            EXPECT_EQ(dataFromBase64String(*wrapped), d) << n;
        }
    }
    // White space is skipped anywhere, even between the padding signs.
    EXPECT_EQ(dataFromBase64String(" Y W\r\nJ j = = \n"), bytes("abc"));
    EXPECT_EQ(dataFromBase64String("YWJjZA"), bytes("abcd"));
    // Missing padding is accepted, but the lone Z left after the group YWJj holds only 6 bits,
    // less than a byte, and is dropped.
    EXPECT_EQ(dataFromBase64String("YWJjZ"), bytes("abc"));
    // A foreign character voids the whole input: the valid group before it is not returned either.
    EXPECT_EQ(dataFromBase64String("YWJj中"), Data {});
    EXPECT_EQ(dataFromBase64String("!!!"), Data {});
}

TEST(EncodingsTest, UrlEncoding)
{
    EXPECT_EQ(urlEncodedString(Value("a b&中~-._")), "a%20b%26%E4%B8%AD~-._");
    EXPECT_EQ(urlEncodedString(Value("%/?=+")), "%25%2F%3F%3D%2B");
    EXPECT_EQ(urlEncodedString(Value("")), "");
    // A dictionary or array is first written as compact JSON and that text is then encoded.
    EXPECT_EQ(urlEncodedString(Value(foundation::Dictionary { { "k", Value("v") } })),
        "%7B%22k%22%3A%22v%22%7D");
    EXPECT_EQ(urlEncodedString(Value(foundation::Array { Value(1) })), "%5B1%5D");
    EXPECT_EQ(urlEncodedString(Value::null()), "");
    EXPECT_EQ(urlEncodedString(Value()), "");
}

TEST(EncodingsTest, EscapedAndOriginalUrlStrings)
{
    // Unlike urlEncodedString, this leaves ?, = and & as they are, so a query keeps its structure.
    EXPECT_EQ(escapedURLString("a b#%/:;@?=&中"), "a%20b%23%25%2F%3A%3B%40?=&%E4%B8%AD");
    EXPECT_EQ(originalURLString("a%20b%23%25%2F%3A%3B%40?=&%E4%B8%AD"), "a b#%/:;@?=&中");
    EXPECT_EQ(originalURLString("%e4%b8%ad"), "中");
    // A percent sign without two hex digits after it stays as written.
    EXPECT_EQ(originalURLString("100%"), "100%");
    EXPECT_EQ(originalURLString("%zz%4"), "%zz%4");
    // The escapes are well formed, but the bytes are not UTF-8: FF never occurs in it, and E4 B8
    // is 中 without its third byte. The result is then absent.
    EXPECT_EQ(originalURLString("%FF"), std::nullopt);
    EXPECT_EQ(originalURLString("%E4%B8"), std::nullopt);
}

TEST(EncodingsTest, HtmlEntities)
{
    struct Case {
        const char* html;
        const char* text;
    } cases[] = {
        { "no entities", "no entities" },
        { "&nbsp;", " " },
        { "&#x41;", "A" },
        { "&#X41;", "A" },
        { "&#65", "A" },
        { "&#65;&#66;", "AB" },
        { "&#20013;", "中" },
        { "&#x1F600;", "😀" },
        { "&#xD800;", "\uFFFD" },
        { "&#0;x", "\uFFFDx" },
        { "&#99999999999;", "\uFFFD" },
        { "&unknown;", "&unknown;" },
        { "a & b", "a & b" },
        { "&amp;lt;", "&lt;" },
        { "&lt;b&gt; &quot;q&quot; &apos;", "<b> \"q\" '" },
        { "&copy;&euro;&mdash;&hellip;", "©€—&hellip;" },
        { "&ldquo;引&rdquo;", "“引”" },
        { "&", "&" },
    };
    // Surrogates, zero and numbers too large become U+FFFD, and unknown names stay as written.
    // Decoding is a single pass: "&amp;lt;" ends as "&lt;", not "<".
    for (const Case& c : cases)
        EXPECT_EQ(stringByDecodingHHYLEntities(c.html), c.text) << c.html;
}

TEST(EncodingsTest, MalformedNumericEntityIsKeptAndLogged)
{
    categories_test::LogCapture log;
    EXPECT_EQ(stringByDecodingHHYLEntities("&#zz; x"), "&#zz; x");
    // The input has no semicolon, yet the logged entity ends with one.
    EXPECT_EQ(stringByDecodingHHYLEntities("&#xq"), "&#xq");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Expected numeric character entity but got &#zz;");
    EXPECT_EQ(lines[1], "Expected numeric character entity but got &#xq;");
}

TEST(EncodingsTest, RemoveTags)
{
    EXPECT_EQ(removeHHYLTags("<p><b>bold <i>both</i></b> plain</p>"), "bold both plain");
    EXPECT_EQ(removeHHYLTags("a < b"), "a < b");
    EXPECT_EQ(removeHHYLTags("<br/>x<br/>y"), "xy");
    EXPECT_EQ(removeHHYLTags(""), "");
    EXPECT_EQ(removeHHYLTags("<br>a<br>b<p>c</p><br>"), "abc");
    std::string many;
    // Each turn leaves one digit once its three tags are gone, so 20000 turns must leave 20000
    // characters.
    for (int i = 0; i < 20000; ++i)
        many += "<p>" + std::to_string(i % 10) + "</p><br/>";
    EXPECT_EQ(removeHHYLTags(many).size(), 20000u);
    EXPECT_EQ(removeHHYLTags("<a href=\"x\">链接</a>"), "链接");
}

}  // namespace

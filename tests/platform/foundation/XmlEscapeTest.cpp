// The one escaping table every writer of markup uses: which characters each flag adds.
#include "platform/foundation/XmlEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation {
namespace {

// Pins the exact output of the escaper: ampersand and angle brackets are replaced even with flags
// 0, each single flag adds one more character, and kXmlEscapeAttribute gives all three additions
// together, while multi-byte UTF-8 passes through unchanged.
TEST(XmlEscapeTest, EachFlagAddsOnlyItsCharacter)
{
    const std::string input = "a&b<c>d\"e'f\rg\xE4\xB8\xAD";
    struct Case {
        unsigned flags;
        const char* expected;
    };
    const Case cases[] = {
        { 0, "a&amp;b&lt;c&gt;d\"e'f\rg\xE4\xB8\xAD" },
        { kXmlEscapeDoubleQuote, "a&amp;b&lt;c&gt;d&quot;e'f\rg\xE4\xB8\xAD" },
        { kXmlEscapeApostrophe, "a&amp;b&lt;c&gt;d\"e&apos;f\rg\xE4\xB8\xAD" },
        { kXmlEscapeCarriageReturn, "a&amp;b&lt;c&gt;d\"e'f&#13;g\xE4\xB8\xAD" },
        { kXmlEscapeAttribute, "a&amp;b&lt;c&gt;d&quot;e&apos;f&#13;g\xE4\xB8\xAD" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(xmlEscaped(input, c.flags), c.expected);
    }
}

TEST(XmlEscapeTest, AppendsAfterWhatIsThereAndKeepsNulBytes)
{
    std::string out = "<p>";
    // The explicit lengths keep the NUL inside the data, since a plain C string would end at it;
    // the expected 10 bytes are 3 for "<p>", 2 for x and NUL, and 5 for "&amp;".
    appendXmlEscaped(out, std::string_view("x\0&", 3));
    EXPECT_EQ(out, std::string("<p>x\0&amp;", 10));
    EXPECT_EQ(xmlEscaped(""), "");
}

}  // namespace
}  // namespace foundation

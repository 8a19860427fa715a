/*
 * Checks the conversion between HTML and TextRun lists: htmlToRuns reads markup into runs of text
 * with one TextStyle each, runsToHtml writes runs as a small document, and runsText joins their
 * text without styles. Most checks compare whole vectors, so where one run ends and the next
 * begins matters as much as the text: neighbours of equal style must come back as one run.
 */
#include "platform/mail/HtmlText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace mail {

// GoogleTest finds this by argument-dependent lookup, so it stands in namespace mail beside
// TextRun and not in the unnamed namespace, where that lookup would miss it. An unset colour
// prints as 0xFFFFFFFF and an unset size as 0.
void PrintTo(const TextRun& run, std::ostream* out)
{
    *out << "{\"" << run.text << "\" b" << run.style.bold << " i" << run.style.italic << " u"
         << run.style.underline << " c" << run.style.color.value_or(0xFFFFFFFF) << " s"
         << run.style.fontSize.value_or(0) << " l" << run.style.link << "}";
}

namespace {

TextStyle bold()
{
    TextStyle style;
    style.bold = true;
    return style;
}

TEST(HtmlTextTest, ReadsStylesLinksAndBreaks)
{
    // Sizes are expected in pixels: font size 5 gives 24, and 12pt gives 12 * 96 / 72 = 16. Title,
    // style and script add no text, while the picture adds its alt text.
    std::vector<TextRun> runs = htmlToRuns(
        "<html><head><title>no</title><style>p{}</style><script>x()</script></head><body>"
        "<p>Plain <b>bold</b> <i>italic <u>both</u></i></p>"
        "<div><font color=\"#ff0000\" size=\"5\">red</font><span style=\"color: rgb(0, 128, 0); "
        "font-size: 12pt; font-weight: bold\">green</span></div>"
        "<a href=\"https://orbalt.test/x\">link</a><a href=\"javascript:x()\">nolink</a>"
        "<br>after   break<img src=\"cid:x\" alt=\"[pic]\"></body></html>");
    TextStyle italic;
    italic.italic = true;
    TextStyle italicUnderline = italic;
    italicUnderline.underline = true;
    TextStyle red;
    red.color = 0xFF0000;
    red.fontSize = 24;
    TextStyle green;
    green.color = 0x008000;
    green.fontSize = 16;
    green.bold = true;
    TextStyle link;
    link.link = "https://orbalt.test/x";
    // The refused javascript link leaves unstyled text, which therefore merges with the break and
    // the words after it into the last run.
    const std::vector<TextRun> expected = {
        { "Plain ", {} },
        { "bold", bold() },
        { " ", {} },
        { "italic ", italic },
        { "both", italicUnderline },
        { "\n", {} },
        { "red", red },
        { "green", green },
        { "\n", {} },
        { "link", link },
        { "nolink\nafter break[pic]", {} },
    };
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(runsText(runs), "Plain bold italic both\nredgreen\nlinknolink\nafter break[pic]");
}

// Blanks collapse to one, styled like the text before them, and none opens a line; words and
// preformatted text arrive whole, whatever elements cut them.
TEST(HtmlTextTest, BlanksBetweenWordsAndElements)
{
    struct Case {
        std::string html;
        std::vector<TextRun> runs;
    };
    // In the first case the blank after "a" is bold because bold text came before it, and the
    // plain blanks that follow vanish into it. In the pre case ending in "tail", the newline
    // already there serves as the break after the block, so one is expected, not two.
    const std::vector<Case> cases = {
        { "<b>a  </b>  b", { { "a ", bold() }, { "b", {} } } },
        { "one \t\r\n two", { { "one two", {} } } },
        { "x<br> \t y", { { "x\ny", {} } } },
        { "  lead and trail  ", { { "lead and trail", {} } } },
        { "wo<b>rd</b>s", { { "wo", {} }, { "rd", bold() }, { "s", {} } } },
        { "a <b> b </b> c", { { "a ", {} }, { "b ", bold() }, { "c", {} } } },
        { "<pre>  x\n\n  y  </pre>", { { "  x\n\n  y  ", {} } } },
        { "<pre><b> in </b>bold\n</pre>tail", { { " in ", bold() }, { "bold\ntail", {} } } },
        { "\xE4\xBD\xA0 \xE5\xA5\xBD", { { "\xE4\xBD\xA0 \xE5\xA5\xBD", {} } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(htmlToRuns(c.html), c.runs);
    }
}

TEST(HtmlTextTest, RunsRoundTripThroughTheMinimalDocument)
{
    // Every field set here differs from its default, so losing one of them on the way out or back
    // fails the comparison.
    TextStyle styled;
    styled.bold = true;
    styled.italic = true;
    styled.underline = true;
    styled.color = 0x3BA0ED;
    styled.fontSize = 14;
    styled.link = "mailto:a@orbalt.test";
    const std::vector<TextRun> runs = {
        { "第一行 <tag> & \"quotes\"", {} },
        { "\n", {} },
        { "styled", styled },
        { " tail", bold() },
    };
    std::string html = runsToHtml(runs);
    EXPECT_TRUE(
        html.starts_with("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"));
    EXPECT_TRUE(html.ends_with("</body></html>"));
    EXPECT_NE(html.find("&lt;tag&gt; &amp;"), std::string::npos);
    std::vector<TextRun> back = htmlToRuns(html);
    std::vector<TextRun> expected = runs;
    // Neighbours of one style merge.
    expected[0].text += "\n";
    // The separate "\n" run has the default style of the first run, so reading back gives three
    // runs out of four.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(back, expected);
}

TEST(HtmlTextTest, UnsafeOrBrokenInputGivesOnlyText)
{
    struct Case {
        std::string html;
        std::string text;
    };
    // The literal is split after \xFF because a following b would be taken as another hex digit.
    // The invalid byte becomes U+FFFD, the bytes EF BF BD.
    const std::vector<Case> cases = {
        { "", "" },
        { "<script>alert(1)</script>", "" },
        { "<p>unclosed <b>bold", "unclosed bold" },
        { "<a href=\" javascript:x\">t</a>", "t" },
        { "a\xFF"
          "b",
            "a\xEF\xBF\xBD"
            "b" },
        { "<pre>  two\n  lines</pre>", "  two\n  lines" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        std::vector<TextRun> runs = htmlToRuns(c.html);
        EXPECT_EQ(runsText(runs), c.text);
        for (const TextRun& run : runs)
            EXPECT_TRUE(run.style.link.empty());
    }
    std::string deep;
    for (int i = 0; i < 100'000; ++i)
        deep += "<span>";
    // The single letter sits below 100,000 open spans; it may be kept or lost, so the text may
    // have one character or none.
    deep += "x";
    // libxml2 stops past 256 levels; nothing recurses on our side.
    EXPECT_LE(runsText(htmlToRuns(deep)).size(), 1u);
}

}  // namespace
}  // namespace mail

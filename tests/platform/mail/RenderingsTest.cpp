/*
 * Checks how a mail message is rendered as HTML and as plain text, and how HTML is turned back
 * into text. The message tests put raw messages or fixtures through parsed() and compare the
 * renderings with fixed strings, or with the same rendering made another way: from separately
 * fetched parts or from the HTML rendering. The tests of flattenHtml and htmlToPlainText run input
 * against expected output. The last test sends bodies of several megabytes through rendering,
 * sanitising and conversion to text, then counts what arrives. The tests share no state.
 */
#include "platform/mail/MessageParser.h"

#include "platform/mail/HtmlSanitizer.h"
#include "tests/platform/mail/MailTestMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace mail {
namespace {

MessageParser parsed(const std::string& message)
{
    // The check below is an EXPECT because a fatal ASSERT returns without a value, which only a
    // void function can do.
    auto result = MessageParser::parse(message);
    EXPECT_TRUE(result.ok());
    return std::move(result).value();
}

TEST(RenderingsTest, FixturePrefersHtmlKeepsCidAndListsAttachments)
{
    MessageParser parser = parsed(test::readFixture("alternative-attachments.eml"));
    EXPECT_EQ(parser.htmlBodyRendering(),
        "<p>你好，<b>Alice</b></p>\r\n<img src=\"cid:logo@orbalt.test\" alt=\"logo\">"
        "<hr/><div>- 报告.pdf, 2 KB</div><div>- notes.txt, 21 bytes</div>");
    EXPECT_EQ(
        parser.plainTextBodyRendering(), "你好，Alice - 报告.pdf, 2 KB - notes.txt, 21 bytes");
    EXPECT_EQ(parser.plainTextBodyRendering(false),
        "你好，Alice\n\n- 报告.pdf, 2 KB\n\n- notes.txt, 21 bytes");
}

TEST(RenderingsTest, ImapRenderingWithOnlyTextPartsEqualsTheParsersRendering)
{
    // The parser plays both sides here: its part tree stands in for the IMAP one, and its own
    // renderings are the expected result.
    MessageParser parser = parsed(test::readFixture("alternative-attachments.eml"));
    // An IMAP message has the same tree without bytes; it fetches the text parts only.
    std::map<std::string, std::string> fetched;
    // The bytes are keyed by partID, the only link the callback below has between a part of the
    // tree and its text.
    for (const Part* part : parser.mainPart().textParts())
        fetched[part->partID] = *part->data;
    // One entry means that textParts() picked a single alternative and left the attachments out,
    // so their names and sizes must come from the tree.
    ASSERT_EQ(fetched.size(), 1u);
    // Gives nothing for a part that was not fetched. A rendering that needed an attachment's bytes
    // would therefore differ from the parser's own.
    PartText imapText = [&](const Part& part) -> std::optional<std::string> {
        auto it = fetched.find(part.partID);
        if (it == fetched.end())
            return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(renderHtmlBody(parser.mainPart(), imapText), parser.htmlBodyRendering());
    EXPECT_EQ(
        renderPlainTextBody(parser.mainPart(), imapText, true), parser.plainTextBodyRendering());
}

TEST(RenderingsTest, PlainTextsFromTheHtmlRenderingEqualThePlainTextRenderings)
{
    std::vector<std::string> messages;
    for (const char* fixture :
        { "alternative-attachments.eml", "other-programs/latin1-multipart.eml",
            "other-programs/mbox-from-line.eml", "other-programs/rfc5322-a5.eml" }) {
        messages.push_back(test::readFixture(fixture));
        // An empty message could compare equal on both sides and prove nothing, so the test stops
        // here and names the fixture.
        ASSERT_FALSE(messages.back().empty()) << fixture;
    }
    // Blocks, breaks, no-break spaces and runs of blanks: where the two renderings differ.
    messages.push_back("Content-Type: text/html; charset=utf-8\r\n\r\n"
                       "<p>one&nbsp;&nbsp;two</p>\n\n<div>  three <br> four</div><ul><li>x</li>"
                       "</ul><pre>a\n\n\n\nb</pre>");
    // Two empty lines between the characters and a mixed run of blanks and a tab, in a charset
    // other than utf-8: the stripped and the line-keeping form must each reduce them alike on both
    // paths.
    messages.push_back("Content-Type: text/plain; charset=gb2312\r\n\r\n\xD6\xD0\r\n\r\n\r\n"
                       "\xCE\xC4  \t end\r\n");
    // A message with headers and an empty body: both paths must agree on that too.
    messages.push_back("Content-Type: text/plain\r\n\r\n");
    for (const std::string& message : messages) {
        SCOPED_TRACE(message.substr(0, 60));
        MessageParser parser = parsed(message);
        // One call yields both forms. Each is held against the parser's direct rendering, so the
        // direct path and the path over HTML cannot drift apart unnoticed.
        PlainTextRenderings plain = plainTextRenderingsFromHtml(parser.htmlBodyRendering());
        EXPECT_EQ(plain.stripped, parser.plainTextBodyRendering(true));
        EXPECT_EQ(plain.lines, parser.plainTextBodyRendering(false));
    }
    // The two are made from the rendering given, nothing kept from the call before.
    PlainTextRenderings first = plainTextRenderingsFromHtml("<p>a</p><p>b</p>");
    // The second call is made before the first result is checked, so state shared between calls
    // would show up in `first`.
    PlainTextRenderings second = plainTextRenderingsFromHtml("<div>c  d</div>");
    EXPECT_EQ(first.stripped, "a b");
    EXPECT_EQ(first.lines, "a\n\nb");
    EXPECT_EQ(second.stripped, "c d");
    EXPECT_EQ(second.lines, "c d");
}

TEST(RenderingsTest, TextAndHtmlBodiesInTheirCases)
{
    struct Case {
        std::string name;
        std::string message;
        std::string html;
    };
    // CRLF becomes LF, and text is escaped once, so a literal "&amp;" comes out as "&amp;amp;". An
    // HTML reader drops a newline directly after the opening pre tag; a body that starts with an
    // empty line therefore gets one more, and "\n  indented" is written as "\n\n  indented". In a
    // multipart the CRLF before a boundary belongs to the boundary, which is why "only text" ends
    // without a newline while the single-part "line two" keeps its own. A nameless attachment is
    // listed as "Untitled".
    const std::vector<Case> cases = {
        { "plain text escaped with breaks",
            "Content-Type: text/plain\r\n\r\na < b & \"c\"\r\nline two\r\n",
            "<pre>a &lt; b &amp; &quot;c&quot;\nline two\n</pre>" },
        { "plain text that closes the block stays text",
            "Content-Type: text/plain\r\n\r\n</pre><script>x()</script>\r\n<b>&amp;",
            "<pre>&lt;/pre&gt;&lt;script&gt;x()&lt;/script&gt;\n&lt;b&gt;&amp;amp;</pre>" },
        { "plain text opening with an empty line keeps it",
            "Content-Type: text/plain\r\n\r\n\r\n  indented\r\n\tlast",
            "<pre>\n\n  indented\n\tlast</pre>" },
        { "gb2312 text", "Content-Type: text/plain; charset=gb2312\r\n\r\n\xD6\xD0\xCE\xC4",
            "<pre>中文</pre>" },
        { "html cut to its body",
            "Content-Type: text/html\r\n\r\n<html><head><title>x</title></head>"
            "<BODY class=\"a\"><p>in</p></BODY></html>",
            "<p>in</p>" },
        { "html without body loses its head",
            "Content-Type: text/html\r\n\r\n<html><head><style>p{}</style></head><p>in</p></html>",
            "<p>in</p>" },
        { "html charset from meta",
            "Content-Type: text/html\r\n\r\n<html><head><meta http-equiv=\"Content-Type\" "
            "content=\"text/html; charset=gb2312\"></head><body>\xD6\xD0\xCE\xC4</body></html>",
            "中文" },
        { "alternative without html renders the text",
            "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\n"
            "Content-Type: text/plain\r\n\r\nonly text\r\n--a--\r\n",
            "<pre>only text</pre>" },
        { "mixed text parts in order",
            "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
            "Content-Type: text/plain\r\n\r\none\r\n--m\r\nContent-Type: text/html\r\n\r\n"
            "<i>two</i>\r\n--m--\r\n",
            "<pre>one</pre><i>two</i>" },
        { "nameless attachment",
            "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
            "Content-Type: text/plain\r\n\r\nbody\r\n--m\r\n"
            "Content-Type: application/zip\r\n\r\n12345\r\n--m--\r\n",
            "<pre>body</pre><hr/><div>- Untitled, 5 bytes</div>" },
        { "attachment name escaped",
            "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
            "Content-Type: image/png; name=\"<b>&.png\"\r\n\r\nxx\r\n--m--\r\n",
            "<hr/><div>- &lt;b&gt;&amp;.png, 2 bytes</div>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.message).htmlBodyRendering(), c.html);
    }
}

TEST(RenderingsTest, FlattenHtmlCollapsesWhitespaceAndSkipsScripts)
{
    struct Case {
        std::string html;
        std::string text;
    };
    // Block ends, breaks and no-break spaces each count as blank, a run of them gives one space,
    // and none is left at either end. Entities are decoded to text and not read again as tags, so
    // "&lt;kept&gt;" survives.
    const std::vector<Case> cases = {
        { "<p>Hello   <b>world</b></p>\n\n<div>next&nbsp;line</div>", "Hello world next line" },
        { "<script>var x = 1;</script><style>p{}</style>text", "text" },
        { "a<br>b", "a b" },
        { "  ", "" },
        { "", "" },
        { "&lt;kept&gt; &amp;", "<kept> &" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(flattenHtml(c.html), c.text);
    }
    // Open brackets are text to libxml2, "<x" an element: the brackets come back as text.
    std::string brackets(100'000, '<');
    // The last of the 100,000 brackets joins the "x" to open an element, which has no text of its
    // own; 99,999 are left.
    std::string flat = flattenHtml(brackets + "x");
    EXPECT_EQ(flat, std::string(99'999, '<'));
}

TEST(RenderingsTest, HtmlToPlainTextKeepsLinesAndParagraphs)
{
    struct Case {
        std::string html;
        std::string text;
    };
    // A break, a div or a list item ends a line, while a paragraph end or two breaks leave one
    // empty line. Longer runs shrink to that, and breaks with no text around them give nothing.
    // Newlines and tabs in the source are plain blanks except inside a pre element.
    const std::vector<Case> cases = {
        { "第一行<br>第二行<br><br>第三段", "第一行\n第二行\n\n第三段" },
        { "<p>one</p><p>two  <b>bold</b></p>", "one\n\ntwo bold" },
        { "a<br><br><br><br>b", "a\n\nb" },  // one empty line at most
        { "<div>  indented&nbsp;line </div>", "indented line" },
        { "<ul><li>x</li><li>y</li></ul>", "x\ny" },
        { "<div>a</div><div>b</div>", "a\nb" },
        { "<p>source\nline\tbreaks</p>", "source line breaks" },  // blanks in HTML
        { "<pre>kept\nlines</pre>", "kept\nlines" },
        { "<style>p{}</style><script>1</script>only", "only" },
        { "<br><br>", "" },
        { "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(htmlToPlainText(c.html), c.text);
    }
}

TEST(RenderingsTest, NestedHtmlFlattensWithoutRecursion)
{
    struct Case {
        int depth;
        std::string text;
    };
    // libxml2 stops reading past 256 levels; what it read is flattened, without recursion.
    for (const Case& c : std::vector<Case> { { 200, "deep" }, { 100'000, "" } }) {
        SCOPED_TRACE(c.depth);
        std::string html;
        // The elements are never closed, so the word sits at the full depth and the parser has to
        // close them at the end of input.
        for (int i = 0; i < c.depth; ++i)
            html += "<div>";
        html += "deep";
        EXPECT_EQ(flattenHtml(html), c.text);
    }
}

// What the viewer shows of a plain text body: the rendering passed through the sanitiser.
// libxml2 stops a document at a text run over 10 MB, so a long text must be cut into runs
// wherever its line breaks fall, or do not; nothing of the text may turn into markup.
TEST(RenderingsTest, ProbePlainTextOfAnyShapeComesThroughTheSanitiserWhole)
{
    struct Case {
        std::string name;
        std::string body;  // as sent, utf-8
        std::string unit;  // counted in the text the sanitised page shows
        std::size_t units;
    };
    // Adds whole units until at least `bytes` are reached, so the text never ends inside a unit
    // but can run over. With the 82-byte line, 146,341 units make 11,999,962 bytes and one more is
    // added.
    const auto repeated = [](std::string_view unit, std::size_t bytes) {
        std::string text;
        text.reserve(bytes + unit.size());
        while (text.size() < bytes)
            text += unit;
        return text;
    };
    const std::string eighty(80, 'a');
    // The "+ 80" in the counts stands for that last line: 12,000,000 / 82 is 146,341 whole lines,
    // and one more makes 146,342 lines, or 11,707,360 letters. The six units of the last case hold
    // 2,000,000 brackets each, 12,000,000 in all.
    const std::vector<Case> cases = {
        { "12 MB of short lines", repeated(eighty + "\r\n", 12'000'000), "a",
            12'000'000 / 82 * 80 + 80 },
        { "12 MB on one line", std::string(12'000'000, 'a'), "a", 12'000'000 },
        { "12 MB of lines ended by CR only", repeated(eighty + "\r", 12'000'000), "a",
            12'000'000 / 81 * 80 + 80 },
        // Three bytes a character: a run's end cannot fall inside one.
        { "12 MB of three-byte characters on one line", repeated("中", 12'000'000), "中",
            4'000'000 },
        // Each escaped five times over, read back as one character.
        { "3 MB of ampersands on one line", std::string(3'000'000, '&'), "&", 3'000'000 },
        { "12 MB of escapes with a line break each 2 MB",
            repeated(std::string(2'000'000, '<') + "\n", 12'000'000), "<", 12'000'000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The attachment follows the long text on purpose: a document cut off inside the text
        // would lose the attachment line as well.
        const std::string message = "Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
                                    "Content-Type: text/plain; charset=utf-8\r\n\r\n"
            + c.body
            + "\r\n--m\r\nContent-Type: application/zip; name=\"z.zip\"\r\n\r\n12345\r\n"
              "--m--\r\n";
        // The rendering is sanitised first and only then read back as text, so a loss in any of
        // the three steps shows in the count.
        const std::string page = sanitizeHtml(parsed(message).htmlBodyRendering()).html;
        // The whole text, then the attachment list after it.
        const std::string text = htmlToPlainText(page);
        // On failure only the last 60 bytes are printed, since the text can be 12 MB long.
        EXPECT_TRUE(text.ends_with("\n- z.zip, 5 bytes"))
            << text.substr(text.size() - std::min<std::size_t>(text.size(), 60));
        std::size_t units = 0;
        // Moves on by the whole unit, so a three-byte character is counted once. The attachment
        // line contains none of the units and adds nothing to the count.
        for (std::size_t at = text.find(c.unit); at != std::string::npos;
             at = text.find(c.unit, at + c.unit.size()))
            ++units;
        EXPECT_EQ(units, c.units);
    }
}

}  // namespace
}  // namespace mail

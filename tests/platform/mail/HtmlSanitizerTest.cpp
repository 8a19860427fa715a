/*
 * Runs HTML strings through sanitizeHtml and checks the two things it yields, the cleaned html and
 * the list of inlineImageUrls. The plain form takes just the string and gives a result directly;
 * the other also takes a callback, asked again and again during the work, and gives an optional
 * that is empty once the callback has answered true. Small inputs are compared character by
 * character, large generated ones by counting the questions or by comparing both forms.
 */
#include "platform/mail/HtmlSanitizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mail {
namespace {

// Outputs are compared exactly, so the way the result is written counts as well: an img comes back
// closed as "/>", and the loose text around a dropped script comes back inside a p.
TEST(HtmlSanitizerTest, KeepsTheAllowListAndDropsTheRest)
{
    struct Case {
        std::string name;
        std::string input;
        std::string output;
    };
    // Several inputs spell a forbidden word indirectly. "&#106;ava&#x09;script:" decodes to
    // "java", a tab and "script:", and the CSS escape "\72" is the letter r, so "u\72l(" means
    // "url(". A refused declaration goes without its semicolon:
    // "color:red;background:url(...);font-size:12px" leaves "color:red;;font-size:12px", and a
    // style with nothing left stays as an empty attribute.
    const std::vector<Case> cases = {
        { "formatting kept", "<p align=\"center\">a <b>b</b> <i>c</i> <u>d</u></p>",
            "<p align=\"center\">a <b>b</b> <i>c</i> <u>d</u></p>" },
        { "script dropped with content", "x<script>alert(1)</script>y", "<p>xy</p>" },
        { "event attributes dropped",
            "<div onclick=\"f()\" onmouseover=\"g()\" title=\"t\">d</div>",
            "<div title=\"t\">d</div>" },
        { "javascript link loses href", "<a href=\"javascript:alert(1)\">a</a>", "<a>a</a>" },
        { "obfuscated scheme", "<a href=\"&#106;ava&#x09;script:alert(1)\">a</a>", "<a>a</a>" },
        { "vbscript link", "<a href=\"VBScript:x\">a</a>", "<a>a</a>" },
        { "data link", "<a href=\"data:text/html,<script>x</script>\">a</a>", "<a>a</a>" },
        { "http, https and mailto links kept",
            "<a href=\"http://a.test/\">1</a><a href=\"https://b.test/?q=1&amp;r=2\">2</a>"
            "<a href=\"mailto:x@orbalt.test\">3</a>",
            "<a href=\"http://a.test/\">1</a><a href=\"https://b.test/?q=1&amp;r=2\">2</a>"
            "<a href=\"mailto:x@orbalt.test\">3</a>" },
        { "meta refresh and base dropped",
            "<html><head><meta http-equiv=\"refresh\" content=\"0;url=http://e.test\">"
            "<base href=\"http://e.test/\"></head><body>t</body></html>",
            "t" },
        { "frames, objects and forms dropped",
            "<p>z<iframe src=\"http://e.test\"></iframe><object data=\"x\"></object>"
            "<form><input value=\"v\"><button>b</button></form><embed src=\"x\"></p>",
            "<p>z</p>" },
        { "remote picture loses src, keeps alt",
            "<img src=\"http://e.test/p.gif\" alt=\"pic\" width=\"10\">",
            "<img alt=\"pic\" width=\"10\"/>" },
        { "inline pictures kept", "<img src=\"cid:a@b\"><img src=\"x-mailcore-image:1.2\">",
            "<img src=\"cid:a@b\"/><img src=\"x-mailcore-image:1.2\"/>" },
        { "style url() and import removed, rest kept",
            "<div style=\"color:red;background:url(http://e.test/t.png);font-size:12px\">s</div>",
            "<div style=\"color:red;;font-size:12px\">s</div>" },
        { "style element filtered",
            "<style>@import url(http://e.test/a.css);p{color:blue}div{background:url(x)}</style>t",
            "<style>;p{color:blue}div{}</style><p>t</p>" },
        { "image-set() loads a string address",
            "<div style=\"background-image:-webkit-image-set('http://e.test/a.png' "
            "1x);color:red\">s</div>",
            "<div style=\";color:red\">s</div>" },
        { "css escapes cannot hide url()",
            "<div style=\"background:u\\72l(http://e.test)\">s</div>", "<div style=\"\">s</div>" },
        { "unknown elements unwrapped", "<article><section>in</section></article>", "in" },
        { "svg dropped", "<svg><script>alert(1)</script><text>t</text></svg>ok", "ok" },
        { "text escaped", "<p>&lt;script&gt;</p>", "<p>&lt;script&gt;</p>" },
        { "empty", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the markup is compared here; the picture addresses have the next test.
        EXPECT_EQ(sanitizeHtml(c.input).html, c.output);
    }
}

// The list follows the order of the document, whatever the nesting. The http picture is left out,
// "CID:" is recognised in capitals and reported as written, and "cid:two", used twice, is listed
// twice.
TEST(HtmlSanitizerTest, ReportsInlinePicturesInDocumentOrder)
{
    SanitizedHtml result
        = sanitizeHtml("<img src=\"cid:two\"><p><img src=\"http://x.test/a\">"
                       "<img src=\"x-mailcore-image:1.3\"><img src=\"CID:one\"></p>"
                       "<img src=\"cid:two\">");
    EXPECT_EQ(result.inlineImageUrls,
        (std::vector<std::string> { "cid:two", "x-mailcore-image:1.3", "CID:one", "cid:two" }));
}

TEST(HtmlSanitizerTest, HostileStructuresGiveBoundedOutput)
{
    // 100,000 repeats of 13 bytes make 1.3 MB of tags that are never closed. The call has to
    // return, with no trace of "script" in its output.
    std::string deep;
    for (int i = 0; i < 100'000; ++i)
        deep += "<div><script>";
    SanitizedHtml result = sanitizeHtml(deep);
    EXPECT_EQ(result.html.find("script"), std::string::npos);
    // Nothing is closed here; the end tags are supplied innermost first: a, i, b, p.
    std::string broken = "<p><b><i>unclosed <a href=\"https://x.test\">link";
    EXPECT_EQ(sanitizeHtml(broken).html,
        "<p><b><i>unclosed <a href=\"https://x.test\">link</a></i></b></p>");
    // The explicit length carries the string past its embedded NUL; built from the bare literal it
    // would end right after "bytes".
    std::string bytes = std::string("<p>bad \xFF\xFE bytes\0nul</p>", 22);
    std::string out = sanitizeHtml(bytes).html;
    EXPECT_EQ(out.find('\0'), std::string::npos);
    EXPECT_NE(out.find("bytes"), std::string::npos);
}

// A cleaning that could be stopped but is not gives the very same result as the plain one, for
// every shape of mail the viewer meets.
TEST(HtmlSanitizerTest, AStopNeverAskedForGivesTheSameResult)
{
    // Each line holds entities as well as plain characters, so the text does not consist of one
    // uninterrupted stretch.
    std::string longText = "<pre>";
    for (int i = 0; i < 20'000; ++i)
        longText += "line " + std::to_string(i) + " &lt;job&gt; &amp; done\n";
    longText += "</pre>";
    // Every row has its own picture number, so the 5,000 addresses also show whether both forms
    // keep the same order.
    std::string manyElements;
    for (int i = 0; i < 5'000; ++i)
        manyElements += "<p>row <b>" + std::to_string(i) + "</b><img src=\"cid:p"
            + std::to_string(i) + "\"><!-- note --></p>";
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "empty", "" },
        { "hostile",
            "<html><head><script>x()</script><meta http-equiv=\"refresh\" "
            "content=\"0\"></head><body onload=\"y()\"><p style=\"background:url(h)\">"
            "t</p><iframe src=\"x\"></iframe></body></html>" },
        { "pictures in order", "<img src=\"cid:a\"><p><img src=\"x-mailcore-image:1.2\"></p>" },
        { "broken markup", "<p><b><i>unclosed <a href=\"https://x.test\">link" },
        { "bad bytes", std::string("<p>bad \xFF\xFE bytes\0nul</p>", 22) },
        { "long text", longText },
        { "many elements and comments", manyElements },
    };
    for (const auto& [name, html] : cases) {
        SCOPED_TRACE(name);
        int asked = 0;
        std::optional<SanitizedHtml> stoppable = sanitizeHtml(html, [&] {
            ++asked;
            return false;
        });
        ASSERT_TRUE(stoppable);
        const SanitizedHtml plain = sanitizeHtml(html);
        EXPECT_EQ(stoppable->html, plain.html);
        EXPECT_EQ(stoppable->inlineImageUrls, plain.inlineImageUrls);
        // Holds for the empty string too: the callback is asked at least once whatever the input.
        EXPECT_GE(asked, 1);
    }
}

// A stop is asked for often enough that a long mail's cleaning ends soon after it: at least every
// kilobyte of one long text, at every element while parsing, every 64 nodes while writing. The
// first true ends the cleaning with nothing, and nothing more is asked.
TEST(HtmlSanitizerTest, TheFirstStopEndsTheCleaningWithNothing)
{
    std::string text = "<pre>";
    // No entities or elements in it: the parser hands the text over in its largest pieces.
    while (text.size() < 1'000'000)
        text += "2026-12-18 04:05:10 worker done; the quick brown fox jumps over the lazy dog\n";
    text += "</pre>";
    // One repeat is 22 bytes with two elements, so a million bytes take 45,455 repeats, or 90,910
    // elements. The 60,000 questions demanded below lie well under one for each element.
    std::string elements;
    while (elements.size() < 1'000'000)
        elements += "<span>a</span><b>b</b>";
    struct Case {
        const char* name;
        // A reference, so the megabyte strings are not copied; text and elements must outlive the
        // Case.
        const std::string& html;
        int atLeast;  // questions asked over the whole cleaning
    };
    // One question per 1,024 bytes would give about 976 for a million bytes; 900 leaves a little
    // room.
    for (const Case& c :
        { Case { "one long text", text, 900 }, Case { "many elements", elements, 60'000 } }) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        ASSERT_TRUE(sanitizeHtml(c.html, [&] {
            ++asked;
            return false;
        }));
        // The number of questions in a full run serves below as the position of the last one. This
        // needs equal input to give equal counts, or the last stop would never be reached.
        const int all = asked;
        EXPECT_GE(all, c.atLeast);
        // Stopped at the first question, at one in the middle of the parse, and at the last.
        for (int stopAt : { 1, all / 2, all }) {
            SCOPED_TRACE(stopAt);
            int calls = 0;
            // True is answered once only, at question stopAt. A cleaning that overlooked it and
            // went on would hear false again and push calls past stopAt.
            auto result = sanitizeHtml(c.html, [&] { return ++calls == stopAt; });
            EXPECT_FALSE(result);
            EXPECT_EQ(calls, stopAt);
        }
    }
}

}  // namespace
}  // namespace mail

#include "platform/mail/HtmlSanitizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail {
namespace {

TEST(HtmlSanitizerTest, KeepsTheAllowListAndDropsTheRest)
{
    struct Case {
        std::string name;
        std::string input;
        std::string output;
    };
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
        EXPECT_EQ(sanitizeHtml(c.input).html, c.output);
    }
}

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
    std::string deep;
    for (int i = 0; i < 100'000; ++i)
        deep += "<div><script>";
    SanitizedHtml result = sanitizeHtml(deep);
    EXPECT_EQ(result.html.find("script"), std::string::npos);
    std::string broken = "<p><b><i>unclosed <a href=\"https://x.test\">link";
    EXPECT_EQ(sanitizeHtml(broken).html,
        "<p><b><i>unclosed <a href=\"https://x.test\">link</a></i></b></p>");
    std::string bytes = std::string("<p>bad \xFF\xFE bytes\0nul</p>", 22);
    std::string out = sanitizeHtml(bytes).html;
    EXPECT_EQ(out.find('\0'), std::string::npos);
    EXPECT_NE(out.find("bytes"), std::string::npos);
}

}  // namespace
}  // namespace mail

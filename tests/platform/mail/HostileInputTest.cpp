// Hostile messages through the parser, its renderings and the sanitiser: each ends in code 3
// or in a bounded, safe result, checked by its structure (depth reached, parts kept, text
// decoded), never by a timer.
#include "platform/foundation/Base64.h"
#include "platform/mail/HtmlSanitizer.h"
#include "platform/mail/MailError.h"
#include "platform/mail/MessageParser.h"
#include "platform/mail/internal/Charset.h"
#include "platform/mail/internal/MimeScan.h"
#include "tests/platform/mail/MailTestMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace mail {
namespace {

using ParseResult = foundation::Result<MessageParser>;

struct HostileCase {
    std::string name;
    std::function<std::string()> message;
    std::function<void(const ParseResult&)> check;
};

std::size_t multipartDepth(const Part& root)
{
    std::size_t levels = 0;
    const Part* part = &root;
    while (part->kind == PartKind::Multipart && !part->children.empty()) {
        ++levels;
        part = &part->children.front();
    }
    return levels;
}

std::string singlePart(const std::string& headers, const std::string& body)
{
    return "Subject: s\r\n" + headers + "\r\n" + body;
}

// A multipart of `bytes` or so whose body is delimiter lines one after another.
std::string delimiterRun(std::size_t bytes)
{
    std::string message = "Subject: run\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    message.reserve(bytes + 16);
    while (message.size() < bytes)
        message += "--b\r\n";
    return message + "--b--\r\n";
}

const char* const kHostileHtml
    = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=http://evil.test/\">"
      "<base href=\"http://evil.test/\"><script>alert(1)</script>"
      "<style>body{background:url(http://evil.test/track.png)} p{color:red}</style></head>"
      "<body onload=\"steal()\"><p>Hello <b>reader</b></p>"
      "<img src=\"x\" onerror=\"steal()\" alt=\"broken\">"
      "<a href=\"javascript:steal()\">js</a><a href=\" JaVa\tScRiPt:steal()\">js2</a>"
      "<a href=\"https://orbalt.test/ok\">ok</a><a href=\"vbscript:x\">vb</a>"
      "<iframe src=\"http://evil.test/frame\"></iframe>"
      "<img src=\"http://evil.test/pixel.gif\" alt=\"remote\">"
      "<img src=\"cid:pic@orbalt.test\" alt=\"inline\">"
      "<div style=\"background-image:url('http://evil.test/bg')\">styled</div>"
      "<object data=\"x.swf\"></object><form action=\"http://evil.test\"><input name=p></form>"
      "<svg><script>alert(2)</script></svg></body></html>";

std::vector<HostileCase> hostileCases()
{
    return {
        { "mime 10,000 deep", [] { return test::nestedMultipart(10'000); },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                EXPECT_EQ(multipartDepth(r.value().mainPart()), internal::kMaxMimeDepth);
                EXPECT_EQ(r.value().attachments().size(), 1u);
            } },
        { "comment 1,000,000 deep",
            [] {
                return "From: a@orbalt.test " + std::string(1'000'000, '(')
                    + std::string(1'000'000, ')') + "\r\nSubject: deep comment\r\n"
                    + "Content-Type: text/plain (" + std::string(1'000'000, '(') + "\r\n\r\nbody";
            },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                ASSERT_TRUE(r.value().header().from);
                EXPECT_EQ(r.value().header().from->mailbox, "a@orbalt.test");
                EXPECT_EQ(r.value().header().subject, "deep comment");
                EXPECT_EQ(r.value().mainPart().data, "body");
            } },
        { "1 MB header line",
            [] { return "Subject: " + std::string(1 << 20, 'x') + "\r\n\r\nbody"; },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                EXPECT_EQ(r.value().header().subject.size(), 1u << 20);
                EXPECT_EQ(r.value().mainPart().data, "body");
            } },
        { "100,000 parts", [] { return test::manyParts(100'000); },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                // The last part read holds the rest, up to the closing line.
                const Part& root = r.value().mainPart();
                ASSERT_EQ(root.children.size(), internal::kMaxParts);
                const Part& last = root.children.back();
                EXPECT_EQ(last.partID, "10000");
                EXPECT_TRUE(last.isAttachment);
                ASSERT_TRUE(last.data);
                EXPECT_TRUE(
                    last.data->starts_with("x\r\n--m\r\nContent-Type: application/octet-stream"));
                EXPECT_EQ(r.value().attachments().size(), internal::kMaxParts);
            } },
        // Each delimiter line right after another opens an empty part, up to the bound; the
        // header of none of them is searched past the next delimiter.
        { "2 MB of delimiter lines", [] { return delimiterRun(2 << 20); },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                const Part& root = r.value().mainPart();
                ASSERT_EQ(root.children.size(), internal::kMaxParts);
                for (const Part& part : root.children) {
                    ASSERT_EQ(part.mimeType, "text/plain");
                    ASSERT_EQ(part.data, "");
                }
                EXPECT_EQ(r.value().plainTextBodyRendering(), "");
            } },
        { "delimiter lines in an embedded message sent base64",
            [] {
                std::string encoded;
                const std::string lines = foundation::Base64::encode(delimiterRun(300 << 10));
                for (std::size_t at = 0; at < lines.size(); at += 76)
                    encoded += lines.substr(at, 76) + "\r\n";
                return "Subject: fwd\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n"
                       "--o\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--o\r\n"
                       "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                    + encoded + "--o--\r\n";
            },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                const Part& root = r.value().mainPart();
                ASSERT_EQ(root.children.size(), 2u);
                const Part& embedded = root.children[1];
                ASSERT_EQ(embedded.kind, PartKind::Message);
                ASSERT_EQ(embedded.children.size(), 1u);
                EXPECT_EQ(embedded.children[0].children.size(), internal::kMaxParts);
                EXPECT_EQ(r.value().plainTextBodyRendering().substr(0, 12), "see attached");
            } },
        { "broken base64",
            [] {
                return singlePart(
                    "Content-Transfer-Encoding: base64\r\n", "aGVs!!bG8=\r\n=====\r\nIHdvcmxk*");
            },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                EXPECT_EQ(r.value().mainPart().data, "hello world");
            } },
        { "broken quoted-printable",
            [] {
                return singlePart(
                    "Content-Transfer-Encoding: quoted-printable\r\n", "a=ZZb=4\r\nc=");
            },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                ASSERT_TRUE(r.value().mainPart().data);
                EXPECT_EQ(r.value().mainPart().data->substr(0, 1), "a");
                EXPECT_EQ(r.value().plainTextBodyRendering().substr(0, 1), "a");
            } },
        { "unknown charset",
            [] { return singlePart("Content-Type: text/plain; charset=x-no-such\r\n", "ok \xFF"); },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                std::string text = r.value().plainTextBodyRendering();
                EXPECT_EQ(text.substr(0, 3), "ok ");
                EXPECT_EQ(internal::sanitizeUtf8(text), text);
            } },
        { "lying charset",
            [] {
                // GBK text declared as UTF-8.
                std::string gbk
                    = "\xD6\xD0\xCE\xC4\xD6\xF7\xCC\xE2\xA3\xAC\xC7\xEB\xBB\xD8\xB8\xB4\xA1\xA3"
                      "\xD5\xE2\xCA\xC7\xD2\xBB\xB7\xE2\xB2\xE2\xCA\xD4\xD3\xCA\xBC\xFE\xA1\xA3";
                return singlePart("Content-Type: text/html; charset=utf-8\r\n",
                    "<html><body><p>" + gbk + "</p></body></html>");
            },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                EXPECT_EQ(
                    r.value().htmlBodyRendering(), "<p>中文主题，请回复。这是一封测试邮件。</p>");
            } },
        { "encoded-word garbage",
            [] { return "Subject: =?utf-8?B?###?= =?=?==?x?Q?=ZZ?= =?\r\n\r\nbody"; },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                const std::string& subject = r.value().header().subject;
                EXPECT_EQ(internal::sanitizeUtf8(subject), subject);
                EXPECT_NE(subject.find("=?"), std::string::npos);
            } },
        { "hostile file names",
            [] {
                return std::string("Content-Type: multipart/mixed; boundary=b\r\n\r\n")
                    + "--b\r\nContent-Disposition: attachment; filename=\"../../x\"\r\n\r\n1\r\n"
                    + "--b\r\nContent-Disposition: attachment; filename=\"a\\\\b\"\r\n\r\n2\r\n"
                    + "--b\r\nContent-Disposition: attachment; filename*=utf-8''n%00ul\r\n\r\n3\r\n"
                    + "--b--\r\n";
            },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                auto attachments = r.value().attachments();
                ASSERT_EQ(attachments.size(), 3u);
                // Names stay as written; making them a safe file name is the cache's job.
                EXPECT_EQ(attachments[0]->filename, "../../x");
                EXPECT_EQ(attachments[1]->filename, "a\\b");
                EXPECT_EQ(attachments[2]->filename, "n\xEF\xBF\xBDul");
            } },
        { "0 bytes", [] { return std::string(); },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                EXPECT_EQ(r.value().header().subject, "");
                EXPECT_EQ(r.value().htmlBodyRendering(), "");
                EXPECT_TRUE(r.value().attachments().empty());
            } },
        { "70 MB", [] { return "Subject: big\r\n\r\n" + std::string(70u << 20, 'a'); },
            [](const ParseResult& r) {
                ASSERT_FALSE(r.ok());
                EXPECT_TRUE(r.error().is(kErrorDomain, static_cast<int>(ErrorCode::Parse)));
            } },
        { "NUL in headers",
            [] {
                static const char kText[] = "Subject: a\0b\r\nFrom: x\0y@orbalt.test\r\n\r\nbody";
                return std::string(kText, sizeof kText - 1);
            },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                EXPECT_EQ(r.value().header().subject,
                    "a\xEF\xBF\xBD"
                    "b");
                EXPECT_EQ(r.value().mainPart().data, "body");
            } },
        { "html with script, events, javascript:, refresh, frames, remote pictures, css url()",
            [] { return singlePart("Content-Type: text/html; charset=utf-8\r\n", kHostileHtml); },
            [](const ParseResult& r) {
                ASSERT_TRUE(r.ok());
                SanitizedHtml safe = sanitizeHtml(r.value().htmlBodyRendering());
                for (const char* banned : { "<script", "alert", "onerror", "onload", "steal",
                         "javascript", "vbscript", "refresh", "<base", "<iframe", "evil.test",
                         "url(", "<object", "<form", "<input", "<svg" })
                    EXPECT_EQ(safe.html.find(banned), std::string::npos) << banned;
                EXPECT_NE(safe.html.find("<p>Hello <b>reader</b></p>"), std::string::npos);
                EXPECT_NE(safe.html.find("<img alt=\"remote\"/>"), std::string::npos);
                EXPECT_NE(
                    safe.html.find("<a href=\"https://orbalt.test/ok\">ok</a>"), std::string::npos);
                EXPECT_EQ(safe.inlineImageUrls, std::vector<std::string> { "cid:pic@orbalt.test" });
            } },
    };
}

// Delimiter lines that libetpan reads otherwise than RFC 2046 unless the scan presents them
// alike: each case nests 1,000 levels by libetpan's old reading, but the message has only
// `depth` (the scan's bound at most).
struct DelimiterCase {
    std::string name;
    std::function<std::string(std::size_t)> level;  // the opening of level i
    std::size_t depth;
    std::size_t rootParts;
};

TEST(HostileInputTest, DelimiterLinesNestNoDeeperThanTheMessageReads)
{
    auto b = [](std::size_t i) { return std::to_string(i); };
    const std::vector<DelimiterCase> cases = {
        // A part without header fields: its body's lines are no fields.
        { "parts without header fields",
            [&](std::size_t i) {
                return "--b" + b(i) + "\r\n\r\nContent-Type: multipart/mixed; boundary=b" + b(i + 1)
                    + "\r\n\r\n";
            },
            1, 1 },
        { "parts without header fields, LF line ends",
            [&](std::size_t i) {
                return "--b" + b(i) + "\n\nContent-Type: multipart/mixed; boundary=b" + b(i + 1)
                    + "\n\n";
            },
            1, 1 },
        // A bare CR ends no line before a delimiter, for either reader: no part opens.
        { "delimiters after a bare CR",
            [&](std::size_t i) {
                return "x\r--b" + b(i) + "\r\nContent-Type: multipart/mixed; boundary=b" + b(i + 1)
                    + "\r\n\r\n";
            },
            1, 0 },
        // In a message whose lines all end in CRs alone, they do.
        { "delimiters in a message of CR line ends",
            [&](std::size_t i) {
                return "x\r--b" + b(i) + "\rContent-Type: multipart/mixed; boundary=b" + b(i + 1)
                    + "\r\r";
            },
            internal::kMaxMimeDepth, 1 },
        // After its close delimiter a multipart has no more parts.
        { "delimiters after the close delimiter",
            [&](std::size_t i) {
                return "--b" + b(i) + "\r\nContent-Type: text/plain\r\n\r\nx\r\n--b" + b(i)
                    + "--\r\n--b" + b(i) + "\r\nContent-Type: multipart/mixed; boundary=b"
                    + b(i + 1) + "\r\n\r\n";
            },
            1, 1 },
        // "--b0X" starts with the boundary but is no delimiter: the multipart has no parts.
        { "lines that only start with the boundary",
            [&](std::size_t i) {
                return "--b" + b(i) + "X: y\r\nContent-Type: multipart/mixed; boundary=b" + b(i + 1)
                    + "\r\n\r\n";
            },
            1, 0 },
        // Digest entries without header fields are messages, counted as levels.
        { "digest entries without header fields",
            [&](std::size_t i) {
                return "--b" + b(i) + "\r\n\r\nSubject: e" + b(i)
                    + "\r\nContent-Type: multipart/digest; boundary=b" + b(i + 1) + "\r\n\r\n";
            },
            internal::kMaxMimeDepth, 1 },
    };
    for (const DelimiterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool digest = c.name.starts_with("digest");
        std::string message = std::string("Subject: deep\r\nContent-Type: ")
            + (digest ? "multipart/digest" : "multipart/mixed") + "; boundary=b0\r\n\r\n";
        for (std::size_t i = 0; i < 1'000; ++i)
            message += c.level(i);
        message += "--b1000\r\n\r\ninnermost\r\n";
        if (c.name.ends_with("CR line ends"))
            std::erase(message, '\n');
        ParseResult result = MessageParser::parse(message);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(test::treeDepth(result.value().mainPart()), c.depth);
        EXPECT_EQ(result.value().mainPart().children.size(), c.rootParts);
    }
}

// Text that the header reader takes for the body (a message without a header, the text after an
// empty line padded with blanks) must be no header to libetpan either, which also reads a
// field with a comment or a folding break before its colon: such lines keep the header going.
TEST(HostileInputTest, TextReadAsBodyCarriesNoNestingPastTheScan)
{
    struct Case {
        std::string name;
        std::string header;  // before each level's Content-Type
        std::string typeName;  // as written before the colon
    };
    const std::vector<Case> cases = {
        { "no header, a comment before the colon", "", "Content-Type (c)" },
        { "no header, a fold before the colon", "", "Content-Type\r\n " },
        { "padded empty line, a comment before the colon", "X-A: 1\r\n \t\r\n",
            "Content-Type (c)" },
        { "padded empty line, a fold before the colon", "X-A: 1\r\n  \r\n", "Content-Type\r\n " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        for (std::size_t i = 0; i < 1'000; ++i) {
            const std::string b = "b" + std::to_string(i);
            message += c.header + c.typeName + ": multipart/mixed; boundary=" + b + "\r\n\r\n--" + b
                + "\r\n";
        }
        message += "\r\ninnermost\r\n";
        ParseResult result = MessageParser::parse(message);
        ASSERT_TRUE(result.ok());
        EXPECT_LE(test::treeDepth(result.value().mainPart()), internal::kMaxMimeDepth + 1);
    }
}

// A message of about `bytes` whose Content-Type repeats "boundary=" inside its own value, as
// written (`quoted` false) or in quotes with escaped quotes between the repeats.
std::string repeatedBoundary(std::size_t bytes, bool quoted)
{
    std::string value = quoted ? "\"" : "";
    while (value.size() < bytes)
        value += quoted ? "boundary=\\\"" : "boundary=";
    value += quoted ? "b\"" : "b";
    return "Subject: shape\r\nContent-Type: multipart/mixed; boundary=" + value
        + "\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nx\r\n--b--\r\n";
}

// `inner` as the base64 body of an embedded message, which no bound on the outer header covers.
std::string embeddedBase64(const std::string& inner)
{
    std::string encoded;
    const std::string lines = foundation::Base64::encode(inner);
    for (std::size_t at = 0; at < lines.size(); at += 76)
        encoded += lines.substr(at, 76) + "\r\n";
    return "Subject: fwd\r\nContent-Type: multipart/mixed; boundary=o\r\n\r\n"
           "--o\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--o\r\n"
           "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + encoded + "--o--\r\n";
}

// The structure scan's work, counted in bytes read (each pass over a line, each field read and
// each compare with a boundary), grows with the message and no faster for every shape of parts
// and header fields: each shape is read at two sizes, the larger four times the smaller.
TEST(HostileInputTest, TheScansWorkGrowsLinearlyWithTheMessage)
{
    struct Shape {
        std::string name;
        std::function<std::string(std::size_t bytes)> message;  // about `bytes` long
        // Bytes read per byte of message at most: a few passes over the lines (lines, header
        // ends, a part's fields for comments and for libetpan, delimiter compares); a
        // Content-Type is read by a dozen (its lines, comments, fields, its value, the copy
        // libetpan reads, its boundaries).
        double bound = 6.0;
    };
    // `unit` repeated in the body of "multipart/mixed; boundary=b".
    auto parts = [](std::string unit) {
        return [unit](std::size_t bytes) {
            std::string message = "X-Relay: r\r\nSubject: shape\r\n"
                                  "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
            while (message.size() < bytes)
                message += unit;
            return message + "--b--\r\n";
        };
    };
    const std::vector<Shape> shapes = {
        { "delimiter lines one after another", parts("--b\r\n") },
        { "parts of one field", parts("--b\r\nA: b\r\n") },
        { "parts of one field, LF line ends", parts("--b\nA: b\n") },
        { "parts without header fields", parts("--b\r\n\r\nx\r\n") },
        { "parts without fields or body", parts("--b\r\n\r\n") },
        { "headers whose line of blanks a continuation follows",
            parts("--b\r\nA: 1\r\n \r\n x\r\n") },
        { "text lines that start no field", parts("--b\r\nhello\r\n") },
        { "CR text behind a CRLF line", parts("--b\rA: b\r") },
        { "delimiters after lone CRs", parts("x\r--b\r\n") },
        { "a Content-Type repeating boundary=",
            [](std::size_t bytes) { return repeatedBoundary(bytes, false); }, 16.0 },
        { "a Content-Type repeating boundary= in quotes",
            [](std::size_t bytes) { return repeatedBoundary(bytes, true); }, 16.0 },
        { "a Content-Type repeating boundary=, in an embedded message sent base64",
            [](std::size_t bytes) { return embeddedBase64(repeatedBoundary(bytes, false)); },
            16.0 },
        { "a Content-Type repeating boundary= in quotes, in an embedded message sent base64",
            [](std::size_t bytes) { return embeddedBase64(repeatedBoundary(bytes, true)); }, 16.0 },
    };
    auto work = [](const std::string& message) {
        const std::size_t before = internal::MimeScanTestApi::bytesVisited();
        ParseResult result = MessageParser::parse(message);
        EXPECT_TRUE(result.ok());
        return static_cast<double>(internal::MimeScanTestApi::bytesVisited() - before)
            / static_cast<double>(message.size());
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const double small = work(shape.message(40 << 10));
        const double large = work(shape.message(160 << 10));
        // The same few passes at both sizes.
        EXPECT_LE(small, shape.bound);
        EXPECT_LE(large, shape.bound);
        EXPECT_LE(large, small * 1.1);
    }
}

TEST(HostileInputTest, EveryCaseEndsInCodeThreeOrABoundedSafeResult)
{
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        ParseResult result = MessageParser::parse(c.message());
        c.check(result);
        if (result.ok()) {
            // The renderings of whatever was read stay valid UTF-8 and end.
            std::string html = result.value().htmlBodyRendering();
            EXPECT_EQ(internal::sanitizeUtf8(html), html);
            std::string text = result.value().plainTextBodyRendering();
            EXPECT_EQ(internal::sanitizeUtf8(text), text);
        }
    }
}

}  // namespace
}  // namespace mail

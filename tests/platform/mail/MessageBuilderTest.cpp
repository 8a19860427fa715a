/*
 * Builds messages with MessageBuilder and reads them back with MessageParser, expecting the values
 * that went in. Most tests start from the addresses and subject of composed(), change a header
 * value, body or attachment, and pass data() to parsed(). Line lengths are measured on the raw
 * bytes, since the parser would hide the folding. For subjects and attachment names, Python's
 * email package gives a second reading where python3 can be run. The last test covers
 * Attachment::fromFile with real files in a temporary folder.
 */
#include "platform/mail/MessageBuilder.h"

#include "platform/mail/MessageParser.h"
#include "platform/mail/internal/HeaderText.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace mail {
namespace {

// EXPECT and not ASSERT, which can only be used in a function returning void.
MessageParser parsed(const std::string& data)
{
    auto result = MessageParser::parse(data);
    EXPECT_TRUE(result.ok());
    return std::move(result).value();
}

std::string headerOf(const std::string& data)
{
    return data.substr(0, internal::headerEnd(data));
}

// Every line of the message's header, without its CRLF.
std::vector<std::string> headerLines(const std::string& data)
{
    // Continuation lines of a folded field count as lines of their own, because the length limit
    // applies to what is sent and not to the unfolded value.
    std::vector<std::string> lines;
    const std::string header = headerOf(data);
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t eol = header.find("\r\n", start);
        // A last line without CRLF runs to the end of the header; start then lands beyond the size
        // and the loop ends.
        if (eol == std::string::npos)
            eol = header.size();
        lines.push_back(header.substr(start, eol - start));
        start = eol + 2;
    }
    return lines;
}

// What Python's email package (another program's reader) makes of each message: its subject,
// then a line per attachment with its name, type and charset. nullopt without python3. One
// program reads them all (messages are apart by a NUL, which no message of ours holds).
std::optional<std::vector<std::string>> readByPython(const std::vector<std::string>& messages)
{
    // The default policy makes Python hand over subjects and file names already unfolded and
    // decoded. Output goes to the byte buffer as UTF-8, so the locale of the machine plays no
    // part.
    static const std::string kScript = R"(
import sys, email, email.policy
out = []
for data in sys.stdin.buffer.read().split(b'\0'):
    m = email.message_from_bytes(data, policy=email.policy.default)
    text = str(m['Subject'] or '')
    for part in m.iter_attachments():
        text += '\n' + (part.get_filename() or '') + ' ' + part.get_content_type()
        if part.get_param('charset'):
            text += '; charset=' + part.get_param('charset')
    out.append(text)
sys.stdout.buffer.write('\0'.join(out).encode('utf-8'))
)";
    std::string input;
    // The separator is built as a string of one character, since the literal "\0" used as a C
    // string would be empty.
    for (const std::string& message : messages)
        input += (input.empty() ? "" : std::string(1, '\0')) + message;
    testsupport::ProcessResult result
        = testsupport::runProcess({ "python3", "-c", kScript }, input);
    // A negative exit code is taken as no python3 to run. A script that ran and failed is a test
    // failure instead, shown with its error output.
    if (result.exitCode < 0)
        return std::nullopt;
    EXPECT_TRUE(result.ok()) << result.err;
    std::vector<std::string> read;
    std::size_t start = 0;
    // Pieces are one more than separators, and empty pieces are kept: "a", NUL and nothing more
    // gives "a" and "". The empty subject at the end of the folding cases depends on this for the
    // counts to agree.
    for (;;) {
        std::size_t end = result.out.find('\0', start);
        read.push_back(result.out.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return read;
}

// The names cover the ways of writing an address: non-ASCII, one with quotes and a comma that
// would otherwise split the list, and none at all. The subject mixes Chinese, a dash outside ASCII
// and plain letters.
MessageBuilder composed()
{
    MessageBuilder builder;
    builder.header.from = Address { "鲍勃", "bob@orbalt.test" };
    builder.header.to = { { "Alice", "alice@orbalt.test" } };
    builder.header.cc = { { "Carol \"C\" Smith, Jr.", "carol@orbalt.test" } };
    builder.header.bcc = { { "", "dave@orbalt.test" } };
    builder.header.subject = "会议纪要 — minutes";
    return builder;
}

TEST(MessageBuilderTest, HtmlOnlyBecomesAlternativeWithFlattenedTextAndReadsBack)
{
    MessageBuilder builder = composed();
    // Only the HTML is set; the text part expected further down must be derived from it.
    builder.htmlBody = "<html><body><p>你好 <b>Alice</b></p><p>line=two</p></body></html>";
    std::string data = builder.data();
    std::string header = headerOf(data);
    EXPECT_NE(header.find("MIME-Version: 1.0\r\n"), std::string::npos);
    EXPECT_TRUE(header.starts_with("Date: "));
    EXPECT_NE(header.find("\r\nMessage-ID: <"), std::string::npos);
    EXPECT_NE(header.find("@orbalt.test>\r\n"), std::string::npos);
    // Nothing but ASCII in the header.
    for (char c : header)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u);

    MessageParser parser = parsed(data);
    // Refers into parser, which therefore has to stay alive through the checks below.
    const MessageHeader& read = parser.header();
    EXPECT_EQ(read.from, builder.header.from);
    EXPECT_EQ(read.to, builder.header.to);
    EXPECT_EQ(read.cc, builder.header.cc);
    EXPECT_EQ(read.bcc, builder.header.bcc);  // kept; the SMTP session removes it
    EXPECT_EQ(read.subject, builder.header.subject);
    EXPECT_FALSE(read.messageID.empty());
    EXPECT_NE(read.date, 0);

    const Part& root = parser.mainPart();
    EXPECT_EQ(root.mimeType, "multipart/alternative");
    // The plain text comes first and the HTML second, as multipart/alternative orders its parts
    // from the simplest to the preferred.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].mimeType, "text/plain");
    EXPECT_EQ(root.children[0].data, "你好 Alice\r\n\r\nline=two");  // the paragraphs kept
    EXPECT_EQ(root.children[1].mimeType, "text/html");
    EXPECT_EQ(root.children[1].data, builder.htmlBody);
    EXPECT_EQ(parser.htmlBodyRendering(), "<p>你好 <b>Alice</b></p><p>line=two</p>");
}

TEST(MessageBuilderTest, AttachmentsAndInlinePicturesRoundTrip)
{
    MessageBuilder builder = composed();
    builder.htmlBody = "<p>see <img src=\"cid:pic1\"></p>";
    std::string binary;
    // 7 shares no factor with 256, so the products run through all 256 byte values, NUL, CR and LF
    // among them, before repeating; 3,000 bytes go round more than eleven times.
    for (int i = 0; i < 3000; ++i)
        binary += static_cast<char>(i * 7);
    builder.attachments.push_back({ "季度报告.pdf", "application/pdf", binary, "", false });
    builder.attachments.push_back({ "notes.txt", "text/plain", "a\r\nb", "", false });
    builder.relatedAttachments.push_back({ "pic.png", "image/png", "PNGDATA", "pic1", true });
    MessageParser parser = parsed(builder.data());
    const Part& root = parser.mainPart();
    EXPECT_EQ(root.mimeType, "multipart/mixed");
    // Just the two files are counted: the related picture is not an attachment here and is looked
    // up by its content ID instead.
    std::vector<const Part*> attachments = parser.attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0]->filename, "季度报告.pdf");
    EXPECT_EQ(attachments[0]->mimeType, "application/pdf");
    EXPECT_EQ(attachments[0]->data, binary);
    EXPECT_EQ(attachments[0]->encoding, Encoding::Base64);
    EXPECT_EQ(attachments[1]->filename, "notes.txt");
    EXPECT_EQ(attachments[1]->data, "a\r\nb");
    const Part* picture = root.partForContentID("pic1");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->data, "PNGDATA");
    // The number is the path down the tree: first child of the root, second child of that, where
    // the HTML lies beside the plain text, and second child again, after the HTML itself.
    EXPECT_EQ(picture->partID, "1.2.2");
    // The rendering adds a line for each of the two attachments but none for the picture, which
    // the HTML already shows.
    EXPECT_EQ(parser.htmlBodyRendering(),
        "<p>see <img src=\"cid:pic1\"></p><hr/><div>- 季度报告.pdf, 3 KB</div>"
        "<div>- notes.txt, 4 bytes</div>");
}

TEST(MessageBuilderTest, TextBodiesSurviveQuotedPrintableEdges)
{
    // Each body strains one rule of quoted-printable: blanks and tabs before a line end, a line
    // holding only a dot, a literal "=3D" that must not be decoded, and lines too long to stay
    // whole. The 77 equals signs triple in length if each is written as "=3D".
    const std::vector<std::string> bodies = {
        "plain",
        "trailing blank \nand tab\t\nend ",
        ".\nFrom the start\n=3D literal",
        std::string(200, 'x') + "\n" + std::string(77, '=') + "\n" + std::string(300, 'y'),
        "中文 " + std::string(100, 'a') + " 字",
        "crlf\r\nlines\r\n",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body.substr(0, 30));
        MessageBuilder builder = composed();
        builder.textBody = body;
        std::string data = builder.data();
        std::size_t lineStart = 0;
        while (lineStart < data.size()) {
            // On the last line find gives npos, the largest value, and min turns it into the end
            // of the data.
            std::size_t eol = std::min(data.find("\r\n", lineStart), data.size());
            // 998 characters without the CRLF is the hard limit for a line of an internet message.
            EXPECT_LE(eol - lineStart, 998u);
            lineStart = eol + 2;
        }
        std::string expected = body;
        // Text lines travel as CRLF.
        std::string crlf;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Only a bare LF gains a CR: "a\nb" becomes "a\r\nb", while "crlf\r\nlines\r\n" stays
            // as it is. The test for i == 0 keeps the look back inside the string.
            if (expected[i] == '\n' && (i == 0 || expected[i - 1] != '\r'))
                crlf += '\r';
            crlf += expected[i];
        }
        EXPECT_EQ(parsed(data).mainPart().data, crlf);
    }
}

TEST(MessageBuilderTest, FoldedSubjectsUnfoldToWhatWasWrittenWithinTheLineLimit)
{
    // 1,224 letters without a blank offer no place to fold, and together exceed even the 998
    // characters a line may have.
    std::string run;
    for (int i = 0; i < 1224; ++i)
        run += static_cast<char>('A' + i % 26);
    std::string words;
    // The subject begins with a blank, and words 3, 10, 17 and so on follow two blanks, so folds
    // may fall next to single and double blanks alike.
    for (int i = 0; i < 40; ++i)
        words += (i % 7 == 3 ? "  " : " ") + std::string("word") + std::to_string(i);
    // 240 characters of three UTF-8 bytes each, 720 bytes in all, have to be spread over several
    // lines and come back unbroken.
    std::string chinese;
    for (int i = 0; i < 60; ++i)
        chinese += "季度报告";
    struct Case {
        const char* name;
        std::string subject;
    };
    // The subject that looks encoded must return with its "=?utf-8?q?hi?=" intact, not as "hi".
    const std::vector<Case> cases = {
        { "two blanks", "Q3  results" },
        { "one long run", run },
        { "many words", words },
        { "long run of blanks", "a" + std::string(200, ' ') + "b" },
        { "blanks at both ends", "  lead and trail  " },
        { "tabs", "a\tb\t\tc" },
        { "long Chinese run", chinese },
        { "mixed", "Re: 会议纪要 — minutes  of https://example.org/" + std::string(90, 'p') },
        { "looks encoded", "=?utf-8?q?hi?= is literal" },
        { "blanks only", "   " },
        { "empty", "" },
    };
    // Collected so that Python is started once for all cases.
    std::vector<std::string> built;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBuilder builder = composed();
        builder.header.subject = c.subject;
        builder.textBody = "b";
        built.push_back(builder.data());
        // 78 characters is the length the message format recommends, far stricter than the 998 it
        // allows.
        for (const std::string& line : headerLines(built.back()))
            EXPECT_LE(line.size(), 78u) << line.substr(0, 40);
        // Unfolding and decoding give back every character, blanks included.
        EXPECT_EQ(parsed(built.back()).header().subject, c.subject);
    }
    // Without python3 the test ends here and still passes on the parser's reading alone.
    auto python = readByPython(built);
    if (!python)
        return;
    // Must stop on a mismatch, as the loop below indexes both lists with one counter.
    ASSERT_EQ(python->size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ((*python)[i], cases[i].subject) << cases[i].name;
}

TEST(MessageBuilderTest, LongNamesStayWithinTheLineLimit)
{
    // 160 Chinese characters, 480 bytes in UTF-8, before the extension is added.
    std::string longName;
    for (int i = 0; i < 40; ++i)
        longName += "会议纪要";
    MessageBuilder builder = composed();
    builder.header.to = { { std::string(200, 'n'), "alice@orbalt.test" } };
    builder.textBody = "b";
    builder.attachments.push_back({ longName + ".txt", "text/plain", "text", "", false,
        { { "charset", "utf-8" }, { "format", "flowed" } } });
    builder.attachments.push_back(
        { std::string(150, 'f') + ".pdf", "application/pdf", "%PDF", "", false });
    const std::string data = builder.data();
    std::size_t start = 0;
    // Walks the whole message and not only its header, because the long file names stand in the
    // headers of the parts.
    while (start < data.size()) {
        std::size_t eol = std::min(data.find("\r\n", start), data.size());
        EXPECT_LE(eol - start, 78u) << data.substr(start, 40);
        start = eol + 2;
    }
    MessageParser parser = parsed(data);
    EXPECT_EQ(parser.header().to, builder.header.to);
    auto attachments = parser.attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0]->filename, longName + ".txt");
    EXPECT_EQ(attachments[0]->charset, "utf-8");
    // The charset has a field of its own after parsing, so format is the one parameter left in the
    // list.
    EXPECT_EQ(attachments[0]->typeParameters,
        (std::vector<std::pair<std::string, std::string>> { { "format", "flowed" } }));
    EXPECT_EQ(attachments[1]->filename, std::string(150, 'f') + ".pdf");
    if (auto python = readByPython({ data })) {
        // The expected text is the subject and one line per attachment. The script reports no
        // parameter but charset, so format is absent and the PDF line ends after its type.
        EXPECT_EQ(*python,
            std::vector<std::string> { "会议纪要 — minutes\n" + longName
                + ".txt text/plain; charset=utf-8\n" + std::string(150, 'f')
                + ".pdf application/pdf" });
    }
}

// Puts CRLF into a subject, a display name, and both the name and value of an extra header. If a
// break went out unchanged, the text behind it would be read as a field of its own.
TEST(MessageBuilderTest, HeaderValuesCannotInjectFields)
{
    MessageBuilder builder = composed();
    builder.header.subject = "hi\r\nBcc: victim@orbalt.test";
    builder.header.to = { { "x\r\nX-Evil: 1", "alice@orbalt.test" } };
    builder.header.extraHeaders = { { "X-Ok\r\nX-Evil", "v\r\nX-Evil: 2" } };
    builder.textBody = "b";
    MessageParser parser = parsed(builder.data());
    // Bcc still holds only the address composed() gave it, so the line smuggled into the subject
    // did not become a recipient.
    EXPECT_EQ(parser.header().bcc, (std::vector<Address> { { "", "dave@orbalt.test" } }));
    for (const auto& [name, value] : parser.header().extraHeaders)
        EXPECT_NE(name, "X-Evil");
    // The CRLF comes back as a single blank and the rest of the subject is kept as text.
    EXPECT_EQ(parser.header().subject, "hi Bcc: victim@orbalt.test");
}

TEST(MessageBuilderTest, AttachmentFromFileTakesNameAndTypeFromTheExtension)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("orbalt-builder-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        std::string name;
        std::string type;
    };
    // "photo.JPG" shows that the case of the extension does not matter; an unknown extension and
    // none at all both fall back to application/octet-stream.
    const std::vector<Case> cases = {
        { "photo.JPG", "image/jpeg" },
        { "report.pdf", "application/pdf" },
        { "sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" },
        { "voice.amr", "audio/amr" },
        { "archive.unknownext", "application/octet-stream" },
        { "noextension", "application/octet-stream" },
        { "说明.txt", "text/plain" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary, destroyed at the end of the statement, so the content is
        // written and the file closed before fromFile opens it.
        std::ofstream(folder / c.name, std::ios::binary) << "content of " << c.name;
        auto attachment = Attachment::fromFile((folder / c.name).string());
        ASSERT_TRUE(attachment.ok());
        EXPECT_EQ(attachment.value().filename, c.name);
        EXPECT_EQ(attachment.value().mimeType, c.type);
        EXPECT_EQ(attachment.value().data, "content of " + c.name);
    }
    // This name was never created; the failure must arrive as an error in the POSIX domain and not
    // as an empty attachment.
    auto missing = Attachment::fromFile((folder / "missing.bin").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, foundation::kPOSIXErrorDomain);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mail

#include "platform/mail/MessageParser.h"

#include "platform/foundation/Base64.h"
#include "platform/mail/MailError.h"
#include "platform/mail/internal/MimeScan.h"
#include "tests/platform/mail/MailTestMessages.h"

#include <gtest/gtest.h>
#include <libetpan/libetpan.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace mail {
namespace {

const Part& child(const Part& part, std::size_t index)
{
    EXPECT_LT(index, part.children.size());
    return part.children.at(index);
}

TEST(MessageParserTest, ReadsTheAlternativeWithAttachmentsAndInlinePicture)
{
    auto result = MessageParser::parse(test::readFixture("alternative-attachments.eml"));
    ASSERT_TRUE(result.ok()) << result.error().description();
    const MessageParser& parser = result.value();
    EXPECT_EQ(parser.header().subject, "中文主题 — 测试");
    ASSERT_TRUE(parser.header().from);
    EXPECT_EQ(parser.header().from->displayName, "张三");
    EXPECT_EQ(parser.header().cc, (std::vector<Address> { { "李四", "lisi@orbalt.test" } }));
    EXPECT_EQ(parser.header().messageID, "sample-1@orbalt.test");

    const Part& root = parser.mainPart();
    EXPECT_EQ(root.kind, PartKind::Multipart);
    EXPECT_EQ(root.mimeType, "multipart/mixed");
    EXPECT_EQ(root.partID, "");
    const Part& related = child(root, 0);
    EXPECT_EQ(related.mimeType, "multipart/related");
    EXPECT_EQ(related.partID, "1");
    const Part& alternative = child(related, 0);
    EXPECT_EQ(alternative.partID, "1.1");
    const Part& plain = child(alternative, 0);
    EXPECT_EQ(plain.partID, "1.1.1");
    EXPECT_EQ(plain.uniqueID, "1.1.1");
    EXPECT_EQ(plain.mimeType, "text/plain");
    EXPECT_EQ(plain.charset, "gb2312");
    EXPECT_EQ(plain.encoding, Encoding::Base64);
    EXPECT_EQ(plain.data,
        std::string("\xC4\xE3\xBA\xC3\xA3\xAC"
                    "Alice\n\xBC\xFB\xB8\xBD\xBC\xFE\xA1\xA3\n"));
    const Part& html = child(alternative, 1);
    EXPECT_EQ(html.partID, "1.1.2");
    EXPECT_EQ(html.encoding, Encoding::QuotedPrintable);
    ASSERT_TRUE(html.data);
    EXPECT_NE(html.data->find("<p>你好，<b>Alice</b></p>"), std::string::npos);
    const Part& picture = child(related, 1);
    EXPECT_EQ(picture.partID, "1.2");
    EXPECT_EQ(picture.contentID, "logo@orbalt.test");
    EXPECT_TRUE(picture.isInlineAttachment);
    ASSERT_TRUE(picture.data);
    EXPECT_EQ(picture.data->size(), 64u);
    EXPECT_EQ(picture.data->substr(1, 3), "PNG");

    std::vector<const Part*> attachments = parser.attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0]->partID, "2");
    EXPECT_EQ(attachments[0]->filename, "报告.pdf");
    EXPECT_EQ(attachments[0]->mimeType, "application/pdf");
    EXPECT_EQ(attachments[0]->size, 2000u);
    EXPECT_EQ(attachments[1]->partID, "3");
    EXPECT_EQ(attachments[1]->filename, "notes.txt");
    EXPECT_EQ(attachments[1]->data, "plain attachment text");

    EXPECT_EQ(root.partForContentID("logo@orbalt.test"), &picture);
    EXPECT_EQ(root.partForContentID("<logo@orbalt.test>"), &picture);
    EXPECT_EQ(root.partForContentID("missing"), nullptr);
    EXPECT_EQ(root.partForUniqueID("1.1.2"), &html);
    EXPECT_EQ(root.partForUniqueID("9"), nullptr);
    std::vector<const Part*> text = root.textParts();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0], &html);
}

TEST(MessageParserTest, NumbersPartsAsImapSections)
{
    const std::string message
        = "Content-Type: multipart/mixed; boundary=o\r\n\r\n"
          "--o\r\nContent-Type: text/plain\r\n\r\none\r\n"
          "--o\r\nContent-Type: message/rfc822\r\n\r\n"
          "Subject: inner\r\nContent-Type: multipart/alternative; boundary=i\r\n\r\n"
          "--i\r\nContent-Type: text/plain\r\n\r\na\r\n"
          "--i\r\nContent-Type: text/html\r\n\r\n<b>b</b>\r\n--i--\r\n"
          "--o\r\nContent-Type: message/rfc822\r\n\r\n"
          "Subject: single\r\n\r\nsingle body\r\n"
          "--o--\r\n";
    auto result = MessageParser::parse(message);
    ASSERT_TRUE(result.ok());
    const Part& root = result.value().mainPart();
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].partID, "1");
    const Part& embedded = root.children[1];
    EXPECT_EQ(embedded.kind, PartKind::Message);
    EXPECT_EQ(embedded.partID, "2");
    ASSERT_TRUE(embedded.messageHeader);
    EXPECT_EQ(embedded.messageHeader->subject, "inner");
    const Part& innerBody = child(embedded, 0);
    EXPECT_EQ(innerBody.kind, PartKind::Multipart);
    EXPECT_EQ(innerBody.partID, "2");
    EXPECT_EQ(child(innerBody, 0).partID, "2.1");
    EXPECT_EQ(child(innerBody, 1).partID, "2.2");
    EXPECT_EQ(child(innerBody, 1).data, "<b>b</b>");
    const Part& single = root.children[2];
    EXPECT_EQ(single.messageHeader->subject, "single");
    EXPECT_EQ(child(single, 0).partID, "3.1");
    EXPECT_EQ(child(single, 0).data, "single body");
    // Embedded messages count as attachments, as a whole.
    std::vector<const Part*> attachments = root.attachments();
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0], &embedded);
    EXPECT_EQ(attachments[1], &single);
}

TEST(MessageParserTest, SinglePartMessageHasItsBodyAsMainPart)
{
    auto result
        = MessageParser::parse("Subject: s\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                               "caf=C3=A9 =\r\nsoft");
    ASSERT_TRUE(result.ok());
    const Part& root = result.value().mainPart();
    EXPECT_EQ(root.kind, PartKind::Single);
    EXPECT_EQ(root.partID, "");
    EXPECT_EQ(root.charset, "utf-8");
    EXPECT_EQ(root.data, "café soft");
    EXPECT_TRUE(root.attachments().empty());
    EXPECT_EQ(root.textParts().size(), 1u);
}

TEST(MessageParserTest, FileNamesAreDecodedButKeptAsTheMessageWroteThem)
{
    struct Case {
        std::string disposition;
        std::string filename;
    };
    const std::vector<Case> cases = {
        { "attachment; filename=\"plain.txt\"", "plain.txt" },
        { "attachment; filename*=utf-8''%E6%96%87%E4%BB%B6.doc", "文件.doc" },
        { "attachment; filename*=gb2312''%CE%C4%BC%FE.doc", "文件.doc" },
        { "attachment; filename*0=\"long \"; filename*1=\"name.txt\"", "long name.txt" },
        { "attachment; filename=\"=?UTF-8?B?5paH5Lu2LmRvYw==?=\"", "文件.doc" },
        { "attachment; filename=\"../../x\"", "../../x" },
        { "attachment; filename=\"a\\\\b.txt\"", "a\\b.txt" },
        { "attachment; filename*=utf-8''nul%00name", "nul\xEF\xBF\xBDname" },
        { "attachment; filename*=utf-8''bad%FFbyte",
            "bad\xEF\xBF\xBD"
            "byte" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                              "Content-Type: application/octet-stream\r\n"
                              "Content-Disposition: "
            + c.disposition + "\r\n\r\ndata\r\n--b--\r\n";
        auto result = MessageParser::parse(message);
        ASSERT_TRUE(result.ok());
        auto attachments = result.value().attachments();
        ASSERT_EQ(attachments.size(), 1u);
        EXPECT_EQ(attachments[0]->filename, c.filename);
        EXPECT_TRUE(attachments[0]->isAttachment);
    }
}

TEST(MessageParserTest, MessagesOverSixtyFourMegabytesAreRefusedWithCodeThree)
{
    std::string big = "Subject: big\r\n\r\n" + std::string((64u << 20) + 1, 'a');
    auto result = MessageParser::parse(std::move(big));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is(kErrorDomain, static_cast<int>(ErrorCode::Parse)));
    // At the bound it is read.
    std::string atBound = "Subject: ok\r\n\r\n";
    atBound += std::string((64u << 20) - atBound.size(), 'a');
    auto accepted = MessageParser::parse(std::move(atBound));
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted.value().header().subject, "ok");
}

TEST(MessageParserTest, NestingPastTheBoundBecomesOneOpaqueAttachment)
{
    struct Case {
        std::size_t depth;
        std::size_t treeDepth;  // multipart levels in the tree
        bool opaque;
    };
    const std::vector<Case> cases = {
        { 49, 49, false },
        { 50, 50, false },
        { 51, 50, true },
        { 10'000, 50, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        std::string message = test::nestedMultipart(c.depth);
        internal::MimeScan scan = internal::scanMime(message);
        EXPECT_EQ(scan.deepestNesting, std::min<std::size_t>(c.depth, 51));
        auto result = MessageParser::parse(message);
        ASSERT_TRUE(result.ok());
        const Part* part = &result.value().mainPart();
        std::size_t levels = 0;
        while (part->kind == PartKind::Multipart && !part->children.empty()) {
            ++levels;
            part = &part->children.front();
        }
        EXPECT_EQ(levels, c.treeDepth);
        if (c.opaque) {
            EXPECT_EQ(part->mimeType, "application/octet-stream");
            EXPECT_TRUE(part->isAttachment);
            EXPECT_EQ(result.value().attachments().size(), 1u);
        } else {
            EXPECT_EQ(part->data, "innermost");
        }
    }
}

// What the MIME parser's copy of a header block holds: in a block of plain text lines the
// hidden fields after a hidden field are continuation lines, so the parser makes one record
// of each run (a line that is no field stays a field of its own); a block with other bytes
// keeps a renamed field per line, as the parser may end its reading at any of them.
TEST(MessageParserTest, TheMimeParsersCopyJoinsHiddenFieldsOnlyInPlainBlocks)
{
    struct Case {
        std::string name;
        std::string message;
        std::string bounded;
    };
    const std::vector<Case> cases = {
        { "plain block",
            "From: a@x.test\r\nTo: b@x.test,\r\n c@x.test\r\nContent-Type: text/plain\r\n"
            "Subject: hi\r\nno field here\r\nDate: now\r\n\r\nbody\r\n",
            "XXXX: a@x.test\r\n o: b@x.test,\r\n c@x.test\r\nContent-Type: text/plain\r\n"
            "XXXXXXX: hi\r\nX: field here\r\nXXXX: now\r\n\r\nbody\r\n" },
        { "8-bit byte", "From: a@x.test\r\nSubject: caf\xE9\r\n\r\nbody\r\n",
            "XXXX: a@x.test\r\nXXXXXXX: caf\xE9\r\n\r\nbody\r\n" },
        { "bare CR", "From: a\rb@x.test\r\nTo: b@x.test\r\n\r\nbody\r\n",
            "XXXX: a\rb@x.test\r\nXX: b@x.test\r\n\r\nbody\r\n" },
        { "header without its empty line", "From: a@x.test\r\nTo: b@x.test",
            "XXXX: a@x.test\r\nXX: b@x.test" },
        { "a field without a name ends the run", "From: a\n: b\nTo: c\nCc: d\n\nbody",
            "XXXX: a\n: b\nXX: c\n c: d\n\nbody" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(internal::scanMime(c.message).bounded, c.bounded);
    }
    // The joined copy still gives the parts and their headers.
    auto result = MessageParser::parse("From: a@x.test\r\nTo: b@x.test\r\n"
                                       "Content-Type: multipart/mixed; boundary=b\r\n"
                                       "Subject: s\r\n\r\n--b\r\nX-One: 1\r\nX-Two: 2\r\n"
                                       "Content-Type: text/plain\r\n\r\none\r\n--b\r\n"
                                       "Content-Disposition: attachment; filename=f.txt\r\n"
                                       "X-Three: 3\r\n\r\ntwo\r\n--b--\r\n");
    ASSERT_TRUE(result.ok());
    const Part& root = result.value().mainPart();
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].data, "one");
    EXPECT_EQ(root.children[1].filename, "f.txt");
    EXPECT_EQ(root.children[1].data, "two");
    EXPECT_EQ(result.value().header().subject, "s");
}

// The scan and libetpan read a copy whose line ends are all CRLF; offsets in it map back to the
// message, an added byte to the byte after it.
TEST(MessageParserTest, TheCopyWithCrlfLineEndsMapsBackToTheMessage)
{
    struct Case {
        std::string message;
        std::string copy;  // "" when the message needs none
        std::vector<std::size_t> added;
    };
    const std::vector<Case> cases = {
        { "a\r\nb\r\n", "", {} },
        { "", "", {} },
        { "a\nb", "a\r\nb", { 1 } },
        { "a\rb", "a\r\nb", { 2 } },
        { "\n\n", "\r\n\r\n", { 0, 2 } },
        { "x\r\ny\nz\r", "x\r\ny\r\nz\r\n", { 4, 8 } },
        { "\r\r\n", "\r\n\r\n", { 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.message));
        internal::CrlfCopy copy = internal::withCrlfLineEnds(c.message);
        EXPECT_EQ(copy.text, c.copy);
        EXPECT_EQ(copy.added, c.added);
        const std::string& text = copy.text.empty() ? c.message : copy.text;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            const std::size_t original = copy.originalOffset(at);
            ASSERT_LE(original, c.message.size());
            const bool added = std::find(c.added.begin(), c.added.end(), at) != c.added.end();
            if (at < text.size() && !added)
                EXPECT_EQ(c.message[original], text[at]) << at;
        }
        EXPECT_EQ(copy.originalOffset(text.size()), c.message.size());
    }
}

// libetpan reads each Content-Type through its charset conversion; ASCII is copied without
// opening a converter, anything else still goes through iconv.
TEST(MessageParserTest, LibetpansConversionGivesTheSameTextWithoutAConverterForAscii)
{
    struct Case {
        std::string to;
        std::string from;
        std::string text;
        std::string converted;
    };
    const std::vector<Case> cases = {
        { "utf-8", "us-ascii", "text/plain; charset=us-ascii", "text/plain; charset=us-ascii" },
        { "UTF-8", "UTF-8", "multipart/mixed", "multipart/mixed" },
        { "utf-8", "iso-8859-1", "Caf\xE9", "Café" },
        { "utf-8", "utf-8", "中文", "中文" },
        { "utf-16", "us-ascii", "a",
            std::string("\xFF\xFE"
                        "a",
                3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        (void)MessageParser::parse("Content-Type: text/plain\r\n\r\n");
        char* converted = nullptr;
        ASSERT_EQ(charconv(c.to.c_str(), c.from.c_str(), c.text.data(), c.text.size(), &converted),
            MAIL_CHARCONV_NO_ERROR);
        EXPECT_EQ(std::string(converted), c.converted);
        // charconv's result is malloc'd; charconv_buffer_free is for charconv_buffer's only.
        std::free(converted);
    }
}

// Headers that two readers may take differently: the scan must bound whichever reading the
// MIME parser follows.
TEST(MessageParserTest, MalformedHeadersCannotCarryNestingPastTheScan)
{
    struct Case {
        std::string name;
        std::function<std::string(std::size_t)> level;  // the header and opening of level i
    };
    const std::vector<Case> cases = {
        { "second boundary parameter",
            [](std::size_t i) {
                std::string b = std::to_string(i);
                return "Content-Type: multipart/mixed; boundary=a" + b + "; boundary=b" + b
                    + "\r\n\r\n--b" + b + "\r\n";
            } },
        { "second content type",
            [](std::size_t i) {
                std::string b = std::to_string(i);
                return "Content-Type: multipart/mixed; boundary=c" + b
                    + "\r\nContent-Type: text/plain\r\n\r\n--c" + b + "\r\n";
            } },
        { "quoted boundary with an escape",
            [](std::size_t i) {
                std::string b = std::to_string(i);
                return "Content-Type: multipart/mixed; boundary=\"q\\\\" + b + "\"\r\n\r\n--q\\" + b
                    + "\r\n";
            } },
        { "encoded embedded message",
            [](std::size_t) {
                return std::string("Content-Type: message/rfc822\r\n"
                                   "Content-Transfer-Encoding: quoted-printable\r\n\r\n");
            } },
        { "digest of digests",
            [](std::size_t i) {
                std::string b = std::to_string(i);
                return "Content-Type: multipart/digest; boundary=d" + b + "\r\n\r\n--d" + b
                    + "\r\n";
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message = "Subject: nested\r\n";
        for (std::size_t i = 0; i < 10'000; ++i)
            message += c.level(i);
        message += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
        internal::MimeScan scan = internal::scanMime(message);
        // An encoded embedded message's body is no message to the scan: the parser reads it
        // once decoded, at its depth (see EncodedEmbeddedMessagesCountTowardsTheNestingBound).
        if (c.name == "encoded embedded message")
            EXPECT_EQ(scan.deepestNesting, 1u);
        else
            EXPECT_GT(scan.deepestNesting, internal::kMaxMimeDepth);
        auto result = MessageParser::parse(message);
        ASSERT_TRUE(result.ok());
        EXPECT_LE(test::treeDepth(result.value().mainPart()), internal::kMaxMimeDepth + 1);
    }
}

// Embedded messages sent encoded, each inside the one before, nest as deep as the bound and
// no deeper, whatever nests in the innermost.
TEST(MessageParserTest, EncodedEmbeddedMessagesCountTowardsTheNestingBound)
{
    struct Case {
        std::size_t encodedLevels;
        std::size_t innerNesting;  // multiparts in the innermost message
        std::size_t depth;  // of the tree read
    };
    const std::vector<Case> cases = {
        { 3, 5, 3 + 5 },
        { 12, 30, 12 + 30 },
        { 12, 38, internal::kMaxMimeDepth },
        // Past the bound the rest stays one opaque attachment, as for embedded messages sent
        // as they are.
        { 12, 39, internal::kMaxMimeDepth },
        { 20, 40, internal::kMaxMimeDepth },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.encodedLevels << " encoded, " << c.innerNesting);
        std::string message = test::nestedMultipart(c.innerNesting);
        for (std::size_t i = 0; i < c.encodedLevels; ++i) {
            std::string encoded;
            const std::string lines = foundation::Base64::encode(message);
            for (std::size_t at = 0; at < lines.size(); at += 76)
                encoded += lines.substr(at, 76) + "\r\n";
            message = "Subject: level " + std::to_string(i)
                + "\r\nContent-Type: message/rfc822\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                + encoded;
        }
        auto result = MessageParser::parse(message);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(test::treeDepth(result.value().mainPart()), c.depth);
        const Part* innermost = &result.value().mainPart();
        while (!innermost->children.empty())
            innermost = &innermost->children.back();
        EXPECT_EQ(innermost->data == "innermost",
            c.encodedLevels + c.innerNesting <= internal::kMaxMimeDepth);
    }
}

TEST(MessageParserTest, PartsPastTheBoundStayInTheLastOneRead)
{
    struct Case {
        std::size_t parts;
        bool lastOpaque;
    };
    for (const Case& c :
        std::vector<Case> { { internal::kMaxParts, false }, { internal::kMaxParts + 1, true } }) {
        SCOPED_TRACE(c.parts);
        auto result = MessageParser::parse(test::manyParts(c.parts));
        ASSERT_TRUE(result.ok());
        const Part& root = result.value().mainPart();
        ASSERT_EQ(root.children.size(), internal::kMaxParts);
        const Part& last = root.children.back();
        EXPECT_EQ(last.data,
            c.lastOpaque ? "x\r\n--m\r\nContent-Type: application/octet-stream\r\n\r\nx" : "x");
    }
}

// The tree as "type[child,child]", a message as "message/rfc822{body}".
std::string shape(const Part& part)
{
    if (part.kind == PartKind::Single)
        return part.mimeType;
    std::string out = part.mimeType + (part.kind == PartKind::Message ? "{" : "[");
    for (std::size_t i = 0; i < part.children.size(); ++i)
        out += (i ? "," : "") + shape(part.children[i]);
    return out + (part.kind == PartKind::Message ? "}" : "]");
}

std::string addresses(const std::vector<Address>& list)
{
    std::string out;
    for (const Address& address : list)
        out += (out.empty() ? "" : ", ") + address.nonEncodedRfc822String();
    return out;
}

// An embedded message sent encoded is read from its decoded bytes: its parts hold their own
// content and carry the ids of an embedded message's parts; the part itself holds the message.
TEST(MessageParserTest, AnEncodedEmbeddedMessageIsReadDecoded)
{
    auto result
        = MessageParser::parse(test::readFixture("other-programs/encoded-embedded-message.eml"));
    ASSERT_TRUE(result.ok()) << result.error().description();
    const Part& embedded = child(result.value().mainPart(), 1);
    ASSERT_EQ(embedded.kind, PartKind::Message);
    ASSERT_TRUE(embedded.data);
    EXPECT_TRUE(embedded.data->starts_with("From: Zhang San <zhangsan@example.cn>\r\n"));
    EXPECT_EQ(embedded.size, embedded.data->size());
    const Part& body = child(embedded, 0);
    EXPECT_EQ(body.partID, "2");
    EXPECT_EQ(child(body, 0).partID, "2.1");
    EXPECT_EQ(child(body, 0).data, "The contract draft is attached.");
    EXPECT_EQ(child(body, 1).partID, "2.2");
    EXPECT_EQ(child(body, 1).filename, "contract.pdf");
    EXPECT_EQ(child(body, 1).data, "%PDF-1.4\n%draft\n");
}

// A quoted boundary folded anywhere unfolds to the boundary the delimiter lines hold: the break
// goes, the blanks after it stay.
TEST(MessageParserTest, ABoundaryFoldedInsideItsQuotesKeepsTheBlanksAfterTheBreak)
{
    struct Case {
        std::string written;  // in the Content-Type
        std::string boundary;  // on the delimiter lines
    };
    const std::vector<Case> cases = {
        { "x\r\n y", "x y" },
        { "x\r\n\ty", "x\ty" },
        { "x\r\n  y", "x  y" },
        { "x \r\n y", "x  y" },
        { "x=?\r\n y", "x=? y" },
        { "x\r\n y\r\n z", "x y z" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.written));
        for (const std::string lineEnd : { "\r\n", "\n" }) {
            std::string message = "Subject: s\r\nContent-Type: multipart/mixed; boundary=\""
                + c.written + "\"\r\n\r\n--" + c.boundary
                + "\r\nContent-Type: text/plain\r\n\r\none\r\n--" + c.boundary
                + "\r\nContent-Type: text/html\r\n\r\n<p>two</p>\r\n--" + c.boundary + "--\r\n";
            if (lineEnd == "\n")
                std::erase(message, '\r');
            auto result = MessageParser::parse(message);
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(shape(result.value().mainPart()), "multipart/mixed[text/plain,text/html]");
            EXPECT_EQ(result.value().plainTextBodyRendering(), "one two");
        }
    }
}

// A delimiter line right after a delimiter line of the same multipart opens a part of its own:
// the part between has neither header nor body. A delimiter of an enclosing multipart right
// after a first delimiter leaves the inner multipart one empty part.
TEST(MessageParserTest, DelimiterLinesRightAfterADelimiterOpenEmptyParts)
{
    struct Case {
        std::string name;
        std::string body;  // of "multipart/mixed; boundary=b"
        std::string shape;
        std::string text;
    };
    const std::string html = "Content-Type: text/html\r\n\r\n<p>x</p>\r\n";
    const std::string inner = "Content-Type: multipart/alternative; boundary=c\r\n\r\n";
    const std::vector<Case> cases = {
        { "empty part before the close delimiter", "--b\r\n--b--\r\n\r\nEpilogue\r\n",
            "multipart/mixed[text/plain]", "" },
        { "two delimiters, then a part", "--b\r\n--b\r\n" + html + "--b--\r\n",
            "multipart/mixed[text/plain,text/html]", "x" },
        { "three delimiters, then a part", "--b\r\n--b\r\n--b\r\n" + html + "--b--\r\n",
            "multipart/mixed[text/plain,text/plain,text/html]", "x" },
        { "a part without fields after a run", "--b\r\n--b\r\n\r\nbody text\r\n--b--\r\n",
            "multipart/mixed[text/plain,text/plain]", "body text" },
        { "an empty line and a delimiter after a run",
            "--b\r\n--b\r\n\r\n--b\r\n" + html + "--b--\r\n",
            "multipart/mixed[text/plain,text/plain,text/html]", "x" },
        { "a header running into the close after a run",
            "--b\r\n--b\r\nContent-Type: text/html\r\n--b--\r\n",
            "multipart/mixed[text/plain,text/html]", "" },
        { "runs between parts",
            "--b\r\n--b\r\n" + html + "--b\r\n--b\r\nContent-Type: text/plain\r\n\r\ny\r\n"
                + "--b\r\n--b--\r\n",
            "multipart/mixed[text/plain,text/html,text/plain,text/plain,text/plain]", "x y" },
        { "padding on the delimiter lines", "--b \t\r\n--b\t\r\n" + html + "--b--\r\n",
            "multipart/mixed[text/plain,text/html]", "x" },
        { "a run in a nested multipart",
            "--b\r\n" + inner + "--c\r\n--c\r\nContent-Type: text/plain\r\n\r\ninner\r\n"
                + "--c--\r\n--b--\r\n",
            "multipart/mixed[multipart/alternative[text/plain,text/plain]]", "inner" },
        { "an enclosing delimiter after a first delimiter",
            "--b\r\n" + inner + "--c\r\n--b\r\nContent-Type: text/plain\r\n\r\nouter\r\n"
                + "--b--\r\n",
            "multipart/mixed[multipart/alternative[text/plain],text/plain]", "outer" },
        { "an enclosing delimiter after a later delimiter",
            "--b\r\n" + inner + "--c\r\nContent-Type: text/plain\r\n\r\ninner\r\n--c\r\n"
                + "--b\r\nContent-Type: text/plain\r\n\r\nouter\r\n--b--\r\n",
            "multipart/mixed[multipart/alternative[text/plain],text/plain]", "inner outer" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string lineEnd : { "\r\n", "\n" }) {
            std::string message
                = "Subject: s\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" + c.body;
            if (lineEnd == "\n")
                std::erase(message, '\r');
            auto result = MessageParser::parse(message);
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(shape(result.value().mainPart()), c.shape);
            EXPECT_EQ(result.value().plainTextBodyRendering(), c.text);
            const Part& root = result.value().mainPart();
            for (std::size_t i = 0; i < root.children.size(); ++i)
                EXPECT_EQ(root.children[i].partID, std::to_string(i + 1));
        }
    }
}

// Messages as other mail programs write them, each in a small file of its own.
struct OtherProgramCase {
    const char* name;
    const char* fixture;
    std::string subject;
    std::string from;
    std::string to;
    std::string shape;
    std::string charset;  // of the main part
    std::string text;  // the plain-text rendering
    std::vector<std::string> attachments;  // "name type"; an embedded message named by subject
    std::vector<std::string> messages = {};  // each embedded message's "subject / from"
    std::string html = {};  // the HTML rendering, when given
};

void PrintTo(const OtherProgramCase& c, std::ostream* out)
{
    *out << c.name;
}

class MessageParserOtherProgramsTest : public testing::TestWithParam<OtherProgramCase> { };

TEST_P(MessageParserOtherProgramsTest, ReadsTheMessageAsItWasWritten)
{
    const OtherProgramCase& c = GetParam();
    std::string data = test::readFixture(std::string("other-programs/") + c.fixture);
    ASSERT_FALSE(data.empty()) << c.fixture;
    auto result = MessageParser::parse(data);
    ASSERT_TRUE(result.ok()) << result.error().description();
    const MessageParser& parser = result.value();
    EXPECT_EQ(parser.header().subject, c.subject);
    EXPECT_EQ(parser.header().from ? parser.header().from->nonEncodedRfc822String() : "", c.from);
    EXPECT_EQ(addresses(parser.header().to), c.to);
    EXPECT_EQ(shape(parser.mainPart()), c.shape);
    EXPECT_EQ(parser.mainPart().charset, c.charset);
    EXPECT_EQ(parser.plainTextBodyRendering(), c.text);
    std::vector<std::string> attachments;
    std::vector<std::string> messages;
    for (const Part* part : parser.attachments()) {
        std::string name = part->filename;
        if (const auto& embedded = part->messageHeader) {
            name = embedded->subject;
            messages.push_back(embedded->subject + " / "
                + (embedded->from ? embedded->from->nonEncodedRfc822String() : ""));
        }
        attachments.push_back(name + " " + part->mimeType);
    }
    EXPECT_EQ(attachments, c.attachments);
    EXPECT_EQ(messages, c.messages);
    if (!c.html.empty())
        EXPECT_EQ(parser.htmlBodyRendering(), c.html);
}

INSTANTIATE_TEST_SUITE_P(, MessageParserOtherProgramsTest,
    testing::Values(
        // The mbox separator is no header field: the whole MIME tree is still read.
        OtherProgramCase { "MboxFromLine", "mbox-from-line.eml", "Quarterly report",
            "Xavier <x@y.z>", "Alice <alice@example.org>",
            "multipart/mixed[text/plain,application/pdf]", "",
            "The report is attached. - report.pdf, 77 bytes", { "report.pdf application/pdf" } },
        // A second From or Subject is a forger's; the first is the one a signature covers.
        OtherProgramCase { "FirstOfTwoFromAndSubject", "duplicate-fields.eml", "Lunch on Friday",
            "Alice <alice@example.org>", "bob@example.org", "text/plain", "utf-8",
            "See you at noon.", {} },
        // RFC 5322's own example: the body starts after the empty line, nowhere before it.
        OtherProgramCase { "Rfc5322AppendixA5", "rfc5322-a5.eml", "", "Pete <pete@silly.test>",
            "Chris Jones <c@public.example>, joe@example.org, John <jdoe@one.test>", "text/plain",
            "", "Testing.", {} },
        // Two mailboxes side by side stay two; words before one name it.
        OtherProgramCase { "BareAddressesStayApart", "bare-addresses.eml", "form result", "a@x.com",
            "John Smith <jsmith@example.com>", "text/plain", "", "name=John", {} },
        // A type without a subtype is malformed: plain ASCII text.
        OtherProgramCase { "TypeWithoutSubtype", "type-without-subtype.eml", "cron output",
            "script@example.org", "alice@example.org", "text/plain", "us-ascii", "backup done",
            {} },
        // The empty parameter is skipped, the boundary after it kept.
        OtherProgramCase { "EmptyParameter", "empty-parameter.eml", "Newsletter",
            "news@example.org", "alice@example.org", "multipart/alternative[text/plain,text/html]",
            "", "HTML news", {} },
        // Raw 8-bit header text that is not UTF-8 is read in the message's declared charset.
        OtherProgramCase { "Latin1HeaderInDeclaredCharset", "latin1-headers.eml", "Formação",
            "João Silva <joao@example.pt>", "alice@example.org", "text/plain", "iso-8859-1",
            "Formação na segunda-feira.", {} },
        OtherProgramCase { "Latin1HeaderInTheTextPartsCharset", "latin1-multipart.eml", "Formação",
            "João Silva <joao@example.pt>", "alice@example.org",
            "multipart/mixed[text/plain,application/pdf]", "",
            "Segue o relatório. - relatório.pdf, 77 bytes", { "relatório.pdf application/pdf" } },
        // Valid UTF-8 is UTF-8, whatever the body declares.
        OtherProgramCase { "Utf8HeaderWhateverTheBodyDeclares", "utf8-raw-headers.eml", "会议纪要",
            "张三 <zhangsan@example.cn>", "alice@example.org", "text/plain", "gb2312", "你好", {} },
        // RFC 2046 5.1.1: a part may have no header fields (text/plain then) and an empty body;
        // its empty line ends the header, the next line break belongs to the delimiter.
        OtherProgramCase { "PartWithNeitherFieldsNorBody", "empty-part.eml", "Two notes",
            "Alice <alice@example.org>", "bob@example.org",
            "multipart/mixed[text/plain,text/plain]", "", "Hello", {}, {}, "<pre>Hello</pre>" },
        // A part of no bytes at all: the line break after its delimiter belongs to the next one.
        OtherProgramCase { "EmptyPartBeforeAnHtmlPart", "empty-part-before-html.eml",
            "Empty then HTML", "Alice <alice@example.org>", "bob@example.org",
            "multipart/mixed[text/plain,text/html]", "", "World", {}, {}, "<p>World</p>" },
        OtherProgramCase { "EmptyFirstPartWithLfLineEnds", "empty-first-part-lf.eml",
            "Empty first part", "Alice <alice@example.org>", "bob@example.org",
            "multipart/mixed[text/plain,text/html]", "", "World", {}, {}, "<p>World</p>" },
        // "=?" is a legal boundary character pair, and RFC 2047 5 puts no encoded words in
        // parameters.
        OtherProgramCase { "BoundaryHoldingAnEncodedWordOpener",
            "boundary-with-encoded-word-opener.eml", "Weekly news", "news@example.org",
            "alice@example.org", "multipart/alternative[text/plain,text/html]", "", "HTML news",
            {} },
        // RFC 2046's boundary characters include the blank, and two of them stay two.
        OtherProgramCase { "BoundaryHoldingARunOfBlanks", "boundary-with-blank-run.eml",
            "Spaced boundary", "news@example.org", "alice@example.org",
            "multipart/alternative[text/plain,text/html]", "", "HTML news", {} },
        // A close delimiter opens nothing: preamble and epilogue are no parts (RFC 2046 5.1.1).
        OtherProgramCase { "CloseDelimiterWithoutAnOpeningOne", "close-without-open.eml",
            "Nothing inside", "a@example.org", "b@example.org", "multipart/mixed[]", "", "", {} },
        // RFC 2046 5.1.1 compares the boundary with the start of a line; the rest of a delimiter
        // line after blanks is padding, for the first delimiter and the later ones alike.
        OtherProgramCase { "TextAfterTheBoundaryOnDelimiterLines", "delimiter-with-text-after.eml",
            "Padded delimiters", "a@example.org", "b@example.org",
            "multipart/mixed[text/html,text/plain]", "", "X Y", {}, {}, "<p>X</p><pre>Y</pre>" },
        // RFC 2046 5.1.5's own example: a digest part without Content-Type is message/rfc822.
        OtherProgramCase { "Rfc2046DigestExample", "rfc2046-digest.eml",
            "Internet Digest, volume 42", "Moderator-Address", "Recipient-List",
            "multipart/mixed[text/plain,multipart/digest[message/rfc822{text/plain},"
            "message/rfc822{text/plain}]]",
            "",
            "...Introductory text or table of contents... - my opinion, 107 bytes - my "
            "different opinion, 132 bytes",
            { "my opinion message/rfc822", "my different opinion message/rfc822" },
            { "my opinion / someone-else", "my different opinion / someone-else-again" } },
        OtherProgramCase { "DigestEntryThatIsMultipart", "digest-multipart-entry.eml", "Digest 7",
            "list@example.org", "alice@example.org",
            "multipart/digest[message/rfc822{text/plain},"
            "message/rfc822{multipart/alternative[text/plain,text/html]}]",
            "", "- Plain entry, 73 bytes - Rich entry, 244 bytes",
            { "Plain entry message/rfc822", "Rich entry message/rfc822" },
            { "Plain entry / Carol <carol@example.org>", "Rich entry / Dave <dave@example.org>" } },
        // RFC 5322 4.5.3: blanks before the colon are obsolete syntax; no mbox line has a colon
        // there.
        OtherProgramCase { "FromFieldWithBlankBeforeTheColon", "from-with-blank-before-colon.eml",
            "Old syntax", "a@b.c", "bob@example.org", "text/plain", "", "Body text", {} },
        // RFC 2047 6.2: each ISO-2022-JP word ends back in ASCII; the words are read one by one.
        OtherProgramCase { "AdjacentIso2022JpWords", "iso-2022-jp-words.eml", "テストテスト",
            "山田 <yamada@example.jp>", "alice@example.org", "text/plain", "iso-2022-jp",
            "こんにちは", {} },
        // Inline text parts shown one after another stand on lines of their own.
        OtherProgramCase { "TwoInlineTextParts", "two-inline-texts.eml", "Two texts",
            "a@example.org", "b@example.org", "multipart/mixed[text/plain,text/plain]", "",
            "Hello World", {}, {}, "<pre>Hello</pre><pre>World</pre>" },
        // RFC 5322 3.2.4 lets a quoted string fold: the boundary is unfolded, a blank where
        // the line broke, and both multiparts are read with their parts and file name.
        OtherProgramCase { "BoundaryFoldedInsideItsQuotes", "boundary-folded-in-quotes.eml",
            "季度数据", "Li Wei <li.wei@example.com>", "bob@example.org",
            "multipart/mixed[multipart/alternative[text/plain,text/html],"
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet]",
            "", "Figures attached. - 季度数据.xlsx, 44 bytes",
            { "季度数据.xlsx application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" } },
        // A gateway's embedded message sent base64 encoded (RFC 2046 5.2.1 forbids it) is
        // decoded and read as a message, numbered as one sent as it is.
        OtherProgramCase { "EmbeddedMessageSentBase64", "encoded-embedded-message.eml",
            "Message released from review", "Mail Gateway <postmaster@example.com>",
            "alice@example.org",
            "multipart/mixed[text/plain,message/rfc822{multipart/mixed[text/plain,"
            "application/pdf]}]",
            "",
            "The attached message was held for review and is now released. - original.eml, 494 "
            "bytes",
            { "Contract draft message/rfc822" },
            { "Contract draft / Zhang San <zhangsan@example.cn>" } },
        // The empty line after the header padded with blanks: the text lines after it are the
        // body, not broken fields.
        OtherProgramCase { "EmptyLineHoldingBlanks", "blank-separator-line.eml",
            "Disk usage report", "Disk Monitor <monitor@example.org>", "ops@example.org",
            "text/plain", "us-ascii",
            "Disk /dev/sda1 is 91 percent full Checked at 03:00 Next check in one hour", {} },
        // A text that starts with no field is all body.
        OtherProgramCase { "NoHeaderAtAll", "no-header.eml", "", "", "", "text/plain", "",
            "Hi team, The build is green again. Thanks: Li", {} },
        // RFC 2046 5.1.1 puts a CRLF before each delimiter: after a lone CR the boundary is
        // text.
        OtherProgramCase { "LoneCrBeforeTheBoundary", "lone-cr-before-boundary.eml", "Log excerpt",
            "Build Robot <robot@example.org>", "dev@example.org",
            "multipart/mixed[text/plain,text/plain]", "",
            "line one --b still body - log.txt, 8 bytes", { "log.txt text/plain" } },
        // A part whose header runs into the next delimiter has no body; the next part keeps
        // its own header and body.
        OtherProgramCase { "HeaderRunningIntoTheNextDelimiter", "header-into-delimiter.eml",
            "Two files", "Li Wei <li.wei@example.com>", "bob@example.org",
            "multipart/mixed[text/plain,application/octet-stream,application/pdf]", "",
            "Two files attached, the first one is empty. - empty.dat, 0 bytes - report.pdf, 9 "
            "bytes",
            { "empty.dat application/octet-stream", "report.pdf application/pdf" } },
        // A message of CR line ends behind the CRLF line a relay put in front of it and the
        // line break it put after it: its lone CRs end its lines.
        OtherProgramCase { "CrLinesBehindACrlfLine", "cr-lines-behind-a-crlf-line.eml", "Old notes",
            "Li Ming <li.ming@example.org>", "bob@example.org",
            "multipart/mixed[text/plain,text/plain]", "", "hello there - notes.txt, 18 bytes",
            { "notes.txt text/plain" } },
        OtherProgramCase { "CrLinesBehindAnLfLine", "cr-lines-behind-an-lf-line.eml", "Old notes",
            "Li Ming <li.ming@example.org>", "bob@example.org",
            "multipart/mixed[text/plain,text/plain]", "", "hello there - notes.txt, 18 bytes",
            { "notes.txt text/plain" } },
        // A delimiter right after a delimiter: the part between is empty, and the close
        // delimiter closes; the epilogue is no text (RFC 2046 5.1.1).
        OtherProgramCase { "EmptyPartBeforeTheCloseDelimiter", "empty-part-before-close.eml",
            "Lunch", "Alice <alice@example.org>", "bob@example.org",
            "multipart/mixed[text/plain,text/plain]", "", "See you at noon.", {}, {},
            "<pre>See you at noon.</pre>" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mail

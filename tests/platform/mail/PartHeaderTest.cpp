// Part headers as mail programs and the RFCs write them, read through the parser: the type,
// its charset and parameters, file names in every encoding, and raw 8-bit names read in the
// charset the part (or else the message) names.
#include "platform/mail/MessageParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mail {
namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// What the parser should report for one part. Text is compared as UTF-8, whatever encoding the
// header used, so the literals here depend on this source being read as UTF-8.
struct Expected {
    // Type and subtype in lower case: TEXT/Plain in a header is expected as text/plain.
    std::string mimeType;
    // Lower case too, and empty when a non-text part names no charset. A bare "text" type is
    // expected as us-ascii even though its header says gbk.
    std::string charset;
    // The decoded name. A name in the disposition takes precedence over the one in the type; with
    // neither usable it is empty.
    std::string filename;
    // Parameters left after charset and name are taken out, with names in lower case: from
    // charset, name and x-note only x-note stays.
    Parameters typeParameters;
};

// One row of the table: a header block and the part that must come out of it.
struct Case {
    // Shown in the trace when the row fails, so it should tell the rule under test.
    std::string name;
    std::string fields;  // the part's header fields, CRLF after each line
    Expected expected;
};

// Uses EXPECT so that one run shows every field that differs. A failure is reported at a line in
// here, so a caller that loops needs a SCOPED_TRACE to tell which input it was.
void expectPart(const Part& part, const Expected& expected)
{
    EXPECT_EQ(part.mimeType, expected.mimeType);
    EXPECT_EQ(part.charset, expected.charset);
    EXPECT_EQ(part.filename, expected.filename);
    // Vector equality checks order and count as well, so an empty list proves that pieces such as
    // "junk" and "=x" were dropped.
    EXPECT_EQ(part.typeParameters, expected.typeParameters);
}

// Each row is parsed as a complete one-part message. Raw 8-bit names follow an order the rows pin
// down: valid UTF-8 is kept even under charset=gbk, and other bytes are read in the part's
// charset.
TEST(PartHeaderTest, ReadsTypesParametersAndFileNamesAsOtherProgramsWriteThem)
{
    // "中文.doc" in GBK, "Café" in Latin-1.
    const std::string gbkName = "\xD6\xD0\xCE\xC4.doc";
    // A hex escape takes in every hex digit after it. Here the dot ends it; a letter from a to f
    // would have to go into a separate literal.
    const std::string latinName = "Caf\xE9.txt";
    // Repeats are settled in two ways. Of a whole parameter the first counts: charset=utf-8 then
    // gbk gives utf-8. Of a numbered piece the last counts: url*2 is "old" and then
    // "bulk-mailer.tar", and the latter ends up in the joined value.
    const std::vector<Case> cases = {
        { "RFC 2231 charset and language",
            "Content-Type: application/x-stuff;\r\n"
            " title*=us-ascii'en-us'This%20is%20%2A%2A%2Afun%2A%2A%2A\r\n",
            { "application/x-stuff", "", "", { { "title", "This is ***fun***" } } } },
        { "RFC 2231 continuations, encoded and not",
            "Content-Type: application/x-stuff;\r\n"
            " title*0*=us-ascii'en'This%20is%20even%20more%20;\r\n"
            " title*1*=%2A%2A%2Afun%2A%2A%2A%20;\r\n"
            " title*2=\"isn't it!\"\r\n",
            { "application/x-stuff", "", "",
                { { "title", "This is even more ***fun*** isn't it!" } } } },
        { "RFC 2231 continuations out of order, a number given twice",
            "Content-Type: application/x-stuff; url*1=\"cs.utk.edu/pub/\";\r\n"
            " url*0=\"ftp://\"; url*2=\"old\"; url*2=\"bulk-mailer.tar\"\r\n",
            { "application/x-stuff", "", "",
                { { "url", "ftp://cs.utk.edu/pub/bulk-mailer.tar" } } } },
        { "RFC 2045 comment after the type, upper case, quoted charset",
            "Content-Type: TEXT/Plain (plain text); CHARSET=\"ISO-8859-1\"; Format=flowed\r\n",
            { "text/plain", "iso-8859-1", "", { { "format", "flowed" } } } },
        { "the first of a repeated parameter counts",
            "Content-Type: text/plain; charset=utf-8; charset=gbk; delsp=yes; delsp=no\r\n",
            { "text/plain", "utf-8", "", { { "delsp", "yes" } } } },
        { "encoded word in a quoted name (Outlook, Foxmail)",
            "Content-Type: application/msword;\r\n"
            "\tname=\"=?gb2312?B?1tDOxC5kb2M=?=\"\r\n",
            { "application/msword", "", "中文.doc", {} } },
        { "RFC 2047 example words in a name",
            "Content-Type: text/plain; charset=us-ascii;\r\n"
            " name=\"=?ISO-8859-1?Q?Andr=E9?= Pirard.txt\"\r\n"
            "Content-Disposition: attachment\r\n",
            { "text/plain", "us-ascii", "André Pirard.txt", {} } },
        { "RFC 2231 name in the disposition replaces the type's (Thunderbird)",
            "Content-Type: application/pdf; name=\"=?UTF-8?B?5Lit5paHLnBkZg==?=\"\r\n"
            "Content-Disposition: attachment;\r\n"
            " filename*0*=UTF-8''%E4%B8%AD%E6%96%87%E6%8A%A5%E5%91%8A%E7%AC%AC;\r\n"
            " filename*1*=%E4%B8%80%E7%89%88.pdf\r\n",
            { "application/pdf", "", "中文报告第一版.pdf", {} } },
        { "percent-encoded UTF-8 without a charset",
            "Content-Type: application/octet-stream; name*=''%E4%B8%AD.bin\r\n",
            { "application/octet-stream", "", "中.bin", {} } },
        { "raw GBK name read in the part's own charset (Chinese mail programs)",
            "Content-Type: text/plain; charset=\"gbk\"; name=\"" + gbkName + "\"; x-note=\""
                + gbkName + "\"\r\n",
            { "text/plain", "gbk", "中文.doc", { { "x-note", "中文.doc" } } } },
        { "raw Latin-1 name read in the part's own charset",
            "Content-Type: text/plain; charset=iso-8859-1; name=\"" + latinName + "\"\r\n",
            { "text/plain", "iso-8859-1", "Café.txt", {} } },
        { "raw UTF-8 name whatever the charset says",
            "Content-Type: text/plain; charset=gbk; name=\"文件.txt\"\r\n",
            { "text/plain", "gbk", "文件.txt", {} } },
        { "a raw 8-bit disposition name read in the type's charset",
            "Content-Type: text/plain; charset=gb18030\r\n"
            "Content-Disposition: attachment; filename=\""
                + gbkName + "\"\r\n",
            { "text/plain", "gb18030", "中文.doc", {} } },
        { "empty parameters and pieces without a value are skipped",
            "Content-Type: text/html;; charset=utf-8; ; junk; =x; name=\"a;b.html\"\r\n",
            { "text/html", "utf-8", "a;b.html", {} } },
        { "escapes in quoted values",
            "Content-Type: application/x-stuff; note=\"say \\\"hi\\\" \\\\ bye\"\r\n",
            { "application/x-stuff", "", "", { { "note", "say \"hi\" \\ bye" } } } },
        { "a type without a subtype reads as ASCII text",
            "Content-Type: text; charset=gbk; name=\"x.txt\"\r\n",
            { "text/plain", "us-ascii", "", {} } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields already end in CRLF, so the CRLF added before "body" makes the empty line
        // that closes the header.
        auto result = MessageParser::parse("MIME-Version: 1.0\r\n" + c.fields + "\r\nbody\r\n");
        // Must come before value() is used. A failure ends the whole test, so later rows are not
        // tried.
        ASSERT_TRUE(result.ok()) << result.error().description();
        expectPart(result.value().mainPart(), c.expected);
    }
}

// The Subject stands before the only charset in the message, so its raw bytes can be read in that
// charset only once the text part is known.
TEST(PartHeaderTest, RawNamesOfAPartWithoutCharsetReadInTheMessagesCharset)
{
    // Foxmail names the charset on the text part only; the attachment's raw GBK name reads in
    // it, also when the type parameters hold 8-bit text too.
    const std::string message = "MIME-Version: 1.0\r\n"
                                "Subject: \xB1\xA8\xB8\xE6\r\n"
                                "Content-Type: multipart/mixed; boundary=\"----=_NextPart\"\r\n"
                                "\r\n"
                                "------=_NextPart\r\n"
                                "Content-Type: text/plain; charset=\"gb2312\"\r\n"
                                "\r\n"
                                "\xC4\xE3\xBA\xC3\r\n"
                                "------=_NextPart\r\n"
                                "Content-Type: application/octet-stream;\r\n"
                                "\tname=\"\xB1\xA8\xB8\xE6.xls\"; x-origin=\"\xB1\xA8\xB8\xE6\"\r\n"
                                "Content-Description: \xB1\xA8\xB8\xE6\r\n"
                                "Content-Disposition: attachment;\r\n"
                                "\tfilename=\"\xB1\xA8\xB8\xE6.xls\"\r\n"
                                "\r\n"
                                "AAAA\r\n"
                                "------=_NextPart--\r\n";
    auto result = MessageParser::parse(message);
    ASSERT_TRUE(result.ok()) << result.error().description();
    const MessageParser& parser = result.value();
    EXPECT_EQ(parser.header().subject, "报告");
    // ASSERT, because the lines below index both children.
    ASSERT_EQ(parser.mainPart().children.size(), 2u);
    const Part& text = parser.mainPart().children[0];
    EXPECT_EQ(text.charset, "gb2312");
    // The body keeps its original gb2312 bytes. The CRLF before the next boundary belongs to the
    // boundary and is not in the data.
    EXPECT_EQ(*text.data, "\xC4\xE3\xBA\xC3");
    const Part& file = parser.mainPart().children[1];
    // The charset stays empty: the one borrowed from the message serves to read the names but is
    // not recorded on the part.
    expectPart(file, { "application/octet-stream", "", "报告.xls", { { "x-origin", "报告" } } });
    EXPECT_EQ(file.contentDescription, "报告");
    EXPECT_TRUE(file.isAttachment);
    // Here the text is converted to UTF-8. The attachment names no transfer encoding, so "AAAA"
    // counts as four plain bytes; read as base64 it would be three.
    EXPECT_EQ(parser.plainTextBodyRendering(), "你好 - 报告.xls, 4 bytes");
}

}  // namespace
}  // namespace mail

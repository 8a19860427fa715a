/*
 * Checks how raw header text becomes the fields of a MessageHeader. Nearly all tests hand a block
 * of lines to MessageHeader::parse and compare the public fields of the result; the prefix test
 * instead fills in the subject by hand and calls partialExtractedSubject. The tests share no
 * state, so they can run in any order. Tables of cases cover line ends, charsets and dates, and a
 * failing row is named through SCOPED_TRACE.
 */
#include "platform/mail/MessageHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mail {
namespace {

TEST(MessageHeaderTest, ReadsEveryFieldOfAFoldedHeader)
{
    // The To, Subject, References and X-Custom fields are folded, with a blank or a tab opening
    // the continuation line. The second To line comes after the empty line, so it belongs to the
    // body; if it were read, the address list checked below would no longer hold exactly two
    // entries.
    const std::string block = "From: =?UTF-8?B?5byg5LiJ?= <zs@orbalt.test>\r\n"
                              "To: Alice <alice@orbalt.test>,\r\n"
                              " bob@orbalt.test\r\n"
                              "Cc: carol@orbalt.test\r\n"
                              "Bcc: dave@orbalt.test\r\n"
                              "Reply-To: list@orbalt.test\r\n"
                              "Sender: bot@orbalt.test\r\n"
                              "Subject: =?gb2312?B?1tDOxA==?= and\r\n"
                              "\t=?UTF-8?Q?=E6=A0=87=E9=A2=98?=\r\n"
                              "Date: Tue, 1 Jul 2003 10:52:37 +0200\r\n"
                              "Message-ID: <id-1@orbalt.test>\r\n"
                              "In-Reply-To: <p@orbalt.test>\r\n"
                              "References: <a@orbalt.test>\r\n <b@orbalt.test> <c@orbalt.test>\r\n"
                              "User-Agent: Test 1.0\r\n"
                              "X-Custom: one\r\n"
                              "  two\r\n"
                              "\r\n"
                              "To: not-a-header@orbalt.test\r\n";
    MessageHeader header = MessageHeader::parse(block);
    // ASSERT stops the test here when there is no sender address, because the next line
    // dereferences it.
    ASSERT_TRUE(header.from);
    EXPECT_EQ(*header.from, (Address { "张三", "zs@orbalt.test" }));
    // The fold after the comma does not split the field: both addresses land in one list, and an
    // address written without a name gets an empty display name.
    EXPECT_EQ(header.to,
        (std::vector<Address> { { "Alice", "alice@orbalt.test" }, { "", "bob@orbalt.test" } }));
    EXPECT_EQ(header.cc, (std::vector<Address> { { "", "carol@orbalt.test" } }));
    EXPECT_EQ(header.bcc, (std::vector<Address> { { "", "dave@orbalt.test" } }));
    EXPECT_EQ(header.replyTo, (std::vector<Address> { { "", "list@orbalt.test" } }));
    ASSERT_TRUE(header.sender);
    EXPECT_EQ(header.sender->mailbox, "bot@orbalt.test");
    // Unfolding keeps the blank of the continuation line.
    EXPECT_EQ(header.subject, "中文 and\t标题");
    // 10:52:37 at +0200 is 08:52:37 UTC, which is 1057017600 for the start of that day plus 31957
    // seconds.
    EXPECT_EQ(header.date, 1057049557);
    // The block has no Received field, and receivedDate then equals the Date value.
    EXPECT_EQ(header.receivedDate, 1057049557);
    // Message ids are held without their angle brackets, here and in the two lists below.
    EXPECT_EQ(header.messageID, "id-1@orbalt.test");
    EXPECT_EQ(header.inReplyTo, (std::vector<std::string> { "p@orbalt.test" }));
    EXPECT_EQ(header.references,
        (std::vector<std::string> { "a@orbalt.test", "b@orbalt.test", "c@orbalt.test" }));
    EXPECT_EQ(header.userAgent, "Test 1.0");
    // Only a field without a member of its own goes to extraHeaders; User-Agent has one and must
    // not be counted here.
    ASSERT_EQ(header.extraHeaders.size(), 1u);
    EXPECT_EQ(header.extraHeaders[0].first, "X-Custom");
    // Unfolding removes just the line break, so both blanks that open the continuation line
    // remain.
    EXPECT_EQ(header.extraHeaders[0].second, "one  two");
}

// A header fetched alone (an IMAP listing's) is read with its line ends as the parser reads the
// whole message: CR lines behind a relay's CRLF or LF line give their own fields; a lone CR in
// CRLF text stays inside its field.
TEST(MessageHeaderTest, ReadsTheLineEndsOfAHeaderFetchedAlone)
{
    struct Case {
        const char* name;
        std::string block;
        std::string from;
        std::string subject;
        std::int64_t date;
    };
    // The server finds no empty line of LFs in a message of CR line ends: its header section
    // is the whole message.
    const std::string crLines = "From: Li Ming <li.ming@example.org>\rTo: bob@example.org\r"
                                "Subject: Old notes\rDate: Thu, 5 Mar 2020 09:00:00 +0000\r"
                                "MIME-Version: 1.0\rContent-Type: text/plain\r\rhello\rthere\r";
    // The Received line says 09:00:05 and the Date field 09:00:00. The expected 1583398800 is the
    // latter, so a date taken from the relay's line would be five seconds off. The last case has
    // no Date field and expects 0.
    const std::vector<Case> cases = {
        { "CR lines behind a CRLF line",
            "Received: from relay.example.org by mx.example.org; Thu, 5 Mar 2020 09:00:05 "
            "+0000\r\n"
                + crLines + "\r\n",
            "li.ming@example.org", "Old notes", 1583398800 },
        { "CR lines behind an LF line", "Received: from relay.example.org\n" + crLines + "\n",
            "li.ming@example.org", "Old notes", 1583398800 },
        { "CR lines alone", crLines, "li.ming@example.org", "Old notes", 1583398800 },
        { "a lone CR inside a CRLF field",
            "From: a@example.org\r\nSubject: one\rtwo\r\nDate: Thu, 5 Mar 2020 09:00:00 "
            "+0000\r\n\r\n",
            "a@example.org", "one\rtwo", 1583398800 },
        { "a lone CR inside the last CRLF field",
            "From: a@example.org\r\nSubject: one\rtwo\r\n\r\n", "a@example.org", "one\rtwo", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageHeader header = MessageHeader::parse(c.block);
        ASSERT_TRUE(header.from);
        EXPECT_EQ(header.from->mailbox, c.from);
        EXPECT_EQ(header.subject, c.subject);
        EXPECT_EQ(header.date, c.date);
    }
}

TEST(MessageHeaderTest, DecodesSubjectsInAnyCharsetWithoutDroppingText)
{
    struct Case {
        // A std::string rather than a C string, so that the case with an embedded NUL keeps the
        // bytes after it.
        std::string raw;
        std::string subject;
    };
    // In the split-character case the first word decodes to E4 B8 and the second begins with AD;
    // only together are they 中. The literal written in two pieces avoids the trigraph that two
    // question marks and an equals sign would form. The last case is GB-encoded text with no
    // charset named, and its bytes are not valid UTF-8.
    const std::vector<Case> cases = {
        { "=?GB2312?B?1tDOxNb3zOI=?=", "中文主题" },
        { "=?utf-8?B?5Lit5paH?= =?utf-8?B?5Li76aKY?=", "中文主题" },
        // One character split over two words is joined before conversion.
        { "=?utf-8?B?5Lg=?= =?utf-8?B?reaWh+S4u+mimA==?=", "中文主题" },
        { "=?ISO-8859-1?Q?Caf=E9_au_lait?=", "Café au lait" },
        { "=?big5?B?pKSk5Q==?=", "中文" },
        { "=?iso-2022-jp?B?GyRCRnxLXDhsGyhC?=", "日本語" },
        // Each word of a stateful charset ends in its initial state: read one by one.
        { "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "テストテスト" },
        { "=?utf-7?Q?+ZeVnLIqe?= =?utf-7?Q?+ZeVnLIqe?=", "日本語日本語" },
        { "=?koi8-r?B?8NLJ18XU?=", "Привет" },
        { "plain =?utf-8?q?x?= text", "plain x text" },
        // Unknown charset: the bytes are kept, bad ones become U+FFFD.
        { "=?x-unknown?Q?ok=FF?=", "ok\xEF\xBF\xBD" },
        // Garbage stays as written.
        { "=?utf-8?X?abc?=", "=?utf-8?X?abc?=" },
        { "=?utf-8?B?", "=?utf-8?B?" },
        { "=?"
          "?=",
            "=?"
            "?=" },
        { "a=?=?=?b", "a=?=?=?b" },
        // Raw 8-bit text in UTF-8 or in a legacy charset.
        { "R\xC3\xA9sum\xC3\xA9", "Résumé" },
        { std::string("nul\0in", 6), "nul\xEF\xBF\xBDin" },
        { "=?utf-8?Q?bad_=C3(_utf?=", "bad \xEF\xBF\xBD( utf" },
        { "\xD6\xD0\xCE\xC4\xD6\xF7\xCC\xE2\xA3\xAC\xC7\xEB\xBB\xD8\xB8\xB4", "中文主题，请回复" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(MessageHeader::parse("Subject: " + c.raw + "\r\n").subject, c.subject);
    }
}

TEST(MessageHeaderTest, ReadsDatesInTheirCommonForms)
{
    struct Case {
        std::string raw;
        std::int64_t seconds;
    };
    // 23:30 UTC on 13 Dec 2026 is 1797204600. A zone of -0800 adds 28800 seconds and EST adds
    // 18000, while a missing zone counts as UTC and the year 26 as 2026. Unreadable dates give 0,
    // the same value as the true epoch in the first two cases, so callers cannot tell them apart
    // by the number.
    const std::vector<Case> cases = {
        { "Thu, 01 Jan 1970 00:00:00 +0000", 0 },
        { "1 Jan 1970 01:00:00 +0100", 0 },
        { "Sun, 13 Dec 2026 23:30:00 -0800 (PST)", 1797233400 },
        { "13 Dec 26 23:30 GMT", 1797204600 },
        { "Sun, 13 Dec 2026 23:30:00 EST", 1797222600 },
        { "Sun, 13 Dec 2026 23:30:00", 1797204600 },
        { "not a date", 0 },
        { "", 0 },
        { "32 Dec 2026 10:00:00 +0000", 0 },
        { "1 Foo 2026 10:00:00 +0000", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(MessageHeader::parse("Date: " + c.raw + "\r\n").date, c.seconds);
    }
}

TEST(MessageHeaderTest, HeaderWithoutBreaksOrFieldsGivesEmptyHeader)
{
    MessageHeader header = MessageHeader::parse("");
    EXPECT_EQ(header.subject, "");
    EXPECT_FALSE(header.from);
    // A line without a colon is dropped together with its continuation, and neither reaches
    // extraHeaders. The last field is read even though no line break ends it.
    header = MessageHeader::parse("no colon here\r\n continuation\r\nSubject: kept");
    EXPECT_EQ(header.subject, "kept");
    EXPECT_TRUE(header.extraHeaders.empty());
}

TEST(MessageHeaderTest, MegabyteLineOfEncodedWordGarbageStaysLinear)
{
    std::string garbage;
    // Repeating the piece yields an encoded-word opener every seven bytes but never the closing
    // pair. A decoder that searched to the end of the line from each opener would do quadratic
    // work on about 150,000 of them.
    while (garbage.size() < (1 << 20))
        garbage += "=?a?Q?x";
    MessageHeader header = MessageHeader::parse("Subject: " + garbage + "\r\n");
    // Only the text is compared; no time limit is asserted, so slower decoding would show just as
    // a longer run.
    EXPECT_EQ(header.subject, garbage);
}

TEST(MessageHeaderTest, PartialExtractedSubjectDropsReplyAndForwardPrefixes)
{
    struct Case {
        std::string subject;
        std::string extracted;
    };
    // Prefixes are stripped repeatedly, including one with a counter such as Re[2] and Chinese
    // ones with a full-width colon. "Regarding:" stays whole because its first two letters are not
    // followed by a colon or a counter. A subject made of nothing but a prefix and blanks becomes
    // empty.
    const std::vector<Case> cases = {
        { "Re: hello", "hello" },
        { "RE: Fwd: Re[2]: hello", "hello" },
        { "Fw:hello", "hello" },
        { "回复：转发: 会议", "会议" },
        { "Regarding: hello", "Regarding: hello" },
        { "hello", "hello" },
        { "  Re:  ", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        MessageHeader header;
        header.subject = c.subject;
        EXPECT_EQ(header.partialExtractedSubject(), c.extracted);
    }
}

}  // namespace
}  // namespace mail

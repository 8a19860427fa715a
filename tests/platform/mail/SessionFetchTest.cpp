// What the IMAP session builds from a server's answers: the list FETCH into messages (part
// tree numbered by IMAP section, names decoded, header parsed), renderings that agree with the
// parser's for the same message, and IDLE ending on news or on request.
#include "platform/mail/ImapSession.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/MessageParser.h"
#include "tests/platform/mail/ScriptedSessionTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mail {
namespace {

using mailtest::certPath;
using mailtest::literal;
using mailtest::ScriptedMailServer;
using mailtest::settingsFor;

// Each test writes the server's answers into a config, starts a ScriptedMailServer on it and
// points a real ImapSession at that server. Requests complete through callbacks, so a test parks
// the answer in an optional and lets waitFor run until it is filled. Checks then look at two
// sides: the value the session built, and server.received(), the text the session sent.
class SessionFetchTest : public mailtest::ScriptedSessionTest {
protected:
    // Runs one list fetch to its end and hands back the messages. It returns a value, so gtest's
    // ASSERT macros cannot be used here; a failure is recorded without stopping the test and an
    // empty list comes back. Callers therefore assert the size before indexing.
    static std::vector<ImapMessage> fetch(ImapSession& session)
    {
        std::optional<foundation::Result<std::vector<ImapMessage>>> result;
        session.fetchMessagesByNumber("INBOX", 1045, 1, 10,
            [&](foundation::Result<std::vector<ImapMessage>> r) { result = std::move(r); });
        EXPECT_TRUE(waitFor(result));
        if (!result || !result->ok()) {
            ADD_FAILURE() << (result ? result->error().message : "no answer");
            return {};
        }
        return result->value();
    }
};

// One part of the tree, reduced to the fields the test compares, so that a nested tree can be
// written as a flat table of expected rows.
struct PartRow {
    std::string partID;
    std::string mimeType;
    std::string filename;
    std::string contentID;
    Encoding encoding;
    std::uint64_t size;
    bool isAttachment;
    bool isInline;
};

// Walks the tree depth first and adds a part before its children, which gives the order 1, 1.1,
// 1.2, 2 and so on. The expected table must be written in that same order, as rows are compared by
// index.
void flatten(const Part& part, std::vector<PartRow>& rows)
{
    rows.push_back({ part.partID, part.mimeType, part.filename, part.contentID, part.encoding,
        part.size, part.isAttachment, part.isInlineAttachment });
    EXPECT_EQ(part.uniqueID, part.partID);
    for (const Part& child : part.children)
        flatten(child, rows);
}

// One scripted answer holds two messages: a nested multipart that exercises section numbers, names
// and sizes, and a single-part one whose root has no number.
TEST_F(SessionFetchTest, ListFetchBuildsTheSectionNumberedTreeAndTheHeader)
{
    // The sender name is UTF-8 and the subject GB2312, so each encoded word has to be decoded by
    // the charset it names itself.
    const std::string header = "From: =?UTF-8?B?5byg5LiJ?= <zhang@orbalt.test>\r\nTo: "
                               "alice@orbalt.test\r\nSubject: =?GB2312?B?xOO6ww==?=\r\n\r\n";
    const std::string structure
        = "((\"text\" \"plain\" (\"charset\" \"GB2312\") NIL NIL \"base64\" 100 2 NIL NIL NIL "
          "NIL)(\"text\" \"html\" (\"charset\" \"utf-8\") NIL NIL \"quoted-printable\" 300 8 NIL "
          "NIL NIL NIL) \"alternative\" (\"boundary\" \"b1\") NIL NIL NIL)";
    // Each child tests another rule. The PDF name is split in the middle of a character: the first
    // piece ends after %E6%8A and the second starts with %A5, so the pieces must be joined before
    // the bytes are decoded as UTF-8. The last part has its name only in the type's parameters, as
    // an encoded word, and has no disposition.
    const std::string mixed = "(" + structure
        + "(\"image\" \"png\" (\"name\" \"a.png\") \"<img1@orbalt.test>\" NIL \"base64\" 4000 "
          "NIL (\"inline\" (\"filename\" \"a.png\")) NIL NIL)"
          "(\"application\" \"pdf\" NIL NIL NIL \"base64\" 9000 NIL (\"attachment\" "
          "(\"filename*0*\" \"utf-8''%E6%8A\" \"filename*1*\" \"%A5%E5%91%8A.pdf\")) NIL NIL)"
          "(\"message\" \"rfc822\" NIL NIL NIL \"7bit\" 500 (NIL \"inner\" NIL NIL NIL NIL NIL "
          "NIL NIL NIL) (\"text\" \"plain\" (\"charset\" \"us-ascii\") NIL NIL \"7bit\" 20 1 NIL "
          "NIL NIL NIL) 10 NIL NIL NIL NIL)"
          "(\"application\" \"octet-stream\" (\"name\" \"=?UTF-8?B?5pWw5o2uLmJpbg==?=\") NIL NIL "
          "\"base64\" 60 NIL NIL NIL NIL)"
          " \"mixed\" (\"boundary\" \"b0\") NIL NIL NIL)";
    auto config = mailtest::serverConfig();
    // Message 2 is sent before message 1, so the order checked below can only come from the
    // session sorting the list. $Forwarded is a keyword rather than a system flag, and must still
    // end up in the same flag set.
    config.fetchResponse = "* 2 FETCH (UID 9 FLAGS (\\Flagged \\Deleted $Forwarded) RFC822.SIZE "
                           "99999 BODYSTRUCTURE "
        + mixed + " BODY[HEADER] " + literal(header)
        + ")\r\n* 1 FETCH (UID 4 FLAGS (\\Seen \\Answered \\Draft) RFC822.SIZE 2048 "
          "BODYSTRUCTURE (\"TEXT\" \"PLAIN\" (\"charset\" \"utf-8\") NIL NIL "
          "\"quoted-printable\" 120 4 NIL NIL NIL NIL) BODY[HEADER] "
        + literal("Subject: one\r\n\r\n") + ")\r\n";
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    const std::vector<ImapMessage> messages = fetch(session);
    ASSERT_EQ(messages.size(), 2u);

    // Sorted by sequence number.
    const ImapMessage& single = messages[0];
    EXPECT_EQ(single.sequenceNumber, 1u);
    EXPECT_EQ(single.uid, 4u);
    EXPECT_EQ(single.flags, MessageFlagSeen | MessageFlagAnswered | MessageFlagDraft);
    // Right after a fetch both flag fields hold the same set; nothing has been changed locally
    // yet.
    EXPECT_EQ(single.originalFlags, single.flags);
    EXPECT_EQ(single.size, 2048u);
    EXPECT_EQ(single.header.subject, "one");
    // A root part has an empty section number whether or not it is a multipart; numbering starts
    // with the root's children.
    EXPECT_EQ(single.mainPart.partID, "");
    // The server sent TEXT and PLAIN in capitals; the type is stored in lower case.
    EXPECT_EQ(single.mainPart.mimeType, "text/plain");
    EXPECT_EQ(single.mainPart.charset, "utf-8");
    EXPECT_EQ(single.mainPart.encoding, Encoding::QuotedPrintable);

    const ImapMessage& rich = messages[1];
    EXPECT_EQ(rich.uid, 9u);
    EXPECT_EQ(rich.flags, MessageFlagFlagged | MessageFlagDeleted | MessageFlagForwarded);
    // The scripted FETCH text holds no validity value, so the session has to fill it in from what
    // it learned about the folder.
    EXPECT_EQ(rich.uidValidity, 7u);
    EXPECT_EQ(rich.header.subject, "你好");
    ASSERT_TRUE(rich.header.from.has_value());
    EXPECT_EQ(rich.header.from->displayName, "张三");
    EXPECT_EQ(rich.header.from->mailbox, "zhang@orbalt.test");

    std::vector<PartRow> rows;
    flatten(rich.mainPart, rows);
    // Sizes of base64 parts are estimates of the decoded length: two bytes go for each full 78 (a
    // line of 76 plus its break), then each whole group of four gives three. So 4000 loses 51 * 2,
    // leaving 3898, or 974 groups, or 2922 bytes; 60 has no break and gives 45. Other encodings
    // keep the server's number, and multiparts have 0.
    const std::vector<PartRow> expected = {
        { "", "multipart/mixed", "", "", Encoding::SevenBit, 0, false, false },
        { "1", "multipart/alternative", "", "", Encoding::SevenBit, 0, false, false },
        { "1.1", "text/plain", "", "", Encoding::Base64, 72, false, false },
        { "1.2", "text/html", "", "", Encoding::QuotedPrintable, 300, false, false },
        { "2", "image/png", "a.png", "img1@orbalt.test", Encoding::Base64, 2922, false, true },
        { "3", "application/pdf", "报告.pdf", "", Encoding::Base64, 6576, true, false },
        { "4", "message/rfc822", "", "", Encoding::SevenBit, 500, false, false },
        { "4.1", "text/plain", "", "", Encoding::SevenBit, 20, false, false },
        { "5", "application/octet-stream", "数据.bin", "", Encoding::Base64, 45, false, false },
    };
    // Stops here on a mismatch, because the loop indexes both tables by the same i.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].partID);
        EXPECT_EQ(rows[i].partID, expected[i].partID);
        EXPECT_EQ(rows[i].mimeType, expected[i].mimeType);
        EXPECT_EQ(rows[i].filename, expected[i].filename);
        EXPECT_EQ(rows[i].contentID, expected[i].contentID);
        EXPECT_EQ(rows[i].encoding, expected[i].encoding);
        EXPECT_EQ(rows[i].size, expected[i].size);
        EXPECT_EQ(rows[i].isAttachment, expected[i].isAttachment);
        EXPECT_EQ(rows[i].isInline, expected[i].isInline);
    }
    // The structure says GB2312; charsets are stored in lower case as well.
    EXPECT_EQ(rich.mainPart.children[0].children[0].charset, "gb2312");
    // Section numbers start at 1 and children at 0, so children[3] is section 4, the embedded
    // message. Its own text is section 4.1.
    EXPECT_EQ(rich.mainPart.children[3].kind, PartKind::Message);
    EXPECT_EQ(rich.mainPart.children[1].encodedSize, 4000u);  // what progress counts against
}

// The same message is given twice, as a structure with separate sections for the session and as
// raw text for the parser. Both must render alike, although the session never downloads the
// attachment.
TEST_F(SessionFetchTest, RenderingsFetchOnlyTextPartsAndAgreeWithTheParser)
{
    const std::string header = "From: Bob <bob@orbalt.test>\r\nTo: alice@orbalt.test\r\n"
                               "Subject: =?UTF-8?B?5L2g5aW9?=\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\n";
    const std::string plain = "Hello =E4=BD=A0=E5=A5=BD, see the file.";
    const std::string html = foundation::Base64::encode(
        "<html><head><title>t</title></head><body><p>Hello <b>你好</b></p></body></html>");
    // Wrapped as mailers wrap it: the size on the wire counts the line breaks.
    const std::string oneLine = foundation::Base64::encode(std::string(3000, 'z'));
    // 3000 bytes become 4000 base64 characters, cut into 53 lines with 52 breaks between them:
    // 4104 on the wire. Taking off 104 for the breaks leads back to exactly 3000, the size the
    // parser gets by decoding.
    std::string attachment;
    for (std::size_t i = 0; i < oneLine.size(); i += 76)
        attachment += (i ? "\r\n" : "") + oneLine.substr(i, 76);
    // This text and the structure below describe the same tree. Change a part's type, charset,
    // encoding or name in both places, or the two renderings will be built from different
    // messages.
    const std::string raw = header
        + "--b0\r\nContent-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
          "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n"
          "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        + plain
        + "\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\n"
        + html
        + "\r\n--b1--\r\n\r\n--b0\r\nContent-Type: application/octet-stream; name=\"z.bin\"\r\n"
          "Content-Disposition: attachment; filename=\"z.bin\"\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\n"
        + attachment + "\r\n--b0--\r\n";
    const std::string structure = "(((\"text\" \"plain\" (\"charset\" \"utf-8\") NIL NIL "
                                  "\"quoted-printable\" "
        + std::to_string(plain.size())
        + " 1 NIL NIL NIL NIL)(\"text\" \"html\" (\"charset\" \"utf-8\") NIL NIL \"base64\" "
        + std::to_string(html.size())
        + " 1 NIL NIL NIL NIL) \"alternative\" (\"boundary\" \"b1\") NIL NIL NIL)"
          "(\"application\" \"octet-stream\" (\"name\" \"z.bin\") NIL NIL \"base64\" "
        + std::to_string(attachment.size())
        + " NIL (\"attachment\" (\"filename\" \"z.bin\")) NIL NIL) \"mixed\" (\"boundary\" "
          "\"b0\") NIL NIL NIL)";
    auto config = mailtest::serverConfig();
    config.fetchResponse = "* 1 FETCH (UID 1 FLAGS () RFC822.SIZE " + std::to_string(raw.size())
        + " BODYSTRUCTURE " + structure + " BODY[HEADER] " + literal(header) + ")\r\n";
    // Only the two text parts are scripted; the attachment has no section here, as no request for
    // it is expected.
    config.sections = { { "1.1", plain }, { "1.2", html } };
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    const std::vector<ImapMessage> messages = fetch(session);
    ASSERT_EQ(messages.size(), 1u);

    std::optional<foundation::Result<std::string>> htmlRendering;
    session.htmlBodyRendering("INBOX", messages[0],
        [&](foundation::Result<std::string> r) { htmlRendering = std::move(r); });
    ASSERT_TRUE(waitFor(htmlRendering));
    std::optional<foundation::Result<std::string>> textRendering;
    session.plainTextBodyRendering("INBOX", messages[0], true,
        [&](foundation::Result<std::string> r) { textRendering = std::move(r); });
    ASSERT_TRUE(waitFor(textRendering));
    ASSERT_TRUE(htmlRendering->ok()) << htmlRendering->error().message;
    ASSERT_TRUE(textRendering->ok()) << textRendering->error().message;

    auto parsed = MessageParser::parse(raw);
    ASSERT_TRUE(parsed.ok());
    // The parser's result is the reference, so the test does not have to repeat the markup of a
    // rendering. The flag passed to the plain text rendering must be the same on both sides.
    EXPECT_EQ(htmlRendering->value(), parsed.value().htmlBodyRendering());
    EXPECT_EQ(textRendering->value(), parsed.value().plainTextBodyRendering(true));
    // Equality alone would also hold if both sides had lost the text, so one decoded word is
    // looked for as well.
    EXPECT_NE(htmlRendering->value().find("你好"), std::string::npos);
    // The attachment (section 2) was never fetched.
    EXPECT_EQ(server.received().find("BODY.PEEK[2]"), std::string::npos);
    // Shows that sections are requested in this spelling, which gives the search for section 2
    // above its meaning.
    EXPECT_NE(server.received().find("BODY.PEEK[1.2]"), std::string::npos);
}

// A server that refuses a fetch without sending any message data: each request ends in an
// error (libetpan has already freed the list it made, so freeing it again would crash).
TEST_F(SessionFetchTest, RefusedFetchesEndInAnError)
{
    struct Case {
        const char* name;
        std::function<void(ImapSession&, std::optional<std::string>&)> request;
    };
    // Makes a callback that fits any result type and reduces it to a string: "ok" or the error's
    // message. The three requests deliver different types, and this lets one loop check them all.
    auto message = [](std::optional<std::string>& out) {
        return
            [&out](auto result) { out = result.ok() ? std::string("ok") : result.error().message; };
    };
    const std::vector<Case> cases = {
        { "list fetch",
            [&](ImapSession& s, std::optional<std::string>& out) {
                s.fetchMessagesByNumber("INBOX", 1045, 1, 10, message(out));
            } },
        { "message by UID",
            [&](ImapSession& s, std::optional<std::string>& out) {
                s.fetchMessageByUid("INBOX", 3, false, message(out));
            } },
        { "attachment",
            [&](ImapSession& s, std::optional<std::string>& out) {
                s.fetchMessageAttachment("INBOX", 3, "2", Encoding::Base64, nullptr, message(out));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = mailtest::serverConfig();
        // No fetchResponse is set, so the tagged NO is the whole answer to a FETCH.
        config.fetchStatus = "NO [SERVERBUG] message gone";
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        std::optional<std::string> outcome;
        c.request(session, outcome);
        ASSERT_TRUE(waitFor(outcome));
        EXPECT_NE(*outcome, "ok");
        // Proves that the request got as far as FETCH; an error from logging in or selecting would
        // otherwise pass for the refusal meant here.
        EXPECT_NE(server.received().find("FETCH"), std::string::npos);
    }
}

// Runs the idle twice, each time with its own server: once the server reports a change, once the
// caller cancels. Both must end through the same callback and leave the session usable.
TEST_F(SessionFetchTest, IdleEndsOnServerNewsAndOnRequest)
{
    for (const bool news : { true, false }) {
        SCOPED_TRACE(news ? "news" : "cancel");
        auto config = mailtest::serverConfig();
        if (news)
            config.idleEvent = "* 4 EXISTS\r\n";
        ScriptedMailServer server(config);
        ImapSession session(settingsFor(server));
        std::optional<bool> ended;
        session.idle("INBOX", 3, [&] { ended = true; });
        // Waits until the IDLE command has reached the server, so that the cancel meets a running
        // idle and not one still connecting.
        if (!news) {
            ASSERT_TRUE(foundation::RunLoop::main().runUntil(
                [&] { return server.received().find(" IDLE\r\n") != std::string::npos; }, 20));
            // The result is ignored because running out of time is the expected outcome: the loop
            // turns for a moment so that an idle ending by itself would show up.
            foundation::RunLoop::main().runUntil([&] { return ended.has_value(); }, 0.2);
            EXPECT_FALSE(ended.has_value());
            session.cancelIdle();
        }
        ASSERT_TRUE(waitFor(ended));
        // IMAP ends an idle with a DONE line from the client, so it must be sent after server news
        // as well as after a cancel. Without it the server would not take the folderInfo command
        // that follows.
        EXPECT_NE(server.received().find("DONE\r\n"), std::string::npos);

        // The session goes on working after the idle.
        std::optional<foundation::Result<ImapFolderInfo>> info;
        session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo> r) { info = r; });
        ASSERT_TRUE(waitFor(info));
        EXPECT_TRUE(info->ok());
    }
}

}  // namespace
}  // namespace mail

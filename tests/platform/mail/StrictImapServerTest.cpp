// The scripted IMAP server as a strict server: what it refuses (a blank after the command, an
// argument the command does not take), and the IMAP session's commands against it, first
// contact included, over TLS and after STARTTLS.
#include "platform/mail/ImapSession.h"

#include "platform/foundation/RunLoop.h"
#include "tests/platform/mail/ScriptedSessionTest.h"
#include "tests/support/RawMailClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace mail {
namespace {

using mailtest::ScriptedMailServer;

// Establishes that the scripted server really is strict, then uses that strictness to judge the
// IMAP session. The grammar check is first tried alone on single lines, then a raw client sees the
// server refuse a line over TLS, and last a real session lists folders and idles against such a
// server. The last test leans on the first two: its empty list of refused lines means something
// only because a faulty line is known to end up there.
TEST(StrictImapServerTest, RefusesBlanksAndArgumentsTheGrammarHasNot)
{
    struct Case {
        std::string line;
        bool refused;
    };
    const std::vector<Case> cases = {
        { "1 CAPABILITY", false },
        { "1 CAPABILITY ", true },
        { "1 capability extra", true },
        { "2 NOOP", false },
        { "2 NOOP now", true },
        { "3 LOGIN alice@orbalt.test secret-pw", false },
        { "3 LOGIN alice@orbalt.test", true },
        { "3 LOGIN alice@orbalt.test secret-pw more", true },
        { "3 LOGIN {17} {9}", false },
        { "4 SELECT  INBOX", true },
        { "4 SELECT \"Sent Messages\"", false },
        { "4 SELECT \"a \\\" b\"", false },
        { "5 UID FETCH 3 (UID FLAGS BODY.PEEK[HEADER.FIELDS (DATE FROM)]<0.100>)", false },
        { "5 UID FETCH 3 ( UID)", true },
        { "5 UID FETCH 3 (UID )", true },
        { "5 UID FETCH 3 (UID", true },
        { "6 UID STORE 3 +FLAGS.SILENT (\\Deleted)", false },
        { "6 UID STORE 3 +FLAGS.SILENT", true },
        { "7 APPEND Drafts (\\Draft) {120}", false },
        { "8 UID SEARCH DELETED UID 3", false },
        { "9 IDLE ", true },
        { "CAPABILITY", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // An empty text means the line is accepted, so a non-empty one has to coincide with
        // refused.
        EXPECT_EQ(!mailtest::imapCommandFault(c.line).empty(), c.refused);
    }
    // The loop checks only whether there is a fault; these two pin the wording.
    EXPECT_EQ(mailtest::imapCommandFault("1 CAPABILITY "), "a blank with no argument after it");
    EXPECT_EQ(mailtest::imapCommandFault("1 NOOP now"), "Unexpected extra arguments to NOOP");
}

TEST(StrictImapServerTest, AnswersBadOnTheWireAndRecordsTheLine)
{
    ScriptedMailServer server(mailtest::serverConfig());
    testsupport::RawMailClient client(mailtest::certPath("ca.pem"));
    ASSERT_TRUE(client.connectTls(server.port()));
    ASSERT_TRUE(client.readLine());  // the greeting
    // Apart from the tag, a1 and a2 differ only in the trailing blank, so the BAD can be put down
    // to it. That a2 is answered also shows that the connection survives a refusal.
    auto refused = client.imapCommand("a1", "CAPABILITY ");
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->back().starts_with("a1 BAD ")) << refused->back();
    auto taken = client.imapCommand("a2", "CAPABILITY");
    ASSERT_TRUE(taken);
    // With a single line, front and back would be the same one, so the count is settled first.
    ASSERT_EQ(taken->size(), 2u);
    EXPECT_TRUE(taken->front().starts_with("* CAPABILITY IMAP4rev1 IDLE"));
    EXPECT_EQ(taken->back(), "a2 OK done");
    EXPECT_EQ(server.refused(), std::vector<std::string> { "a1 CAPABILITY " });
}

using StrictImapSessionTest = mailtest::ScriptedSessionTest;

// First contact with a strict server: CAPABILITY (before and after STARTTLS, after login), the
// login, then IDLE, which the session uses only when the server named it.
TEST_F(StrictImapSessionTest, EveryCommandOfTheSessionIsTaken)
{
    // Server and session are new in each pass, so the transcript and the count of questions below
    // belong to one mode.
    for (const bool startTls : { false, true }) {
        SCOPED_TRACE(startTls ? "STARTTLS" : "TLS");
        auto config = mailtest::serverConfig();
        config.tlsFromStart = !startTls;
        config.idleEvent = "* 4 EXISTS\r\n";
        ScriptedMailServer server(config);
        SessionSettings settings = mailtest::settingsFor(server);
        settings.kind = startTls ? ConnectionKind::StartTls : ConnectionKind::Tls;
        ImapSession session(settings);

        std::optional<foundation::Result<std::vector<ImapFolder>>> folders;
        session.fetchAllFolders(
            [&](foundation::Result<std::vector<ImapFolder>> r) { folders = r; });
        // Idling starts only after the listing has reported, and the result may be dereferenced
        // only once it is there.
        ASSERT_TRUE(waitFor(folders));
        EXPECT_TRUE(folders->ok()) << folders->error().description();
        std::optional<bool> ended;
        session.idle("INBOX", 3, [&] { ended = true; });
        ASSERT_TRUE(waitFor(ended));

        EXPECT_EQ(server.refused(), std::vector<std::string> {});
        EXPECT_TRUE(server.tlsEstablished());
        // Without this, a session that never idled would pass with nothing refused. The line end
        // right after the word also rules out a trailing blank.
        EXPECT_NE(server.received().find(" IDLE\r\n"), std::string::npos);
        // Each CAPABILITY line is exactly "tag CAPABILITY".
        std::istringstream lines(server.received());
        std::size_t asked = 0;
        // getline cuts at the newline and leaves the carriage return, hence the "\r" expected
        // below. For "a1 CAPABILITY\r" the part from the first blank on is " CAPABILITY\r"; a
        // trailing blank would give " CAPABILITY \r" and fail.
        for (std::string line; std::getline(lines, line);) {
            if (line.find("CAPABILITY") == std::string::npos)
                continue;
            ++asked;
            EXPECT_EQ(line.substr(line.find(' ')), " CAPABILITY\r");
        }
        // The counts are exact, so a question added to or dropped from the session's opening shows
        // here. STARTTLS needs more of them because IMAP has a client discard the capabilities it
        // learned before TLS.
        EXPECT_EQ(asked, startTls ? 3u : 1u);
    }
}

}  // namespace
}  // namespace mail

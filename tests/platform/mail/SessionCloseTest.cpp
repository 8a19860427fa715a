// Closing sessions gently: cancelReads() ends reads at once (queued, running and later ones,
// without their completions) and lets writes finish with theirs, a running read cut short
// without spoiling the connection for the write behind it; a server's special-use folders come
// from LIST, or from XLIST where only that gives them.
#include "platform/mail/ImapSession.h"
#include "platform/mail/SmtpSession.h"

#include "platform/foundation/RunLoop.h"
#include "tests/platform/mail/ScriptedSessionTest.h"
#include "tests/support/DovecotServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace mail {
namespace {

using mailtest::ScriptedMailServer;
using mailtest::serverConfig;
using mailtest::settingsFor;
using testsupport::DovecotServer;

// Jobs are queued on one session, reads and writes mixed, and cancelReads() is called with no
// pause or once the server has seen a given command. A test then waits on the main run loop for
// the completion of a write and counts the read completions that should not have run. Time-outs
// follow the virtual clock, which moves only through clock_, while the limits given to runUntil()
// and waitFor() are real seconds. Later fixtures reuse this pattern for folder listings and for a
// real Dovecot server.
class SessionCloseTest : public mailtest::ScriptedSessionTest { };

TEST_F(SessionCloseTest, ARunningReadIsCutShortAndTheWriteBehindItRunsOnAFreshLink)
{
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    // The append can still succeed on this server, because APPEND names its mailbox itself and
    // needs no SELECT.
    config.silentFrom = "SELECT";  // the read never gets an answer
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    int reads = 0;
    std::optional<foundation::Result<std::uint32_t>> appended;
    session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo>) { ++reads; });
    session.appendMessage("Drafts", "Subject: kept\r\n\r\nbody\r\n", MessageFlagDraft,
        [&](foundation::Result<std::uint32_t> r) { appended = r; });
    // Waiting for SELECT to arrive makes sure that cancelReads() meets a read already running;
    // without it the read might still be queued, a case the next test covers.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return server.received().find("SELECT") != std::string::npos; }, 20));
    // Only the append counts here; the read blocked in front of it does not.
    EXPECT_EQ(session.pendingWrites(), 1);

    session.cancelReads();
    // This read comes after the cancel and shares the counter with the first one, so a single
    // check covers both.
    session.folderInfo("INBOX", [&](foundation::Result<ImapFolderInfo>) { ++reads; });
    // No time passes on the clock: the read was cut, not timed out.
    ASSERT_TRUE(waitFor(appended, 20));
    ASSERT_TRUE(appended->ok()) << appended->error().message;
    EXPECT_EQ(reads, 0);
    // One connection was left stuck in SELECT, and a second one carried the APPEND. An unanswered
    // command leaves the first link unusable, since a late reply could be taken for the answer to
    // the next command.
    EXPECT_EQ(server.connections(), 2);
    EXPECT_NE(server.received().find("APPEND Drafts (\\Draft)"), std::string::npos);
    // The thread lets go of the job just after it queued the completion.
    EXPECT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return session.pendingWrites() == 0; }, 5));
}

// Reads and writes alternate on both sides of cancelReads(), so the recorded order shows that the
// reads dropped out and that the writes kept their sequence.
TEST_F(SessionCloseTest, QueuedReadsGoAndQueuedWritesStay)
{
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    // With this answer a read that did run could complete and put its name in the list, where the
    // final comparison would catch it.
    config.fetchResponse = "* 1 FETCH (UID 1 FLAGS (\\Seen))\r\n";
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    std::vector<std::string> order;
    // The name is captured by value because the completion runs after this lambda has returned;
    // the pointer stays valid since it points to a string literal.
    auto read = [&](const char* name) {
        session.fetchMessagesByNumber("INBOX", RequestFlags, 1, 1,
            [&order, name](
                foundation::Result<std::vector<ImapMessage>>) { order.push_back(name); });
    };
    auto write = [&](const char* name) {
        session.storeFlags("INBOX", 1, StoreFlagsKind::Add, MessageFlagFlagged,
            [&order, name](foundation::Result<void> r) {
                // A failed write is recorded as, say, "write 2 failed", so the one comparison at
                // the end checks success as well as order.
                order.push_back(std::string(name) + (r.ok() ? "" : " failed"));
            });
    };
    read("read 1");
    write("write 1");
    read("read 2");
    write("write 2");
    // Nothing is awaited first, so read 1 may be queued or already running; the expected result is
    // the same.
    session.cancelReads();
    read("read 3");
    write("write 3");
    std::optional<bool> last;
    session.copyMessage("INBOX", 1, "Trash", [&](foundation::Result<void> r) { last = r.ok(); });
    ASSERT_TRUE(waitFor(last, 20));
    EXPECT_TRUE(*last);
    // The last write's completion is the barrier: every completion before it has run.
    EXPECT_EQ(order, (std::vector<std::string> { "write 1", "write 2", "write 3" }));
}

// The clock is stopped on both sides of the limit: nothing may have completed at 29.5 seconds, and
// the error must be there at 30.1.
TEST_F(SessionCloseTest, AWriteTheServerNeverAnswersEndsAtItsCommandTimeOut)
{
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    config.silentFrom = "APPEND";
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    std::optional<foundation::Result<std::uint32_t>> appended;
    session.appendMessage("Drafts", "Subject: lost\r\n\r\nbody\r\n", MessageFlagDraft,
        [&](foundation::Result<std::uint32_t> r) { appended = r; });
    // The whole command, literal and its line end, is in: the client has nothing left to do
    // but wait, and its time-out counts from no later than now.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] { return server.received().find("body\r\n\r\n") != std::string::npos; }, 20));
    session.cancelReads();
    // A write is not cut short: it waits for the server as long as its time-out allows.
    clock_->runFor(29.5);
    // The 0.3 real seconds give the session's thread a chance to deliver a completion that comes
    // too early. Running out is the expected outcome, so the return value is not used.
    foundation::RunLoop::main().runUntil([&] { return appended.has_value(); }, 0.3);
    EXPECT_FALSE(appended.has_value());
    // 29.5 + 0.6 = 30.1 seconds have now passed on the clock, just over the thirty-second
    // time-out.
    clock_->runFor(0.6);
    ASSERT_TRUE(waitFor(appended, 20));
    ASSERT_FALSE(appended->ok());
    // The same code that a read on a silent server gets when it times out.
    EXPECT_EQ(appended->error().code, 1);
    // The thread lets go of the job just after it queued the completion.
    EXPECT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return session.pendingWrites() == 0; }, 5));
}

TEST_F(SessionCloseTest, ASendFinishesAfterCancelReads)
{
    ScriptedMailServer server(serverConfig(ScriptedMailServer::Protocol::Smtp));
    auto settings = settingsFor(server);
    settings.port = server.port();
    SmtpSession session(settings);
    std::optional<foundation::Result<void>> sent;
    int checks = 0;
    session.sendMessage(
        "From: alice@orbalt.test\r\nTo: bob@orbalt.test\r\nSubject: s\r\n\r\nhi\r\n", {},
        [&](foundation::Result<void> r) { sent = r; });
    // For an SMTP session the send counts as a write and goes on, while the account check queued
    // next counts as a read and is dropped.
    session.cancelReads();
    session.checkAccount([&](foundation::Result<void>) { ++checks; });
    ASSERT_TRUE(waitFor(sent, 20));
    ASSERT_TRUE(sent->ok()) << sent->error().message;
    EXPECT_NE(server.lastData().find("Subject: s"), std::string::npos);
    EXPECT_EQ(checks, 0);
}

// Special-use folders -------------------------------------------------------------------------

struct ListCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Added to the capabilities the server offers; a value that is not empty starts with a space
    // to set it apart.
    std::string capabilities;
    const char* command;  // what the session should send
};

// Passing TestWithParam as the base gives the tests GetParam() together with the virtual clock.
class SessionSpecialUseTest
    : public mailtest::ScriptedSessionTestBase<testing::TestWithParam<ListCase>> { };

TEST_P(SessionSpecialUseTest, FlagsComeFromTheListingThatGivesThem)
{
    const ListCase& c = GetParam();
    auto config = serverConfig(ScriptedMailServer::Protocol::Imap);
    config.extraCapabilities = c.capabilities;
    // LIST as an old server answers it, without attributes; XLIST with them and the inbox under
    // a name of the user's language.
    config.untagged["LIST"] = "* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
                              "* LIST (\\HasNoChildren) \"/\" \"Entw&APw-rfe\"\r\n"
                              "* LIST (\\HasNoChildren) \"/\" \"Gesendet\"\r\n";
    config.untagged["XLIST"] = "* XLIST (\\HasNoChildren \\Inbox) \"/\" \"Posteingang\"\r\n"
                               "* XLIST (\\HasNoChildren \\Drafts) \"/\" \"Entw&APw-rfe\"\r\n"
                               "* XLIST (\\HasNoChildren \\Sent) \"/\" \"Gesendet\"\r\n";
    // Where LIST is the expected command, its answer carries the attributes. In the XLIST case it
    // stays bare, so a session that relied on LIST would find no flags.
    if (std::string(c.command) == "LIST") {
        config.untagged["LIST"] = "* LIST (\\HasNoChildren) \"/\" \"INBOX\"\r\n"
                                  "* LIST (\\HasNoChildren \\Drafts) \"/\" \"Entw&APw-rfe\"\r\n"
                                  "* LIST (\\HasNoChildren \\Sent) \"/\" \"Gesendet\"\r\n";
    }
    ScriptedMailServer server(config);
    ImapSession session(settingsFor(server));
    std::optional<foundation::Result<std::vector<ImapFolder>>> folders;
    session.fetchAllFolders([&](foundation::Result<std::vector<ImapFolder>> r) { folders = r; });
    ASSERT_TRUE(waitFor(folders, 20));
    ASSERT_TRUE(folders->ok()) << folders->error().message;
    std::vector<std::pair<std::string, int>> got;
    // Other flags are masked out, so the comparison does not depend on what else a listing sets.
    for (const ImapFolder& f : folders->value())
        got.emplace_back(f.path, f.flags & (FolderFlagDrafts | FolderFlagSentMail));
    // The same result is expected in all three cases: the inbox is called INBOX even where XLIST
    // names it "Posteingang", and paths keep the server's encoded form, "Entw&APw-rfe".
    EXPECT_EQ(got,
        (std::vector<std::pair<std::string, int>> { { "INBOX", 0 },
            { "Entw&APw-rfe", FolderFlagDrafts }, { "Gesendet", FolderFlagSentMail } }));
    const std::string sent = server.received();
    // The leading space keeps "LIST" from matching inside "XLIST".
    EXPECT_NE(sent.find(std::string(" ") + c.command + " \"\" \"*\""), std::string::npos) << sent;
}

// With both XLIST and SPECIAL-USE offered, LIST is preferred; XLIST is used only when it is
// offered alone.
INSTANTIATE_TEST_SUITE_P(, SessionSpecialUseTest,
    testing::Values(ListCase { "OnlyXlistGivesThem", " XLIST", "XLIST" },
        ListCase { "SpecialUseListGivesThem", " XLIST SPECIAL-USE", "LIST" },
        ListCase { "PlainListWithAttributes", "", "LIST" }),
    [](const auto& info) { return std::string(info.param.name); });

// Against Dovecot --------------------------------------------------------------------------------

class SessionCloseDovecotTest : public mailtest::ScriptedSessionTest {
protected:
    void SetUp() override
    {
        // The base puts in the virtual clock, and its inherited TearDown() takes it out again.
        mailtest::ScriptedSessionTest::SetUp();
        dovecot_ = DovecotServer::shared();
        ASSERT_NE(dovecot_, nullptr) << DovecotServer::sharedFailure();
        ASSERT_TRUE(dovecot_->start()) << dovecot_->failure();
    }
    SessionSettings settingsOf(const std::string& user) const
    {
        SessionSettings settings;
        settings.host = "127.0.0.1";
        settings.port = dovecot_->imapsPort();
        settings.username = DovecotServer::address(user);
        settings.password = dovecot_->password(user);
        settings.caFile = dovecot_->caFile();
        return settings;
    }
    // Set in SetUp() from the shared server; the fixture does not delete it.
    DovecotServer* dovecot_ = nullptr;
};

TEST_F(SessionCloseDovecotTest, WritesQueuedBeforeCancelReadsReachTheServer)
{
    // Gives each run within one process a folder of its own, starting with "Close-1", so repeated
    // runs do not count each other's messages.
    static std::atomic<int> counter { 0 };
    const std::string folder = "Close-" + std::to_string(++counter);
    ASSERT_TRUE(dovecot_->createFolder("alice", folder));
    ASSERT_TRUE(dovecot_->saveMessage("alice", folder, "Subject: old\r\n\r\nold\r\n"));
    const std::uint32_t first = dovecot_->uids("alice", folder).value().front();
    ImapSession session(settingsOf("alice"));
    int reads = 0;
    int writes = 0;
    for (int i = 1; i <= 3; ++i) {
        session.fetchMessagesByNumber(
            folder, 1045, 1, 1, [&](foundation::Result<std::vector<ImapMessage>>) { ++reads; });
        session.appendMessage(folder, "Subject: draft " + std::to_string(i) + "\r\n\r\nbody\r\n",
            MessageFlagDraft, [&](foundation::Result<std::uint32_t> r) {
                EXPECT_TRUE(r.ok()) << r.error().message;
                ++writes;
            });
    }
    std::optional<bool> flagged;
    // Queued behind the three appends, so its completion also shows that theirs have run.
    session.storeFlags(folder, first, StoreFlagsKind::Add, MessageFlagFlagged,
        [&](foundation::Result<void> r) { flagged = r.ok(); });
    session.cancelReads();
    ASSERT_TRUE(waitFor(flagged, 30));
    EXPECT_TRUE(*flagged);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(reads, 0);
    // The old message and three drafts make four.
    EXPECT_EQ(dovecot_->uids("alice", folder).value().size(), 4u);
    // If the flags cannot be read, the empty list makes the check below fail.
    auto flags = dovecot_->flags("alice", folder, first).value_or(std::vector<std::string> {});
    EXPECT_NE(std::find(flags.begin(), flags.end(), "\\Flagged"), flags.end());
    (void)dovecot_->deleteFolder("alice", folder);
}

TEST_F(SessionCloseDovecotTest, ListGivesTheSpecialUseAttributes)
{
    // Folders left by a run that stopped early are deleted first, as creating them again could
    // fail. The result is ignored because there may be nothing to delete.
    for (const char* folder : { "Brouillons", "Envoyes", "Corbeille", "Drafts" }) {
        (void)dovecot_->deleteFolder("dave", folder);
        ASSERT_TRUE(dovecot_->createFolder("dave", folder));
    }
    ImapSession session(settingsOf("dave"));
    std::optional<foundation::Result<std::vector<ImapFolder>>> folders;
    session.fetchAllFolders([&](foundation::Result<std::vector<ImapFolder>> r) { folders = r; });
    ASSERT_TRUE(waitFor(folders, 30));
    ASSERT_TRUE(folders->ok()) << folders->error().message;
    auto flagsOf = [&](const std::string& path) {
        for (const ImapFolder& f : folders->value())
            if (f.path == path)
                return f.flags & (FolderFlagDrafts | FolderFlagSentMail | FolderFlagTrash);
        // Sets a folder missing from the listing apart from one listed without these flags, which
        // gives 0.
        return -1;
    };
    EXPECT_EQ(flagsOf("Brouillons"), FolderFlagDrafts);
    EXPECT_EQ(flagsOf("Envoyes"), FolderFlagSentMail);
    EXPECT_EQ(flagsOf("Corbeille"), FolderFlagTrash);
    // The name alone earns no flag: this folder has no special-use attribute on the server.
    EXPECT_EQ(flagsOf("Drafts"), 0);
    for (const char* folder : { "Brouillons", "Envoyes", "Corbeille", "Drafts" })
        (void)dovecot_->deleteFolder("dave", folder);
}

}  // namespace
}  // namespace mail

// The engine's restoring rules against a scripted IMAP server on loopback (verified TLS with
// the test CA): a store or an append the link loses is reported, put back and never repeated.
#include "app/UI/Mail_Nav/engine/JTMailLayerClients.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"

#include "tests/app/UI/Mail_Nav/engine/MailEngineTestSupport.h"
#include "tests/platform/mail/ScriptedMailServer.h"

#include <mutex>

namespace mailtest {
namespace {

std::string certPath(const char* name)
{
    return std::string(MAIL_ENGINE_TEST_CERTS) + "/" + name;
}

// Runs the engine over the real mail-layer clients instead of scripted ones, so each test talks to
// server_ through a socket. A test calls startServer() before it touches server_ or store_, as
// both are empty until then.
class JTMailCore2ManagerPeerTest : public MailEngineTest {
protected:
    JTMailClientFactory clients() override { return mailLayerClientFactory(); }

    // Starts the scripted server with `cutOnCommand` and signs alice in through it.
    void startServer(const std::string& cutOnCommand, ScriptedMailServer::Config config = {})
    {
        config.certFile = certPath("server.pem");
        config.keyFile = certPath("server.key");
        config.cutOnCommand = cutOnCommand;
        // The new server is built before the assignment destroys the old one. On a second call in
        // one test the settings below are therefore filled from the new server's port.
        server_ = std::make_unique<ScriptedMailServer>(config);
        auto& settings = MailServiceSettings::current();
        settings.imapHost
            = MailHostOverride { "127.0.0.1", server_->port(), mail::ConnectionKind::Tls };
        settings.caFile = certPath("ca.pem");
        // The account keeps its own host names. The override above is what leads its IMAP traffic
        // to loopback.
        auto account = JTMailAccount::create(kAlice, "secret-pw", "imap.orbalt.test", std::nullopt,
            "smtp.orbalt.test", std::nullopt);
        ASSERT_TRUE(engine_->loginAccount(*account));
        ASSERT_TRUE(waitFor([&] { return !posted_.empty(); }));
        ASSERT_EQ(names(), std::vector<std::string> { mailntf::kLoadAccountSuccess });
        // Drops the sign-in notice, so names() in a test lists only what came after the sign-in.
        posted_.clear();
        // Fetched again at each sign-in, because a test that starts a second server signs in a
        // second time. The pointer is borrowed and never deleted here.
        store_ = engine_->databaseForTesting(kAlice);
        ASSERT_TRUE(store_);
    }
    void TearDown() override
    {
        // The base teardown runs while the server is still up. The settings are global, so they
        // are reset last, or the next test would inherit the loopback host and the test CA.
        MailEngineTest::TearDown();
        server_.reset();
        MailServiceSettings::current() = MailServiceSettings {};
    }
    bool waitFor(const std::function<bool()>& done)
    {
        // The result is taken before settle(), so a condition that turns true only while settling
        // still counts as a failure. Settling afterwards lets a test see notices that follow the
        // one it waited for.
        bool ok = foundation::RunLoop::main().runUntil(done, 30);
        settle();
        return ok;
    }

    std::unique_ptr<ScriptedMailServer> server_;
    JTMailCore2Database* store_ = nullptr;
};

// A STORE the link loses was not refused: the change stays on the message and in the cache, no
// failure is told, and it is sent again at the account's next connection.
TEST_F(JTMailCore2ManagerPeerTest, LostStoreIsKeptAndSentAtTheNextConnection)
{
    startServer("UID STORE");
    auto message = std::make_shared<mail::ImapMessage>(testMessage(3));
    // Starts with a flag of its own, so the checks can tell adding Seen from overwriting the
    // flags.
    message->flags = mail::MessageFlagAnswered;
    store_->insertMessages("INBOX", { *message });
    engine_->storeMessageFlags(kAlice, "INBOX", message, 0, mail::MessageFlagSeen);
    // Checked before the run loop turns: the message already carries the new flag when the call
    // returns.
    EXPECT_EQ(message->flags, mail::MessageFlagAnswered | mail::MessageFlagSeen);
    // Waits for the kept change rather than for a notice, since the lost STORE is told as a
    // success and not as a failure.
    ASSERT_TRUE(waitFor([&] { return store_->flagChanges().size() == 1u; }));
    EXPECT_EQ(names(), std::vector<std::string> { mailntf::kStoreFlagsSuccess });
    EXPECT_EQ(message->flags, mail::MessageFlagAnswered | mail::MessageFlagSeen);
    EXPECT_EQ(store_->localMessage("INBOX", 3)->flags, message->flags);
    const auto kept = store_->flagChanges();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].folder, "INBOX");
    EXPECT_EQ(kept[0].uid, 3u);
    // Only the added flag is kept, not the whole set: Answered is missing here although the
    // message has it.
    EXPECT_EQ(kept[0].flags, mail::MessageFlagSeen);

    // The account's next connection, to a server that answers.
    posted_.clear();
    startServer("");
    ASSERT_TRUE(waitFor([&] { return store_->flagChanges().empty(); }));
    const std::string sent = server_->received();
    // The resend adds the flag with +FLAGS, so flags already on the server's copy are left as they
    // are.
    EXPECT_NE(sent.find("UID STORE 3 +FLAGS"), std::string::npos) << sent;
    EXPECT_EQ(
        store_->localMessage("INBOX", 3)->flags, mail::MessageFlagAnswered | mail::MessageFlagSeen);
    EXPECT_EQ(last(mailntf::kStoreFlagsFail), nullptr);
}

// Replacing a draft must not touch the old one until the new one is stored. The link is cut at
// APPEND, so the removal of message 4 must never begin.
TEST_F(JTMailCore2ManagerPeerTest, LostAppendKeepsTheOldDraft)
{
    startServer("APPEND");
    store_->insertMessages("Drafts", { testMessage(4) });
    std::optional<foundation::Result<std::uint32_t>> result;
    engine_->replaceDraft(kAlice, "Drafts", "Subject: new\r\n\r\nnew draft\r\n", testMessage(4),
        [&](foundation::Result<std::uint32_t> r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().code, 1);
    // Reported as an append that failed; nothing was deleted, the new draft stays kept.
    ASSERT_TRUE(waitFor([&] { return names().size() == 3u; }));
    EXPECT_EQ(names(),
        (std::vector<std::string> { mailntf::kKeptMessagesChanged, mailntf::kAddMessageFail,
            mailntf::kKeptMessagesChanged }));
    EXPECT_EQ(last(mailntf::kAddMessageFail)->userInfo[mailntf::kFolderKey].string(), "Drafts");
    ASSERT_EQ(engine_->keptMessages(kAlice).size(), 1u);
    EXPECT_EQ(engine_->keptMessages(kAlice)[0].data, "Subject: new\r\n\r\nnew draft\r\n");
    EXPECT_TRUE(store_->localMessage("Drafts", 4));
    const std::string sent = server_->received();
    // Neither command reached the server, so the old draft was not marked or removed there. The
    // check above covers its cached copy.
    EXPECT_EQ(sent.find("STORE"), std::string::npos);
    EXPECT_EQ(sent.find("EXPUNGE"), std::string::npos);
}

TEST_F(JTMailCore2ManagerPeerTest, FetchCutByTheLinkIsAnnouncedOnceWithEachMessageCachedOnce)
{
    ScriptedMailServer::Config config;
    for (int i = 1; i <= 10; ++i)
        config.fetchResponse += "* " + std::to_string(i) + " FETCH (UID " + std::to_string(100 + i)
            + " FLAGS (\\Seen) RFC822.SIZE " + std::to_string(1000 + i) + ")\r\n";
    config.cutFetchAfterBytes = config.fetchResponse.size() / 2;
    startServer("", config);
    engine_->loadMessage(kAlice, "INBOX", 0, 10);
    ASSERT_TRUE(waitFor([&] { return !posted_.empty(); }));
    // Gives a second announcement the time to show up before the list is compared.
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kFetchMessageSuccess });
    EXPECT_EQ(
        unboxedList<mail::ImapMessage>(posted_[0].userInfo[mailntf::kUserInfoKey]).size(), 10u);
    // The first connection was cut, the second finished the fetch.
    EXPECT_EQ(server_->connections(), 2);
    // Counts the table's rows directly, so a message stored twice by the retry would show as more
    // than 10.
    EXPECT_EQ(storagetest::rawColumn(store_->databasePath(), "SELECT count(*) FROM mail_1"),
        std::vector<std::string> { "10" });
    auto cached = store_->localMessages("INBOX", 1000, 100);
    ASSERT_EQ(cached.size(), 10u);
    EXPECT_EQ(cached.front().uid, 110u);
    EXPECT_EQ(cached.back().uid, 101u);
}

TEST_F(JTMailCore2ManagerPeerTest, DebugLogHoldsNoPassword)
{
    // The sink may be called from other threads than the test's, so the lines are guarded.
    std::mutex mutex;
    std::vector<std::string> lines;
    const foundation::LogLevel previous = foundation::logLevel();
    foundation::setLogLevel(foundation::LogLevel::Debug);
    foundation::setLogSink([&](foundation::LogLevel, std::string_view tag, std::string_view m) {
        std::lock_guard lock(mutex);
        lines.push_back(std::string(tag) + ": " + std::string(m));
    });
    // Signs in after the sink is set, because the sign-in is where the password is used.
    startServer("");
    engine_->loadFolderInfo(kAlice, "INBOX");
    ASSERT_TRUE(waitFor([&] { return !posted_.empty(); }));
    // The sink refers to this function's locals, so it is removed before they go out of scope.
    foundation::setLogSink(nullptr);
    foundation::setLogLevel(previous);
    std::lock_guard lock(mutex);
    bool sawProtocol = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("secret-pw"), std::string::npos) << line;
        EXPECT_EQ(line.find(foundation::Base64::encode("secret-pw")), std::string::npos) << line;
        // Without this an empty log would pass the password checks above.
        sawProtocol = sawProtocol || line.find("SELECT") != std::string::npos;
    }
    EXPECT_TRUE(sawProtocol) << "protocol lines are logged at debug level";
}

}  // namespace
}  // namespace mailtest

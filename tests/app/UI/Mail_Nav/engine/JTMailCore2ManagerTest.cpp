// The engine's account operations and life cycle, over scripted clients.
#include "tests/app/UI/Mail_Nav/engine/MailEngineTestSupport.h"

#include "app/account/JTAccountNotifications.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"

#include <filesystem>

namespace mailtest {
namespace {

namespace fs = std::filesystem;
using JTMailCore2ManagerTest = MailEngineTest;

// The shared engine belongs to the current user and corp. Asking for it under another pair tears
// the old one down and gives a new one, and without a user there is none. The fixture's own
// reference keeps the old engine alive, so its state can still be asked.
TEST_F(JTMailCore2ManagerTest, OneEnginePerPair)
{
    EXPECT_EQ(JTMailCore2Manager::shareDefaultInstance(), engine_);
    JTCurrentUserProvider::install(std::make_shared<storagetest::FixedUser>("42", "13"));
    auto other = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(other);
    EXPECT_NE(other, engine_);
    EXPECT_TRUE(engine_->isTornDown());
    EXPECT_EQ(other->corpID(), "13");
    JTCurrentUserProvider::install(nullptr);
    EXPECT_EQ(JTMailCore2Manager::shareDefaultInstance(), nullptr);
}

// The account is stored only once its check has passed, and the outcome is told through the run
// loop, not from inside the call.
TEST_F(JTMailCore2ManagerTest, SuccessfulCheckStoresAndPostsQueued)
{
    ASSERT_TRUE(engine_->loginAccount(*testAccount(kAlice)));
    EXPECT_TRUE(posted_.empty());  // never during the call
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kLoadAccountSuccess });
    EXPECT_EQ(posted_[0].object.string(), kAlice);
    auto account = posted_[0].userInfo[mailntf::kUserInfoKey].objectAs<JTMailAccount>();
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->isCurrentAccout);
    EXPECT_TRUE(engine_->hasSession(kAlice));
    ASSERT_EQ(engine_->getMailAccountArray().size(), 1u);
    EXPECT_EQ(engine_->getMailAccountArray()[0]->password, std::string("pw-") + kAlice);
    // The secret's key is the user, the corp and the account name, so the same mail address under
    // another pair has its own entry.
    EXPECT_EQ(foundation::Keychain::shared()
                  ->secret("orbalt.mail", std::string("42/12/") + kAlice)
                  .value_or(""),
        std::string("pw-") + kAlice);
    ASSERT_EQ(server_->imapSettings.size(), 1u);
    EXPECT_EQ(server_->imapSettings[0].host, "imap.orbalt.test");
    EXPECT_EQ(server_->imapSettings[0].port, 993);
    EXPECT_EQ(server_->imapSettings[0].kind, mail::ConnectionKind::Tls);
    EXPECT_TRUE(server_->imapSettings[0].oauth2Token.empty());
    EXPECT_TRUE(fs::is_directory(fs::path(engine_->mailCacheDir()) / kAlice));
}

// The override replaces host, port and connection kind, while the user name still comes from the
// account.
TEST_F(JTMailCore2ManagerTest, TestHostsAndTokensReachTheSession)
{
    MailServiceSettings::current().imapHost = MailHostOverride::parse("127.0.0.1:10143/starttls");
    MailServiceSettings::current().caFile = "/tmp/ca.pem";
    auto account = testAccount(kAlice);
    account->imapOauth2Token = "token-1";
    ASSERT_TRUE(engine_->loginAccount(*account));
    settle();
    ASSERT_EQ(server_->imapSettings.size(), 1u);
    const auto& s = server_->imapSettings[0];
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, 10143);
    EXPECT_EQ(s.kind, mail::ConnectionKind::StartTls);
    EXPECT_EQ(s.caFile, "/tmp/ca.pem");
    EXPECT_EQ(s.oauth2Token, "token-1");
    EXPECT_EQ(s.username, kAlice);
}

// Accepts host:port with an optional /starttls. The port has to be a whole number from 1 to 65535,
// so h:0, h:65536 and h:99x fail, as do an empty host, a lacking port and another suffix such as
// /plain.
TEST(MailHostOverrideTest, Parses)
{
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
        bool starttls;
    };
    for (const Case& c : std::vector<Case> { { "127.0.0.1:993", true, "127.0.0.1", 993, false },
             { "127.0.0.1:10143/starttls", true, "127.0.0.1", 10143, true },
             { "localhost:1", true, "localhost", 1, false }, { "127.0.0.1", false, "", 0, false },
             { ":993", false, "", 0, false }, { "h:0", false, "", 0, false },
             { "h:65536", false, "", 0, false }, { "h:99x", false, "", 0, false },
             { "h:993/plain", false, "", 0, false }, { "", false, "", 0, false } }) {
        SCOPED_TRACE(c.text);
        auto parsed = MailHostOverride::parse(c.text);
        // Has to stop the test on a mismatch, as the lines below read through parsed.
        ASSERT_EQ(parsed.has_value(), c.ok);
        // A rejected text has no value to look at.
        if (!c.ok)
            continue;
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->kind == mail::ConnectionKind::StartTls, c.starttls);
    }
}

TEST_F(JTMailCore2ManagerTest, FailedCheckStoresNothing)
{
    // The scripted server fails this account's check with the given code, which has to reach the
    // notice unchanged.
    server_->checkFailing[kAlice] = 5;
    ASSERT_TRUE(engine_->loginAccount(*testAccount(kAlice)));
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kLoadAccountFail });
    auto error = posted_[0].userInfo[mailntf::kUserInfoKey].objectAs<JTMailErrorBox>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value.code, 5);
    EXPECT_TRUE(engine_->getMailAccountArray().empty());
    EXPECT_FALSE(engine_->hasSession(kAlice));
    EXPECT_FALSE(
        foundation::Keychain::shared()->secret("orbalt.mail", std::string("42/12/") + kAlice));
    // The client made for the check must be gone too, not only the record and the secret.
    EXPECT_EQ(server_->liveImap, 0);
}

// Unlike a first login, a failed check on an account that is already stored must not remove it or
// its password. A passing connection problem would otherwise cost the user the account.
TEST_F(JTMailCore2ManagerTest, FailedOpenKeepsTheStoredAccount)
{
    for (int code : { 1, 5 }) {
        SCOPED_TRACE(code);
        login(kAlice);
        // Releasing the shared engine and asking again makes one that has to read the account from
        // storage.
        JTMailCore2Manager::releaseShareInstance();  // a new run
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        server_->checkFailing[kAlice] = code;
        // True says only that the check was started. Its failure comes later as a notice.
        ASSERT_TRUE(engine_->creatSession(kAlice));
        settle();
        EXPECT_EQ(names(), std::vector<std::string> { mailntf::kLoadAccountFail });
        ASSERT_EQ(engine_->getUserNameArray(), std::vector<std::string> { kAlice });
        EXPECT_EQ(engine_->getMailAccountArray()[0]->password, std::string("pw-") + kAlice);
        // Lets the login at the top of the next round succeed.
        server_->checkFailing.clear();
        posted_.clear();
    }
    // An account that isn't stored is refused at once, with no check.
    EXPECT_FALSE(engine_->creatSession("nobody@orbalt.test"));
}

// A start whose keychain lacks the mail password (it stayed in a keyring that is not reachable
// now): the account is not signed in with an empty password; the password typed again is
// checked and kept where the keychain keeps secrets now.
TEST_F(JTMailCore2ManagerTest, AMissingPasswordIsAskedForNotSentEmpty)
{
    login(kAlice);
    const std::string key = std::string("42/12/") + kAlice;
    JTMailCore2Manager::releaseShareInstance();  // the next start
    // Removed between the two engines, so the new one loads a record whose password can't be
    // found.
    ASSERT_TRUE(foundation::Keychain::shared()->removeSecret("orbalt.mail", key).ok());
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    // Forgets the settings from the first login, so the later checks see only what this engine
    // tries.
    server_->imapSettings.clear();
    EXPECT_TRUE(engine_->needsPassword(kAlice));
    EXPECT_FALSE(engine_->creatSession(kAlice));
    auto stored = engine_->getMailAccountArray();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0]->password.empty());
    // Handing back the record unchanged is refused as well. Neither way in may reach the server,
    // which the empty settings and the zero count of checks below show.
    EXPECT_FALSE(engine_->loginAccount(*stored[0]));
    settle();
    EXPECT_EQ(server_->count("check "), 0u);
    EXPECT_TRUE(server_->imapSettings.empty());
    EXPECT_TRUE(posted_.empty());
    // The account stays listed, so the user can be asked for its password.
    EXPECT_EQ(engine_->getUserNameArray(), std::vector<std::string> { kAlice });

    // The password screen hands the stored record back with the password typed.
    stored[0]->password = "typed-again";
    // The record still has its hosts, so the password is all that had to be filled in.
    ASSERT_TRUE(engine_->loginAccount(*stored[0]));
    settle();
    ASSERT_EQ(names(), std::vector<std::string> { mailntf::kLoadAccountSuccess });
    ASSERT_EQ(server_->imapSettings.size(), 1u);
    EXPECT_EQ(server_->imapSettings[0].password, "typed-again");
    EXPECT_EQ(server_->imapSettings[0].host, "imap.orbalt.test");
    EXPECT_EQ(foundation::Keychain::shared()->secret("orbalt.mail", key), "typed-again");
    EXPECT_FALSE(engine_->needsPassword(kAlice));
    // An account with an OAuth token needs no password.
    auto token = testAccount(kBob);
    token->password.clear();
    token->imapOauth2Token = "token-1";
    ASSERT_TRUE(engine_->loginAccount(*token));
    settle();
    EXPECT_FALSE(engine_->needsPassword(kBob));
    // An unknown account is not reported as needing a password.
    EXPECT_FALSE(engine_->needsPassword("nobody@orbalt.test"));
}

// Signing in to a second account leaves the first one connected and only moves the current mark.
// Opening a stored account with creatSession() closes the other's session.
TEST_F(JTMailCore2ManagerTest, LoginOfBKeepsAOpenCreatSessionOfBClosesA)
{
    login(kAlice);
    login(kBob);
    EXPECT_TRUE(engine_->hasSession(kAlice));
    auto accounts = engine_->getMailAccountArray();
    ASSERT_EQ(accounts.size(), 2u);
    for (const auto& a : accounts)
        EXPECT_EQ(a->isCurrentAccout, a->userName == kBob) << a->userName;

    ASSERT_TRUE(engine_->creatSession(kBob));
    settle();
    EXPECT_FALSE(engine_->hasSession(kAlice));
    EXPECT_TRUE(engine_->hasSession(kBob));
    // Alice is disconnected exactly once, and the live counts below leave one IMAP and one SMTP
    // client, both bob's.
    EXPECT_EQ(server_->count(std::string("disconnect ") + kAlice), 1u);
    EXPECT_EQ(server_->liveImap, 1);
    EXPECT_EQ(server_->liveSmtp, 1);
}

// Nobody has logged in here, so each call must return without reaching the server, posting a
// notice or changing the message.
TEST_F(JTMailCore2ManagerTest, AccountWithoutSessionStartsNothing)
{
    auto message = std::make_shared<mail::ImapMessage>(testMessage(1));
    engine_->loadAllFolder(kAlice);
    engine_->loadFolderInfo(kAlice, "INBOX");
    engine_->loadMessage(kAlice, "INBOX", 0, 10);
    engine_->storeMessageFlags(kAlice, "INBOX", message, 0, 1);
    engine_->deleteMessage(kAlice, "INBOX", *message, 8, std::string("Trash"));
    engine_->appendMessage(kAlice, "INBOX", "data", 0);
    int answers = 0;
    // A call with a callback still has to answer, or its caller would wait forever. The answer is
    // nullopt, comes once and never during the call, as the count of 0 before settle() shows.
    engine_->loadHtmlBody(kAlice, *message, "INBOX", [&](std::optional<std::string> body) {
        EXPECT_FALSE(body);
        ++answers;
    });
    EXPECT_EQ(answers, 0);
    settle();
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(server_->calls.empty());
    EXPECT_TRUE(posted_.empty());
    EXPECT_EQ(message->flags, 0);
}

TEST_F(JTMailCore2ManagerTest, DeleteRemovesRecordSecretsAndCacheKeepsFolderList)
{
    login(kAlice);
    // Gives the account a folder list, which is expected to outlast the account below.
    server_->folders = { { "INBOX", '/', 0, "" } };
    engine_->loadAllFolder(kAlice);
    settle();
    const fs::path cache = fs::path(engine_->mailCacheDir()) / kAlice;
    ASSERT_TRUE(fs::exists(cache));
    engine_->deleteUserAccount(kAlice);
    // Checked without settle(): the cache folder is gone when the call returns.
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_FALSE(engine_->hasSession(kAlice));
    EXPECT_TRUE(engine_->getMailAccountArray().empty());
    EXPECT_TRUE(foundation::Keychain::shared()->accounts("orbalt.mail").empty());
    // The folder list can still be read after the delete, though record, secret and cache are
    // gone.
    ASSERT_TRUE(engine_->getFolderArray(kAlice));
    EXPECT_EQ(engine_->getFolderArray(kAlice)->size(), 1u);
}

// The new engine has no session for alice, so the folder has to be found from the account name
// alone.
TEST_F(JTMailCore2ManagerTest, DeleteOfAnUnopenedAccountRemovesItsFolderToo)
{
    login(kAlice);
    JTMailCore2Manager::releaseShareInstance();
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    const fs::path cache = fs::path(engine_->mailCacheDir()) / kAlice;
    ASSERT_TRUE(fs::exists(cache));
    engine_->deleteUserAccount(kAlice);
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_TRUE(engine_->getMailAccountArray().empty());
}

// The parameter is the name of the notification that ends the sign-in.
class SignOutTest : public MailEngineTest, public testing::WithParamInterface<const char*> { };

TEST_P(SignOutTest, DeletesEveryAccountOfThePairAndTearsDown)
{
    login(kAlice);
    login(kBob);
    // A run later: bob is opened again, alice stays unopened.
    JTMailCore2Manager::releaseShareInstance();
    engine_ = JTMailCore2Manager::shareDefaultInstance();
    // Leaves one account open and one closed, so the sign-out has to clean up both kinds.
    ASSERT_TRUE(engine_->creatSession(kBob));
    settle();
    const fs::path dir = engine_->mailCacheDir();
    ASSERT_TRUE(fs::exists(dir / kAlice) && fs::exists(dir / kBob));
    // The router has released the profile: the engine works with the pair it captured.
    JTCurrentUserProvider::install(nullptr);
    // Keeps bob's request unanswered, so there is work in flight when the engine is torn down.
    server_->hold = true;
    engine_->loadFolderInfo(kBob, "INBOX");
    posted_.clear();

    foundation::NotificationCenter::defaultCenter().post(GetParam());
    // The notification is delivered inside post(), so this and the checks below need no settle().
    EXPECT_TRUE(engine_->isTornDown());
    EXPECT_FALSE(fs::exists(dir / kAlice));
    EXPECT_FALSE(fs::exists(dir / kBob));
    // Loaded anew from storage, as the engine that knew the accounts is torn down.
    EXPECT_TRUE(JTMailAccountList::load("42", "12")->accounts().empty());
    EXPECT_TRUE(foundation::Keychain::shared()->accounts("orbalt.mail").empty());
    EXPECT_EQ(server_->liveImap, 0);
    EXPECT_EQ(server_->liveSmtp, 0);

    // A completion that still arrives (a client that ignored its cancellation) does nothing.
    server_->runAfterDestroy = true;
    // The held answer now arrives after the teardown. It must not post anything or bring bob's
    // cache folder back.
    server_->releaseHeld();
    settle();
    EXPECT_TRUE(posted_.empty());
    EXPECT_FALSE(fs::exists(dir / kBob));
}

// The names follow the order of the values: index 0 is the expired token, index 1 the kick-off.
INSTANTIATE_TEST_SUITE_P(, SignOutTest,
    testing::Values(kJTTokenExpiredNotification, mailntf::kKickedOff), [](const auto& info) {
        return info.index == 0 ? std::string("SignOut") : std::string("KickOff");
    });

// Changing corp closes the sessions but deletes nothing, unlike signing out. The steps go from
// corp 12 to 13, which has no accounts, and back to 12, where alice is listed again.
TEST_F(JTMailCore2ManagerTest, CorpSwitchKeepsAccountsAndShowsOnlyThatCorps)
{
    login(kAlice);
    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
    EXPECT_TRUE(engine_->isTornDown());
    EXPECT_EQ(server_->liveImap, 0);
    JTCurrentUserProvider::install(std::make_shared<storagetest::FixedUser>("42", "13"));
    auto other = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->getMailAccountArray().empty());
    JTCurrentUserProvider::install(std::make_shared<storagetest::FixedUser>("42", "12"));
    auto back = JTMailCore2Manager::shareDefaultInstance();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getUserNameArray(), std::vector<std::string> { kAlice });
    // Being listed doesn't open the account, so it needs creatSession() again.
    EXPECT_FALSE(back->hasSession(kAlice));
}

TEST_F(JTMailCore2ManagerTest, CyclesLeaveNoClientOrObserverBehind)
{
    // Counted while the fixture's engine is alive and observing, which the last check has to allow
    // for.
    const std::size_t observers
        = foundation::NotificationCenter::defaultCenter().observationCount();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine);
        ASSERT_TRUE(engine->loginAccount(*testAccount(kAlice)));
        settle();
        // Signs out at the end of each round, which tears the engine down and deletes the account,
        // so the next round starts with a fresh login.
        foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
        settle();
    }
    // Both the fixture's and the shared reference have to go before the counting, or an engine
    // could still be alive.
    engine_.reset();
    JTMailCore2Manager::releaseShareInstance();
    EXPECT_EQ(server_->liveImap, 0);
    EXPECT_EQ(server_->liveSmtp, 0);
    // The fixture's engine was one of the observers at the start, of its four notices.
    EXPECT_EQ(foundation::NotificationCenter::defaultCenter().observationCount(), observers - 4);
}

}  // namespace
}  // namespace mailtest

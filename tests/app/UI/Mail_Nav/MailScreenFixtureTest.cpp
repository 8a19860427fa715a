// The stand-in account of the screens opened by name: stored once as current, its folders in
// the cache, and an engine that opens it without a server in each of the three client modes.
#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "platform/mail/ImapFolder.h"

namespace mailuitest {
namespace {

using mailfixture::Server;

// Runs the mail engine against the fixture's stored account and its clients, with no server behind
// them. Each test calls prepare() before it touches the store or the engine, because clients()
// hands the base set-up an empty factory. Where a session is opened, creatSession starts the
// account check and the outcome is read from the notifications the base class records.
class MailScreenFixtureTest : public MailUiTest {
protected:
    // prepare() installs the clients of its mode itself.
    JTMailClientFactory clients() override { return {}; }
};

TEST_F(MailScreenFixtureTest, StoresBobAsTheCurrentAccountOnceWithHisFolders)
{
    ASSERT_TRUE(mailfixture::prepare());
    // The second call must leave the stored list as it was: the check below expects exactly one
    // user name, so a duplicate record would fail it.
    ASSERT_TRUE(mailfixture::prepare());
    auto list = JTMailAccountList::load(kUserID, kCorp);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->userNames(), std::vector<std::string> { mailfixture::kUserName });
    EXPECT_TRUE(list->account(mailfixture::kUserName)->isCurrentAccout);
    auto store = mailfixture::openStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->localFolders(), mailfixture::folders());
    EXPECT_EQ(store->uidValidity("INBOX"), mailfixture::kUidValidity);
    // The Chinese folder is stored as the server names it.
    EXPECT_EQ(mailfixture::folders()[5].path, "&W6JiN41EZZk-");
    EXPECT_EQ(mail::decodeModifiedUtf7(mailfixture::folders()[5].path), "客户资料");
}

TEST_F(MailScreenFixtureTest, MessagesAddedThroughTheStoreAreReadByTheEngine)
{
    ASSERT_TRUE(mailfixture::prepare());
    {
        // The block drops the test's own store handle before the session starts, so the engine
        // reads what was written and not this object.
        auto store = mailfixture::openStore();
        ASSERT_TRUE(store);
        mail::ImapMessage m;
        m.uid = 3;
        m.sequenceNumber = 1;
        // IMAP UIDs mean something only within one UIDVALIDITY, so the message carries the value
        // the fixture gives INBOX.
        m.uidValidity = mailfixture::kUidValidity;
        m.header.subject = "季度报告";
        store->insertMessages("INBOX", { m });
    }
    ASSERT_TRUE(engine()->creatSession(mailfixture::kUserName));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    auto local = engine()->loadLocalMessage(mailfixture::kUserName, "INBOX", 100, 10);
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].header.subject, "季度报告");
}

TEST_F(MailScreenFixtureTest, CacheModeShowsTheCachedFoldersAndFailsTheServerList)
{
    ASSERT_TRUE(mailfixture::prepare(Server::Cache));
    ASSERT_TRUE(engine()->creatSession(mailfixture::kUserName));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountSuccess));
    engine()->loadAllFolder(mailfixture::kUserName);
    ASSERT_TRUE(waitForPost(mailntf::kLoadAllFolderFail));
    // waitForPost settles queued work before it returns, so this count and the zero below are
    // final and not a snapshot taken too early.
    ASSERT_EQ(postCount(mailntf::kLoadLocalFolderSuccess), 1u);
    auto shown = unboxedList<mail::ImapFolder>(
        lastPost(mailntf::kLoadLocalFolderSuccess)->userInfo[mailntf::kUserInfoKey]);
    EXPECT_EQ(shown, mailfixture::folders());
    EXPECT_EQ(postCount(mailntf::kLoadAllFolderSuccess), 0u);
}

TEST_F(MailScreenFixtureTest, DownModeFailsTheCheckAsAConnectionError)
{
    ASSERT_TRUE(mailfixture::prepare(Server::Down));
    ASSERT_TRUE(engine()->creatSession(mailfixture::kUserName));
    ASSERT_TRUE(waitForPost(mailntf::kLoadAccountFail));
    // lastPost cannot be null here, since the wait above saw at least one such post.
    auto error = lastPost(mailntf::kLoadAccountFail)
                     ->userInfo[mailntf::kUserInfoKey]
                     .objectAs<JTMailErrorBox>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->value.code, 1);
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess), 0u);
    // The record stays for a retry.
    EXPECT_EQ(engine()->getUserNameArray(), std::vector<std::string> { mailfixture::kUserName });
}

TEST_F(MailScreenFixtureTest, WaitingModeLeavesTheCheckInFlight)
{
    ASSERT_TRUE(mailfixture::prepare(Server::Waiting));
    ASSERT_TRUE(engine()->creatSession(mailfixture::kUserName));
    // Two minutes pass on the virtual clock only. No post is expected, so there is nothing to wait
    // for, and time-outs due within that span get their chance to fire.
    clock_->runFor(120);
    settle();
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess), 0u);
    EXPECT_EQ(postCount(mailntf::kLoadAccountFail), 0u);
    // creatSession returned true because the check began; a session does not count as present
    // while that check is unanswered.
    EXPECT_FALSE(engine()->hasSession(mailfixture::kUserName));
}

}  // namespace
}  // namespace mailuitest

// The mailbox list over the stand-in account's cache (no server: every request fails as
// offline): a deletion reported by another screen for this account and folder only, a swipe
// while offline, a saved draft that reloads only the drafts list, the toast with nothing cached
// offline, and the compose button and a draft's tap asking the composer's opener.
#include "app/UI/Mail_Nav/JTMailListVC.h"
#include "app/UI/Mail_Nav/JTMessageEditVC.h"

#include "tests/app/UI/Mail_Nav/MailUiTestSupport.h"

#include "platform/mail/MessageBuilder.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The tests drive a real JTMailListVC inside the test window. SetUp fills the cache and starts the
// account's session, open() puts a list on screen, and postDeleted() plays the part of another
// screen through the notification center.
class JTMailListVCTest : public mailuitest::MailUiTest {
protected:
    // The order matters: the base fixture first, then the cache contents, then the session, so a
    // list opened by a test finds its rows already stored.
    void SetUp() override
    {
        MailUiTest::SetUp();
        ASSERT_TRUE(mailfixture::prepare(mailfixture::Server::Cache));
        JTMailClientFactory::install(mailfixture::clientFactory(mailfixture::Server::Cache));
        auto store = mailfixture::openStore();
        ASSERT_TRUE(store);
        // Both folders get the same uids 1 to 4, so uid 3 names a real row in each. A list that
        // ignored the folder of a deletion notice would then drop a visible row and fail the test.
        for (const char* folder : { "INBOX", "Drafts" }) {
            std::vector<mail::ImapMessage> messages;
            for (std::uint32_t uid = 1; uid <= 4; ++uid) {
                mail::ImapMessage m;
                m.uid = uid;
                m.uidValidity = mailfixture::kUidValidity;
                m.mainPart.mimeType = "text/plain";
                m.header.subject = std::string(folder) + " " + std::to_string(uid);
                messages.push_back(m);
            }
            store->insertMessages(folder, messages);
        }
        // Lets go of this handle on the store before the engine starts its session for the same
        // account.
        store.reset();
        auto engine = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine);
        ASSERT_TRUE(engine->creatSession(mailfixture::kUserName));
        // A true result from creatSession is not taken as a ready session; the engine is polled
        // until it reports one.
        ASSERT_TRUE(waitFor([&] { return engine->hasSession(mailfixture::kUserName); }));
        // Drops whatever was posted while the session started, so post counts in a test begin at
        // zero.
        posted_.clear();
    }

    // The path has to be one of the fixture's folders; with no match the list is built on a
    // default-constructed folder. Settling before the return means the first load is done when the
    // caller looks at the rows.
    std::shared_ptr<JTMailListVC> open(const std::string& path)
    {
        mail::ImapFolder folder;
        for (const mail::ImapFolder& f : mailfixture::folders()) {
            if (f.path == path)
                folder = f;
        }
        auto list
            = std::make_shared<JTMailListVC>(mailfixture::kUserName, folder, MailRowSources {});
        auto nav = std::make_shared<ui::NavigationController>(list);
        window_->setRootViewController(nav);
        window_->layoutIfNeeded();
        settle();
        return list;
    }
    // The account travels as the notice's object, the message and folder in its user info. Only
    // the uid is filled in, so the list has nothing else of the message to find its row by.
    static void postDeleted(const std::string& user, const std::string& folder, std::uint32_t uid)
    {
        mail::ImapMessage m;
        m.uid = uid;
        foundation::NotificationCenter::defaultCenter().post(mailntf::kDeleteMessageSuccess,
            foundation::Value(user),
            { { mailntf::kUserInfoKey, boxed(m) },
                { mailntf::kFolderKey, foundation::Value(folder) } });
    }
    // Keeps the order of the rows, so comparing the result checks sorting as well as content.
    static std::vector<std::uint32_t> uids(const JTMailListVC& list)
    {
        std::vector<std::uint32_t> out;
        for (const mail::ImapMessage& m : list.paging().rows())
            out.push_back(m.uid);
        return out;
    }
};

// A draft kept in bob's cache, a picture of `pictureBytes` attached; its kept id.
std::int64_t keepDraft(const std::string& subject, std::size_t pictureBytes = 1024)
{
    mail::MessageBuilder b;
    b.header.to = { mail::Address { "", "carol@orbalt.test" } };
    b.header.subject = subject;
    b.textBody = "kept text";
    b.attachments.push_back(
        { "photo.jpg", "image/jpeg", std::string(pictureBytes, 'x'), "", false });
    JTMailKeptMessage draft;
    draft.folder = "Drafts";
    draft.flags = JTMailCore2Manager::kOwnDraftFlags;
    draft.data = b.data();
    draft.failed = true;
    // Goes through the engine's own database for the account, so the session from SetUp must
    // exist.
    auto store
        = JTMailCore2Manager::shareDefaultInstance()->databaseForTesting(mailfixture::kUserName);
    auto id = store ? store->keepMessage(draft) : std::nullopt;
    // A missing store or a failed write is recorded as a test failure and gives id 0. It cannot be
    // an ASSERT, which needs a function returning void.
    EXPECT_TRUE(id);
    return id.value_or(0);
}

std::vector<std::string> keptSubjects(const JTMailListVC& list)
{
    std::vector<std::string> out;
    for (const auto& row : list.keptRows())
        out.push_back(row.message.header.subject);
    return out;
}

// The drafts list reads and parses the kept drafts off the main thread (they can be megabytes):
// a kept-messages notice leaves the rows as they are until the read's answer comes back
// through the main queue, and a read overtaken by a later change gives way to the read after
// it, so what shows is the latest state.
TEST_F(JTMailListVCTest, KeptDraftsAreReadOffTheMainThreadAndTheLatestReadShows)
{
    // The 2 MiB picture makes this draft slow to read, which gives the second change a chance to
    // overtake the first read.
    const std::int64_t first = keepDraft("first", 2 * 1024 * 1024);
    auto list = open("Drafts");
    ASSERT_EQ(keptSubjects(*list), std::vector<std::string> { "first" });
    // Section 0 holds just the kept draft: it counts 1 although SetUp cached four messages in this
    // folder.
    EXPECT_EQ(list->mailTableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(list->keptRows()[0].message.header.to.size(), 1u);

    (void)keepDraft("second");
    auto notice = [] {
        foundation::NotificationCenter::defaultCenter().post(
            mailntf::kKeptMessagesChanged, foundation::Value(std::string(mailfixture::kUserName)));
    };
    notice();
    // Nothing has let the main queue run since the post, so a changed row here could only come
    // from a read done inside the notice.
    EXPECT_EQ(keptSubjects(*list), std::vector<std::string> { "first" })
        << "read on the main thread during the notice";
    // Changed again while that read may be under way.
    engine()->databaseForTesting(mailfixture::kUserName)->removeKeptMessage(first);
    // The first read may find both drafts or just "second", depending on when the removal lands.
    // This one starts after the removal and can find only "second", which is what must remain
    // after settling.
    notice();
    EXPECT_EQ(keptSubjects(*list), std::vector<std::string> { "first" });
    settle();
    EXPECT_EQ(keptSubjects(*list), std::vector<std::string> { "second" });
    EXPECT_EQ(list->mailTableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(list->mailTableView()->numberOfSections(), 2);
}

TEST_F(JTMailListVCTest, ADeletionElsewhereRemovesOnlyThatRowOfThisAccountAndFolder)
{
    auto list = open("INBOX");
    ASSERT_EQ(uids(*list), (std::vector<std::uint32_t> { 4, 3, 2, 1 }));
    // Three near misses, each wrong in one thing: the account, the folder, then a uid the list
    // does not hold. The rows and the deleted count must both stay put.
    postDeleted("carol@orbalt.test", "INBOX", 3);
    postDeleted(mailfixture::kUserName, "Drafts", 3);
    postDeleted(mailfixture::kUserName, "INBOX", 9);
    EXPECT_EQ(uids(*list), (std::vector<std::uint32_t> { 4, 3, 2, 1 }));
    EXPECT_EQ(list->paging().deletedCount(), 0);

    postDeleted(mailfixture::kUserName, "INBOX", 3);
    EXPECT_EQ(uids(*list), (std::vector<std::uint32_t> { 4, 2, 1 }));
    // With no kept drafts in this list, section 0 is the cached mail: four rows less one.
    EXPECT_EQ(list->mailTableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(list->paging().deletedCount(), 1);
}

TEST_F(JTMailListVCTest, ASwipeWhileOfflineKeepsTheRowAndSaysWhy)
{
    auto list = open("INBOX");
    // Clears any alert left from opening the list, so the text checked below belongs to the swipe.
    dismissAlert();
    setNetwork(false);
    auto table = list->mailTableView();
    ASSERT_TRUE(table->openSwipeActions({ 0, 0 }));
    window_->layoutIfNeeded();
    ASSERT_TRUE(ui::drive::tapButton(*table, "删除"));
    settle();
    EXPECT_EQ(alertMessage(), JTMailListVC::kNetworkAlertText);
    EXPECT_EQ(list->paging().size(), 4u);
    // A delete that was tried and failed would post this; zero posts means the list turned the
    // swipe down before asking for one.
    EXPECT_EQ(postCount(mailntf::kDeleteMessageFail), 0u);
}

TEST_F(JTMailListVCTest, ASavedDraftReloadsOnlyTheDraftsList)
{
    // Every sync fails in this fixture, so the count of sync failures serves as the count of
    // reloads.
    auto drafts = open("Drafts");
    EXPECT_EQ(drafts->title(), "草稿箱");
    settle();
    posted_.clear();
    // This second list is never put in the window; asking for its view loads it, so it is live
    // when the notices go out.
    auto inbox = std::make_shared<JTMailListVC>(
        mailfixture::kUserName, mailfixture::folders().front(), MailRowSources {});
    (void)inbox->view();
    settle();
    // Loading the second list may itself have tried a sync, so the count starts again here.
    posted_.clear();

    // Another account's draft, then bob's in another folder: nothing asked.
    foundation::NotificationCenter::defaultCenter().post(mailntf::kAddMessageSuccess,
        foundation::Value(std::string("carol@orbalt.test")),
        { { mailntf::kFolderKey, foundation::Value(std::string("Drafts")) } });
    foundation::NotificationCenter::defaultCenter().post(mailntf::kAddMessageSuccess,
        foundation::Value(std::string(mailfixture::kUserName)),
        { { mailntf::kFolderKey, foundation::Value(std::string("INBOX")) } });
    settle();
    EXPECT_EQ(postCount(mailntf::kSyncMessageFail), 0u);

    foundation::NotificationCenter::defaultCenter().post(mailntf::kAddMessageSuccess,
        foundation::Value(std::string(mailfixture::kUserName)),
        { { mailntf::kFolderKey, foundation::Value(std::string("Drafts")) } });
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageFail, 1));
    const foundation::Notification* sync = lastPost(mailntf::kSyncMessageFail);
    ASSERT_TRUE(sync);
    EXPECT_EQ(sync->userInfo[mailntf::kFolderKey].string(), "Drafts");
    // Exactly one sync, for Drafts: the other live list heard the same notice and stayed quiet.
    EXPECT_EQ(postCount(mailntf::kSyncMessageFail), 1u);
}

TEST_F(JTMailListVCTest, AFolderTheServerFlagsForDraftsBehavesAsTheDraftsFolder)
{
    mail::ImapMessage draft;
    draft.uid = 7;
    draft.uidValidity = mailfixture::kUidValidity;
    draft.mainPart.mimeType = "text/plain";
    draft.header.subject = "brouillon";
    mailfixture::openStore()->insertMessages("Brouillons", { draft });
    mail::ImapFolder folder;
    folder.path = "Brouillons";
    folder.pathWithDefaultNamespace = "Brouillons";
    // The path is not "Drafts", so this flag is all that marks the folder as one for drafts.
    folder.flags = mail::FolderFlagDrafts;
    auto list = std::make_shared<JTMailListVC>(mailfixture::kUserName, folder, MailRowSources {});
    auto nav = std::make_shared<ui::NavigationController>(list);
    window_->setRootViewController(nav);
    window_->layoutIfNeeded();
    settle();
    dismissAlert();
    // The title is the folder's own path, unlike the "草稿箱" shown for "Drafts".
    EXPECT_EQ(list->title(), "Brouillons");

    // A saved draft reloads it.
    posted_.clear();
    foundation::NotificationCenter::defaultCenter().post(mailntf::kAddMessageSuccess,
        foundation::Value(std::string(mailfixture::kUserName)),
        { { mailntf::kFolderKey, foundation::Value(std::string("Brouillons")) } });
    ASSERT_TRUE(waitForPost(mailntf::kSyncMessageFail, 1));
    EXPECT_EQ(
        lastPost(mailntf::kSyncMessageFail)->userInfo[mailntf::kFolderKey].string(), "Brouillons");

    // A tap opens the composer on the draft, replaced later in this folder.
    ASSERT_EQ(list->paging().size(), 1u);
    // Nothing was kept in this test, so the first row is the cached message with uid 7.
    auto cell = list->mailTableView()->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell));
    // Moves the test clock on so timed work started by the tap can finish before the top
    // controller is read.
    clock_->runFor(1);
    settle();
    // The cast gives null if the list is still on top, so the check after it also proves that the
    // composer was pushed.
    auto composer = std::dynamic_pointer_cast<JTMessageEditVC>(nav->topViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->request().kind, MailComposeRequest::Kind::Draft);
    EXPECT_EQ(composer->request().folderPath, "Brouillons");
    EXPECT_EQ(composer->request().message.uid, 7u);
}

TEST_F(JTMailListVCTest, OfflineWithNothingCachedMoreSaysThereIsNoMore)
{
    // Must come before the list is opened, since it is the first load that raises the network
    // alert.
    setNetwork(false);
    auto list = open("Junk");
    EXPECT_EQ(alertMessage(), JTMailListVC::kNetworkAlertText);
    dismissAlert();
    // Called directly, with the alert already dismissed. The answer comes in the text box rather
    // than as a second alert, and the list stays empty.
    list->getMoreMail();
    EXPECT_EQ(boxText(), JTMailListVC::kNoMoreText);
    EXPECT_EQ(list->paging().size(), 0u);
}

}  // namespace

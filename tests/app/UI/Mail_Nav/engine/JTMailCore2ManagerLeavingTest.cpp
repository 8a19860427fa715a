// What becomes of drafts and Sent copies the server has not taken when the user leaves, over
// scripted clients: before a sign-out or an account's removal he asked for, each is appended once
// more (on clients made for that alone when the account has none this run) and what the server
// still lacks is counted once no append of them runs; a failure then is no alert of its own. A
// sign-out nobody asked for keeps them in the cache for the account's next check, unless the
// user gave them up; the sign-in-again notice deletes nothing.
#include "tests/app/UI/Mail_Nav/engine/MailEngineTestSupport.h"

#include "app/account/JTAccountNotifications.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mailtest {
namespace {

using KeptLeft = JTMailCore2Manager::KeptLeft;

class JTMailCore2ManagerLeavingTest : public MailEngineTest {
protected:
    void SetUp() override
    {
        MailEngineTest::SetUp();
        login(kAlice);
    }
    [[nodiscard]] JTMailCore2Database& store() { return *engine_->databaseForTesting(kAlice); }
    // Two drafts and a Sent copy the server refused, kept in alice's cache.
    void keepThree()
    {
        server_->failing["append Drafts 17"] = 1;
        server_->failing["append Sent 1"] = 1;
        ASSERT_TRUE(engine_->saveDraft(kAlice, "Drafts", "draft one"));
        ASSERT_TRUE(engine_->saveDraft(kAlice, "Drafts", "draft two"));
        JTMailCore2Manager::AfterSend after;
        after.sentFolder = "Sent";
        engine_->sendMessage(kAlice, "the mail", after, [](std::optional<foundation::Error>) {});
        settle();
        ASSERT_EQ(store().keptMessages().size(), 3u);
        posted_.clear();
        server_->calls.clear();
    }
    [[nodiscard]] std::size_t postCount(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& p : posted_)
            n += p.name == name ? 1 : 0;
        return n;
    }
    // A new run of the app: a new engine, alice's account stored but not opened.
    void nextRunWithoutOpening()
    {
        JTMailCore2Manager::releaseShareInstance();
        settle();
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_);
        ASSERT_FALSE(engine_->hasSession(kAlice));
    }
    // storeKeptAgain() for alice: its answers, each once the call had returned.
    std::vector<KeptLeft> storeAgain()
    {
        auto answers = std::make_shared<std::vector<KeptLeft>>();
        engine_->storeKeptAgain({ kAlice }, [answers](KeptLeft left) { answers->push_back(left); });
        EXPECT_TRUE(answers->empty()) << "answered during the call";
        settle();
        return *answers;
    }
};

TEST_F(JTMailCore2ManagerLeavingTest, EveryKeptMessageIsTriedOnceMoreThenWhatIsLeftCounted)
{
    struct Case {
        const char* name;
        bool openedThisRun;
        bool serverTakes;
        int drafts;
        int sentCopies;
    };
    const Case cases[] = {
        { "taken on the account's clients", true, true, 0, 0 },
        { "refused on the account's clients", true, false, 2, 1 },
        { "taken on clients made for it", false, true, 0, 0 },
        { "refused on clients made for it", false, false, 2, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(keepThree());
        if (!c.openedThisRun)
            ASSERT_NO_FATAL_FAILURE(nextRunWithoutOpening());
        if (c.serverTakes)
            server_->failing.clear();
        EXPECT_EQ(engine_->keptLeft({ kAlice }).drafts, 2);
        const int imapBefore = server_->liveImap;

        auto answers = storeAgain();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].drafts, c.drafts);
        EXPECT_EQ(answers[0].sentCopies, c.sentCopies);
        EXPECT_EQ(server_->count("append Drafts 17"), 2u);
        EXPECT_EQ(server_->count("append Sent 1"), 1u);
        EXPECT_EQ(engine_->keptLeft({ kAlice }).drafts, c.drafts);
        // The failures are the question's to tell, not the failure alert's.
        EXPECT_EQ(postCount(mailntf::kAddMessageFail), c.serverTakes ? 0u : 3u);
        for (const auto& p : posted_) {
            if (p.name == mailntf::kAddMessageFail)
                EXPECT_TRUE(p.userInfo[mailntf::kRetriedKey].boolValue());
        }
        // Clients made for the appends alone are gone with them; the account stays unopened.
        EXPECT_EQ(server_->liveImap, imapBefore);
        EXPECT_EQ(engine_->hasSession(kAlice), c.openedThisRun);

        // Given up: nothing is kept any more.
        engine_->discardAllKept({ kAlice });
        EXPECT_TRUE(engine_->keptLeft({}).empty());
        if (!c.openedThisRun) {
            ASSERT_TRUE(engine_->creatSession(kAlice));
            settle();
        }
        server_->failing.clear();
        server_->calls.clear();
        posted_.clear();
    }
}

// A kept draft whose append runs when the user leaves is waited for, not appended twice: the
// answer comes once that append ended, with what it left.
TEST_F(JTMailCore2ManagerLeavingTest, AnAppendUnderWayIsWaitedFor)
{
    server_->hold = true;
    server_->failing["append Drafts 17"] = 1;
    ASSERT_TRUE(engine_->saveDraft(kAlice, "Drafts", "on its way"));
    settle();
    std::vector<KeptLeft> answers;
    engine_->storeKeptAgain({}, [&answers](KeptLeft left) { answers.push_back(left); });
    settle();
    EXPECT_TRUE(answers.empty());
    server_->hold = false;
    server_->releaseHeld();
    settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].drafts, 1);
    EXPECT_EQ(server_->count("append Drafts 17"), 1u);
}

// An account removed while one of its mails is going out: the question counted nothing, the
// removal waits for the send, and the Sent copy the server then refuses was never asked about.
// It stays in the account's cache (all else goes) and is appended at the account's next check.
TEST_F(JTMailCore2ManagerLeavingTest, AnAccountRemovedDuringASendKeepsItsSentCopy)
{
    struct Case {
        const char* name;
        bool serverTakesTheCopy;
        std::size_t keptAfterRemoval;
    };
    const Case cases[] = {
        { "the copy refused", false, 1 },
        { "the copy taken", true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!engine_->hasSession(kAlice))
            login(kAlice);
        store().insertMessages("INBOX", { testMessage(4) });
        server_->failing.clear();
        if (!c.serverTakesTheCopy)
            server_->failing["append Sent 1"] = 1;
        server_->hold = true;
        JTMailCore2Manager::AfterSend after;
        after.sentFolder = "Sent";
        std::vector<std::optional<foundation::Error>> sent;
        engine_->sendMessage(kAlice, "the mail", after,
            [&sent](std::optional<foundation::Error> error) { sent.push_back(error); });
        settle();
        ASSERT_TRUE(sent.empty()) << "the send is under way";
        // What the question counts: nothing is kept yet.
        EXPECT_TRUE(engine_->keptLeft({ kAlice }).empty());
        const std::string folder = (std::filesystem::path(engine_->mailCacheDir())
            / JTMailCore2Database::accountFolderName(kAlice))
                                       .string();
        engine_->deleteUserAccount(kAlice);
        settle();
        EXPECT_TRUE(engine_->getUserNameArray().empty());
        EXPECT_TRUE(std::filesystem::exists(folder)) << "the send's writes hold the cache";

        // The send goes out, then its Sent copy's append ends; only then does the cache go.
        server_->hold = false;
        while (!server_->held.empty()) {
            server_->releaseHeld();
            settle();
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FALSE(sent[0]);
        EXPECT_EQ(server_->count("append Sent 1"), 1u);
        EXPECT_EQ(std::filesystem::exists(folder), c.keptAfterRemoval > 0);
        auto left = JTMailCore2Database::open(engine_->mailCacheDir(), kAlice);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->keptMessages().size(), c.keptAfterRemoval);
        EXPECT_EQ(left->localMaxUid("INBOX"), 0u);
        left.reset();

        // Added again: the copy goes at the check, and leaves the cache once taken.
        server_->failing.clear();
        server_->calls.clear();
        ASSERT_TRUE(engine_->loginAccount(*testAccount(kAlice)));
        settle();
        EXPECT_EQ(server_->count("append Sent 1"), c.keptAfterRemoval);
        EXPECT_TRUE(store().keptMessages().empty());
        engine_->deleteUserAccount(kAlice);
        settle();
    }
}

// A sign-out nobody asked for (a refused token, a kick-off): the account, its secrets and what
// came from the server go; the kept messages wait in its cache for its next check, unless the
// user gave them up. The sign-in-again notice deletes nothing at all.
TEST_F(JTMailCore2ManagerLeavingTest, ASignOutKeepsWhatTheServerLacksForTheNextCheck)
{
    struct Case {
        const char* name;
        const char* notice;
        bool givenUp;
        bool accountStays;
        std::size_t keptAfter;
    };
    const Case cases[] = {
        { "refused token", kJTTokenExpiredNotification, false, false, 3 },
        { "given up first", kJTTokenExpiredNotification, true, false, 0 },
        { "kicked off", mailntf::kKickedOff, false, false, 3 },
        { "secrets unreadable", kJTSignInAgainNtf, false, true, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!engine_->hasSession(kAlice))
            login(kAlice);
        store().insertMessages("INBOX", { testMessage(4) });
        ASSERT_NO_FATAL_FAILURE(keepThree());
        const std::string cache = engine_->mailCacheDir();
        if (c.givenUp)
            engine_->discardAllKept({});
        foundation::NotificationCenter::defaultCenter().post(c.notice);
        settle();
        EXPECT_TRUE(engine_->isTornDown());

        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_);
        EXPECT_EQ(engine_->getUserNameArray().size(), c.accountStays ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(std::filesystem::path(cache)
                      / JTMailCore2Database::accountFolderName(kAlice)),
            c.keptAfter > 0);
        // Checked again with the server still refusing: the drafts are offered, the Sent copy
        // was tried at the connection and stays.
        login(kAlice);
        EXPECT_EQ(store().keptMessages().size(), c.keptAfter);
        EXPECT_EQ(store().localMessages("INBOX", 5, 10).size(), c.accountStays ? 1u : 0u);
        engine_->discardAllKept({});
        settle();
    }
}

// A mark the server has not answered (its STORE lost the link) is kept like a draft through a
// sign-out nobody asked for and sent at the account's next check; given up with the drafts, it
// goes with them.
TEST_F(JTMailCore2ManagerLeavingTest, ASignOutKeepsMarksTheServerLacksForTheNextCheck)
{
    struct Case {
        const char* name;
        const char* notice;
        bool givenUp;
    };
    const Case cases[] = {
        { "refused token", kJTTokenExpiredNotification, false },
        { "kicked off", mailntf::kKickedOff, false },
        { "given up first", kJTTokenExpiredNotification, true },
    };
    const std::string store4 = "store INBOX 4 0 1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!engine_->hasSession(kAlice))
            login(kAlice);
        store().insertMessages("INBOX", { testMessage(4) });
        ASSERT_FALSE(store().updateUidValidity("INBOX", 7));
        server_->failing[store4] = static_cast<int>(mail::ErrorCode::Connection);
        auto message = std::make_shared<mail::ImapMessage>(testMessage(4));
        engine_->storeMessageFlags(kAlice, "INBOX", message, 0, mail::MessageFlagSeen);
        settle();
        ASSERT_EQ(store().flagChanges().size(), 1u);
        const std::string cache = engine_->mailCacheDir();
        if (c.givenUp)
            engine_->discardAllKept({});
        foundation::NotificationCenter::defaultCenter().post(c.notice);
        settle();
        EXPECT_TRUE(engine_->isTornDown());

        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_);
        EXPECT_EQ(std::filesystem::exists(std::filesystem::path(cache)
                      / JTMailCore2Database::accountFolderName(kAlice)),
            !c.givenUp);
        server_->failing.clear();
        server_->calls.clear();
        ASSERT_TRUE(engine_->loginAccount(*testAccount(kAlice)));
        settle();
        ASSERT_TRUE(engine_->hasSession(kAlice));
        EXPECT_EQ(server_->count(store4), c.givenUp ? 0u : 1u);
        EXPECT_TRUE(store().flagChanges().empty());
        // Sent under the validity it was made under: the folder's, kept with it.
        EXPECT_TRUE(server_->refusedStores.empty());
        posted_.clear();
    }
}

}  // namespace
}  // namespace mailtest

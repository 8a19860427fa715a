// Closing an account's clients over scripted clients that hold every answer until the test
// lets it go: reads end at once, the writes the engine accepted finish with their completions
// and notifications, the cache goes only after them, and opening the account again keeps its
// clients.
#include "app/account/JTAccountNotifications.h"
#include "tests/app/UI/Mail_Nav/engine/MailEngineTestSupport.h"

#include <filesystem>
#include <functional>

namespace mailtest {
namespace {

namespace fs = std::filesystem;

// Fixture for closing an account while server answers are held. SetUp logs Alice in before turning
// hold on, because a login needs its own answer, and caches INBOX messages 3, 4 and 5 for the
// tests to flag and delete. From then on a call stays pending until a test releases it, so each
// test can close the account at a known point and look at the state before and after the writes
// end.
class JTMailCore2ManagerCloseTest : public MailEngineTest {
protected:
    void SetUp() override
    {
        MailEngineTest::SetUp();
        login(kAlice);
        JTMailCore2Database* store = engine_->databaseForTesting(kAlice);
        ASSERT_TRUE(store);
        store->insertMessages("INBOX", { testMessage(3), testMessage(4), testMessage(5) });
        cache_ = fs::path(engine_->mailCacheDir()) / kAlice;
        server_->hold = true;
    }

    // Lets every held answer go, and those they lead to, until nothing is held.
    void releaseAll()
    {
        // One answer can start the next step of the same write, such as a copy followed by an
        // expunge, and that step is held in its turn. Each round therefore releases what is held
        // and settles so that follow-ups can arrive. The limit of ten rounds makes an engine that
        // keeps issuing calls fail the check below instead of looping forever.
        for (int round = 0; round < 10 && !server_->held.empty(); ++round) {
            server_->releaseHeld();
            settle();
        }
        EXPECT_TRUE(server_->held.empty());
    }
    void record(std::string event) { events_.push_back(std::move(event)); }
    // Builds an append completion that records the given label with " saved" or " failed". The
    // label is captured by value, so it outlives the caller's temporary string; the fixture is
    // captured by pointer and must outlive the pending append.
    std::function<void(foundation::Result<std::uint32_t>)> appended(std::string what)
    {
        return [this, what](foundation::Result<std::uint32_t> r) {
            record(what + (r.ok() ? " saved" : " failed"));
        };
    }
    // Three draft saves, a Sent copy, a send, a flag change, a move to the trash and a
    // deletion, then a page and a body read; settled, with every server answer held.
    void startWrites()
    {
        for (int i = 1; i <= 3; ++i)
            engine_->appendMessage(kAlice, "Drafts", "draft " + std::to_string(i),
                mail::MessageFlagDraft, appended("draft " + std::to_string(i)));
        engine_->appendMessage(kAlice, "Sent", "mail", 0, appended("sent copy"));
        engine_->sendMessage(kAlice, "mail",
            [this](std::optional<foundation::Error> e) { record(e ? "send failed" : "sent"); });
        flagged_ = std::make_shared<mail::ImapMessage>(testMessage(3));
        // Unlike the other writes, a flag change is announced before the server answers: its
        // success notification is the one post expected after settling, although the store call is
        // still held.
        engine_->storeMessageFlags(kAlice, "INBOX", flagged_, 0, mail::MessageFlagFlagged);
        // The last argument chooses the path. With "Trash" message 4 is copied there and then
        // expunged; with nullopt message 5 is expunged without a copy. The 8 comes back as the
        // last number of the store call, as in "store INBOX 5 0 8".
        engine_->deleteMessage(kAlice, "INBOX", testMessage(4), 8, std::string("Trash"));
        engine_->deleteMessage(kAlice, "INBOX", testMessage(5), 8, std::nullopt);
        // The page that the held read would deliver. Tests that expect the read to be cancelled
        // check that no fetch success is ever posted for it.
        server_->messages = { testMessage(9) };
        engine_->loadMessage(kAlice, "INBOX", 0, 10);
        engine_->loadHtmlBody(kAlice, testMessage(6), "INBOX",
            [this](std::optional<std::string> body) { record(body ? "body" : "no body"); });
        settle();
        ASSERT_EQ(names(), std::vector<std::string> { mailntf::kStoreFlagsSuccess });
        // Drops the early flag notification, so later counts cover just what is posted from the
        // close onwards.
        posted_.clear();
    }
    [[nodiscard]] std::size_t postCount(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& p : posted_)
            n += p.name == name ? 1 : 0;
        return n;
    }

    // The account's folder below the engine's cache directory. Its parent path is what the
    // database is opened with when a test reads the cache again.
    fs::path cache_;
    std::vector<std::string> events_;
    // Shared with the engine, which changes the flags on this very object, so a test can see a
    // refused change being taken back.
    std::shared_ptr<mail::ImapMessage> flagged_;
};

struct CloseCase {
    const char* name;
    // Performs the close. It receives the fixture's engine pointer, but the notification cases
    // ignore it and reach the engine through the notification center.
    std::function<void(std::shared_ptr<JTMailCore2Manager>&)> close;
    // True when the whole engine shuts down, false when it goes on living and just the one account
    // is closed.
    bool tearsDown;
    bool deletesCache;
};

class CloseKindTest : public JTMailCore2ManagerCloseTest,
                      public testing::WithParamInterface<CloseCase> { };

TEST_P(CloseKindTest, AcceptedWritesFinishWithTheirCompletionsThenTheCacheGoes)
{
    const CloseCase& c = GetParam();
    startWrites();
    c.close(engine_);
    // Hold is still on, so settling can finish what needs no server answer, the cancelled reads,
    // but none of the writes.
    settle();
    // Reads ended at once; the waiting body request was answered with nothing.
    EXPECT_EQ(events_, std::vector<std::string> { "no body" });
    EXPECT_FALSE(engine_->hasSession(kAlice));
    EXPECT_EQ(engine_->isTornDown(), c.tearsDown);
    // The session is already gone for callers while its clients still count as closing: one IMAP
    // and one SMTP client stay alive for the pending writes, and the cache folder stays even where
    // it will be deleted later.
    EXPECT_EQ(engine_->closingCount(), 1u);
    EXPECT_EQ(server_->liveImap, 1);
    EXPECT_EQ(server_->liveSmtp, 1);
    EXPECT_TRUE(fs::exists(cache_));
    // A torn-down engine keeps itself until its writes ended.
    std::weak_ptr<JTMailCore2Manager> weak = engine_;
    // Gives up the test's own reference. If the engine did not hold itself, it would be destroyed
    // here and the completions expected below would not run.
    if (c.tearsDown)
        engine_.reset();

    releaseAll();
    // The order matters as well as the content: the appends complete in the order they were
    // issued, and the send, which runs on the other client, is recorded last.
    EXPECT_EQ(events_,
        (std::vector<std::string> { "no body", "draft 1 saved", "draft 2 saved", "draft 3 saved",
            "sent copy saved", "sent" }));
    EXPECT_EQ(server_->count("append Drafts 16"), 3u);
    EXPECT_EQ(server_->count("store INBOX 3 0 4"), 1u);
    EXPECT_EQ(server_->count("copy INBOX 4 Trash"), 1u);
    EXPECT_EQ(server_->count("expunge INBOX 4"), 1u);
    EXPECT_EQ(server_->count("expunge INBOX 5"), 1u);
    // Three drafts and the Sent copy make four. The send reports through its completion and adds
    // nothing to this count.
    EXPECT_EQ(postCount(mailntf::kAddMessageSuccess), 4u);
    EXPECT_EQ(postCount(mailntf::kFetchMessageSuccess), 0u);
    EXPECT_EQ(postCount(mailntf::kAddMessageFail) + postCount(mailntf::kStoreFlagsFail)
            + postCount(mailntf::kDeleteMessageFail),
        0u);
    EXPECT_EQ(server_->liveImap, 0);
    EXPECT_EQ(server_->liveSmtp, 0);
    EXPECT_EQ(fs::exists(cache_), !c.deletesCache);
    if (c.tearsDown) {
        // With the writes ended nothing may still refer to the engine; a leftover reference in a
        // callback would keep it alive and fail here.
        EXPECT_TRUE(weak.expired());
    } else {
        EXPECT_EQ(engine_->closingCount(), 0u);
    }
    if (!c.deletesCache) {
        // The cache saw the writes' ends: the flag stays, the two deleted rows went.
        auto reopened = JTMailCore2Database::open(cache_.parent_path().string(), kAlice);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->localMessage("INBOX", 3)->flags, mail::MessageFlagFlagged);
        EXPECT_FALSE(reopened->localMessage("INBOX", 4));
        EXPECT_FALSE(reopened->localMessage("INBOX", 5));
    }
}

// The empty prefix keeps the suite name plain, and the last argument names each case after its
// name field. GoogleTest needs these names to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(, CloseKindTest,
    testing::Values(CloseCase { "CorpSwitch",
                        [](auto&) {
                            foundation::NotificationCenter::defaultCenter().post(
                                kZIDChangeCorpSuccessNtf);
                        },
                        true, false },
        CloseCase { "SignOut",
            [](auto&) {
                foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
            },
            true, true },
        CloseCase { "KickOff",
            [](auto&) {
                foundation::NotificationCenter::defaultCenter().post(mailntf::kKickedOff);
            },
            true, true },
        CloseCase { "AnotherPair",
            [](auto&) {
                // No notification here: the current user is replaced by another pair, and asking
                // for the shared instance is what makes the engine of the former pair shut down.
                // The fixture still points to that former engine, so the checks apply to it.
                JTCurrentUserProvider::install(
                    std::make_shared<storagetest::FixedUser>("42", "13"));
                (void)JTMailCore2Manager::shareDefaultInstance();
            },
            true, false },
        CloseCase { "AccountDeleted", [](auto& engine) { engine->deleteUserAccount(kAlice); },
            false, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTMailCore2ManagerCloseTest, WritesThatFailWhileClosingAreReported)
{
    // An entry applies to every call that it matches, so this one line fails all three draft
    // saves, while "append Sent" does not match and succeeds.
    server_->failing["append Drafts 16"] = 1;
    // Refused (a NO): a lost connection would keep the change for the next one.
    server_->failing["store INBOX 3 0 4"] = static_cast<int>(mail::ErrorCode::Store);
    // Messages 4 and 5 fail at different steps, one at the copy to the trash and the other at the
    // store before its expunge. Either failure must stop the deletion, which is why no expunge at
    // all is expected below.
    server_->failing["copy INBOX 4 Trash"] = 1;
    server_->failing["store INBOX 5 0 8"] = 1;
    server_->failing[std::string("send ") + kAlice + " mail"] = 1;
    startWrites();
    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
    releaseAll();
    EXPECT_EQ(events_,
        (std::vector<std::string> { "no body", "draft 1 failed", "draft 2 failed", "draft 3 failed",
            "sent copy saved", "send failed" }));
    // The failed send is not among these posts; it shows up just as "send failed" in the events.
    EXPECT_EQ(postCount(mailntf::kAddMessageFail), 3u);
    EXPECT_EQ(postCount(mailntf::kAddMessageSuccess), 1u);
    EXPECT_EQ(postCount(mailntf::kStoreFlagsFail), 1u);
    EXPECT_EQ(postCount(mailntf::kDeleteMessageFail), 2u);
    for (const auto& n : posted_)
        EXPECT_EQ(n.object.string(), kAlice) << n.name;
    // The refused flag went back on the message and in the cache; nothing was deleted.
    EXPECT_EQ(flagged_->flags, 0);
    EXPECT_EQ(server_->count("expunge"), 0u);
    auto reopened = JTMailCore2Database::open(cache_.parent_path().string(), kAlice);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->localMessage("INBOX", 3)->flags, 0);
    EXPECT_TRUE(reopened->localMessage("INBOX", 4));
    EXPECT_TRUE(reopened->localMessage("INBOX", 5));
    EXPECT_EQ(engine_->closingCount(), 0u);
    EXPECT_EQ(server_->liveImap, 0);
}

TEST_F(JTMailCore2ManagerCloseTest, WhatASentMailLeadsToIsDoneThoughTheAccountClosed)
{
    // One kind of work that follows a sent mail: what to ask for, the server calls expected after
    // the send in their exact order, and the notification that must be posted once.
    struct Case {
        const char* name;
        JTMailCore2Manager::AfterSend after;
        std::vector<std::string> calls;
        const char* notice;
    };
    JTMailCore2Manager::AfterSend reply;
    reply.sentFolder = "Sent";
    reply.sourceFolder = "INBOX";
    reply.source = testMessage(3);
    reply.flagSource = mail::MessageFlagAnswered;
    // No trash folder is involved in removing the draft, so a store and an expunge are expected,
    // without a copy.
    JTMailCore2Manager::AfterSend draft;
    draft.sourceFolder = "INBOX";
    draft.source = testMessage(4);
    draft.removeSource = true;
    for (const Case& c : std::vector<Case> {
             { "ReplyFiledAndMarked", reply, { "append Sent 1", "store INBOX 3 0 2" },
                 mailntf::kAddMessageSuccess },
             { "SentDraftRemoved", draft, { "store INBOX 4 0 8", "expunge INBOX 4" },
                 mailntf::kDeleteMessageSuccess } }) {
        SCOPED_TRACE(c.name);
        events_.clear();
        server_->hold = true;
        // The corp switch that ends a case tears its engine down, so the second case needs a new
        // instance and a new login. In the first case the session from SetUp is still there and
        // the login is skipped.
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        if (!engine_->hasSession(kAlice)) {
            server_->hold = false;
            login(kAlice);  // the cache kept what the first case left
            server_->hold = true;
        }
        // Cleared so that the send becomes call 0; the loop that gathers the follow-ups relies on
        // this and starts at 1.
        server_->calls.clear();
        engine_->sendMessage(kAlice, "mail", c.after,
            [this](std::optional<foundation::Error> e) { record(e ? "send failed" : "sent"); });
        settle();
        posted_.clear();
        // The send is still held, so its follow-ups have not started. They have to be issued by an
        // account that is already closing.
        foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
        releaseAll();
        EXPECT_EQ(events_, std::vector<std::string> { "sent" });
        std::vector<std::string> followUps;
        for (std::size_t i = 1; i < server_->calls.size(); ++i) {
            // Disconnects belong to the closing itself and are left out, so that the list holds
            // just the mail's own follow-ups.
            if (server_->calls[i].find("disconnect") == std::string::npos)
                followUps.push_back(server_->calls[i]);
        }
        EXPECT_EQ(followUps, c.calls);
        EXPECT_EQ(postCount(c.notice), 1u);
        EXPECT_EQ(engine_->closingCount(), 0u);
        EXPECT_EQ(server_->liveImap, 0);
    }
    // Both cases worked on the same cache, since a corp switch does not delete it, so one look at
    // the end shows the results of both.
    auto reopened = JTMailCore2Database::open(cache_.parent_path().string(), kAlice);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->localMessage("INBOX", 3)->flags, mail::MessageFlagAnswered);
    EXPECT_FALSE(reopened->localMessage("INBOX", 4));
}

// Opening again -----------------------------------------------------------------------------

TEST_F(JTMailCore2ManagerCloseTest, OpeningTheAccountAgainKeepsItsClientsAndWhatTheyDo)
{
    engine_->sendMessage(kAlice, "big mail",
        [this](std::optional<foundation::Error> e) { record(e ? "send failed" : "sent"); });
    engine_->appendMessage(kAlice, "Sent", "big mail", 0, appended("sent copy"));
    server_->messages = { testMessage(9) };
    engine_->loadMessage(kAlice, "INBOX", 0, 10);
    settle();
    // Each call checks the account with a client of its own, which gives two checks and two load
    // notifications, while the pending send, append and read stay on the clients already open.
    for (int i = 0; i < 2; ++i)  // on load and on retry
        ASSERT_TRUE(engine_->creatSession(kAlice));
    releaseAll();
    EXPECT_EQ(events_, (std::vector<std::string> { "sent", "sent copy saved" }));
    // The read started before the reopening still delivers its page, which shows that it was not
    // cancelled.
    EXPECT_EQ(postCount(mailntf::kFetchMessageSuccess), 1u);
    EXPECT_EQ(postCount(mailntf::kLoadAccountSuccess), 2u);
    EXPECT_TRUE(engine_->hasSession(kAlice));
    EXPECT_EQ(server_->count("check "), 2u);
    // The clients that only checked are gone; the account's own stay.
    EXPECT_EQ(server_->liveImap, 1);
    EXPECT_EQ(server_->liveSmtp, 1);
    EXPECT_EQ(engine_->closingCount(), 0u);
    EXPECT_EQ(server_->count(std::string("disconnect ") + kAlice), 0u);
}

TEST_F(JTMailCore2ManagerCloseTest, NewSettingsReplaceTheClientsAfterTheirWritesEnded)
{
    engine_->sendMessage(kAlice, "big mail",
        [this](std::optional<foundation::Error> e) { record(e ? "send failed" : "sent"); });
    server_->messages = { testMessage(9) };
    engine_->loadMessage(kAlice, "INBOX", 0, 10);
    settle();
    // A different SMTP host makes the existing clients outdated, so this time the reopening has to
    // replace them instead of keeping them.
    MailServiceSettings::current().smtpHost
        = MailHostOverride { "127.0.0.1", 2465, mail::ConnectionKind::Tls };
    ASSERT_TRUE(engine_->creatSession(kAlice));
    // Lets just the check go. The new clients take over while the old send is still held, so two
    // SMTP clients are alive at the same time.
    ASSERT_TRUE(server_->releaseHeldCall("check "));
    settle();
    EXPECT_EQ(engine_->closingCount(), 1u);
    EXPECT_EQ(server_->liveSmtp, 2);
    releaseAll();
    EXPECT_EQ(events_, std::vector<std::string> { "sent" });
    // The old clients' read was cancelled with them.
    EXPECT_EQ(postCount(mailntf::kFetchMessageSuccess), 0u);
    EXPECT_EQ(engine_->closingCount(), 0u);
    EXPECT_EQ(server_->liveImap, 1);
    EXPECT_EQ(server_->liveSmtp, 1);
    EXPECT_TRUE(engine_->hasSession(kAlice));
}

TEST_F(JTMailCore2ManagerCloseTest, OpeningAnotherAccountLetsTheFirstOnesWritesEnd)
{
    server_->hold = false;
    login(kBob);
    server_->hold = true;
    engine_->appendMessage(kAlice, "Drafts", "draft", mail::MessageFlagDraft, appended("draft"));
    engine_->sendMessage(kAlice, "mail",
        [this](std::optional<foundation::Error> e) { record(e ? "send failed" : "sent"); });
    settle();
    // Bob's earlier login left Alice able to accept writes; opening his session is what closes
    // hers. The change takes effect once the check is answered, and her two writes then finish on
    // the closing clients.
    ASSERT_TRUE(engine_->creatSession(kBob));
    ASSERT_TRUE(server_->releaseHeldCall("check "));
    settle();
    EXPECT_FALSE(engine_->hasSession(kAlice));
    EXPECT_EQ(engine_->closingCount(), 1u);
    EXPECT_TRUE(events_.empty());
    releaseAll();
    EXPECT_EQ(events_, (std::vector<std::string> { "draft saved", "sent" }));
    EXPECT_FALSE(engine_->hasSession(kAlice));
    EXPECT_TRUE(engine_->hasSession(kBob));
    EXPECT_EQ(engine_->closingCount(), 0u);
    EXPECT_EQ(server_->liveImap, 1);
    EXPECT_EQ(server_->liveSmtp, 1);
}

TEST_F(JTMailCore2ManagerCloseTest, AccountAddedAgainWhileClosingKeepsItsCache)
{
    engine_->appendMessage(kAlice, "Drafts", "draft", mail::MessageFlagDraft, appended("draft"));
    settle();
    engine_->deleteUserAccount(kAlice);
    EXPECT_TRUE(fs::exists(cache_));
    // The order is the point: the account is back before the old draft save ends. When that save
    // completes, the deletion still waiting from deleteUserAccount must not remove the folder now
    // in use again.
    ASSERT_TRUE(engine_->loginAccount(*testAccount(kAlice)));
    ASSERT_TRUE(server_->releaseHeldCall("check "));
    settle();
    releaseAll();
    EXPECT_EQ(events_, std::vector<std::string> { "draft saved" });
    EXPECT_TRUE(engine_->hasSession(kAlice));
    EXPECT_TRUE(fs::exists(cache_));
    EXPECT_EQ(engine_->getUserNameArray(), std::vector<std::string> { kAlice });
}

// A sign-out, the same user signed in again and the same mailbox added while a draft save and a
// Sent copy of the first session are still under way: when they end, the old session lets go
// of the cache folder the new one uses instead of deleting it.
TEST_F(JTMailCore2ManagerCloseTest, AnOldSessionsWritesLeaveTheNewSessionsCache)
{
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    for (const Case& c : std::vector<Case> { { "DraftSave",
                                                 [this] {
                                                     engine_->appendMessage(kAlice, "Drafts",
                                                         "draft", mail::MessageFlagDraft,
                                                         appended("old draft"));
                                                 } },
             { "SentCopy", [this] {
                  JTMailCore2Manager::AfterSend after;
                  after.sentFolder = "Sent";
                  engine_->sendMessage(
                      kAlice, "mail", after, [this](std::optional<foundation::Error> e) {
                          record(e ? "send failed" : "sent");
                      });
              } } }) {
        SCOPED_TRACE(c.name);
        events_.clear();
        // Hold is turned off so that a login, if one is needed, can complete, and on again before
        // the write so that the write stays under way.
        server_->hold = false;
        if (!engine_->hasSession(kAlice))
            login(kAlice);
        server_->hold = true;
        c.write();
        settle();
        std::weak_ptr<JTMailCore2Manager> old = engine_;
        // On its own a sign-out deletes the cache once the writes end. The old engine now has that
        // deletion ahead of it.
        foundation::NotificationCenter::defaultCenter().post(kJTTokenExpiredNotification);
        settle();

        // The same user and corp again, the same mailbox added, a message cached.
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_);
        ASSERT_NE(engine_, old.lock());
        ASSERT_TRUE(engine_->loginAccount(*testAccount(kAlice)));
        // Opens the new session while the old write is still held, so that both engines have to do
        // with the same folder.
        ASSERT_TRUE(server_->releaseHeldCall("check "));
        settle();
        ASSERT_TRUE(engine_->hasSession(kAlice));
        JTMailCore2Database* store = engine_->databaseForTesting(kAlice);
        ASSERT_TRUE(store);
        // Gives the new session content of its own, a row and a saved attachment, that would be
        // lost if the old engine deleted the folder.
        store->insertMessages("INBOX", { testMessage(7) });
        ASSERT_TRUE(store->saveAttachment("INBOX", 7, 7, "2", "minutes.txt", "the minutes"));

        releaseAll();
        EXPECT_FALSE(events_.empty());
        // The old engine is gone, so its clean-up has already run and the checks below see the
        // final state.
        EXPECT_TRUE(old.expired());
        EXPECT_TRUE(fs::exists(cache_));
        EXPECT_TRUE(store->localMessage("INBOX", 7));
        EXPECT_TRUE(store->attachment("INBOX", 7, 7, "2", "minutes.txt"));
        // The store opened earlier could go on answering from files it holds open, so a second
        // open by path shows that the data is really still in the folder.
        auto reopened = JTMailCore2Database::open(cache_.parent_path().string(), kAlice);
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened->localMessage("INBOX", 7));
    }
}

}  // namespace
}  // namespace mailtest

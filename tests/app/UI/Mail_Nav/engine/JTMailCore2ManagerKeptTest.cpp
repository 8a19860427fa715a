// Drafts and Sent copies kept in the account's cache until the server took them, over scripted
// clients: a draft is kept from the save until its APPEND succeeded, a failed one stays (marked
// failed, announced with its id) for the user to open or save again, also in the next run; a
// failed Sent copy is appended again at the next connection; a kept draft that is sent leaves.
#include "tests/app/UI/Mail_Nav/engine/MailEngineTestSupport.h"

#include <string>
#include <vector>

namespace mailtest {
namespace {

class JTMailCore2ManagerKeptTest : public MailEngineTest {
protected:
    void SetUp() override
    {
        MailEngineTest::SetUp();
        login(kAlice);
    }
    [[nodiscard]] JTMailCore2Database& store() { return *engine_->databaseForTesting(kAlice); }
    [[nodiscard]] std::size_t postCount(const std::string& name) const
    {
        std::size_t n = 0;
        for (const auto& p : posted_)
            n += p.name == name ? 1 : 0;
        return n;
    }
    // A new run of the app: a new engine, the account opened again.
    void nextRun()
    {
        JTMailCore2Manager::releaseShareInstance();
        settle();
        engine_ = JTMailCore2Manager::shareDefaultInstance();
        ASSERT_TRUE(engine_->creatSession(kAlice));
        settle();
        ASSERT_TRUE(engine_->hasSession(kAlice));
    }
};

TEST_F(JTMailCore2ManagerKeptTest, ADraftIsKeptFromTheSaveUntilTheServerTookIt)
{
    server_->hold = true;
    auto id = engine_->saveDraft(kAlice, "Drafts", "Subject: one\r\n\r\ntext\r\n");
    ASSERT_TRUE(id);
    // In the cache at once; not offered while its append runs.
    ASSERT_EQ(store().keptMessages().size(), 1u);
    EXPECT_EQ(store().keptMessages()[0].data, "Subject: one\r\n\r\ntext\r\n");
    EXPECT_EQ(store().keptMessages()[0].flags, JTMailCore2Manager::kOwnDraftFlags);
    EXPECT_TRUE(engine_->keptMessages(kAlice).empty());
    EXPECT_FALSE(engine_->saveDraft(kAlice, "Drafts", "again", std::nullopt, *id));
    EXPECT_FALSE(engine_->retryKept(kAlice, *id));
    EXPECT_FALSE(engine_->discardKept(kAlice, *id));
    server_->releaseHeld();
    settle();
    EXPECT_EQ(server_->calls, std::vector<std::string> { "append Drafts 17" });
    EXPECT_TRUE(store().keptMessages().empty());
    EXPECT_EQ(postCount(mailntf::kAddMessageSuccess), 1u);
    EXPECT_EQ(postCount(mailntf::kAddMessageFail), 0u);
}

TEST_F(JTMailCore2ManagerKeptTest, AFailedDraftStaysForTheUserAlsoInTheNextRun)
{
    server_->failing["append Drafts 17"] = 1;
    auto id = engine_->saveDraft(kAlice, "Drafts", "first text");
    ASSERT_TRUE(id);
    settle();
    auto fail = last(mailntf::kAddMessageFail);
    ASSERT_TRUE(fail);
    EXPECT_EQ(fail->userInfo[mailntf::kKeptIDKey].longLongValue(), *id);
    EXPECT_FALSE(fail->userInfo[mailntf::kRetriedKey].boolValue());
    EXPECT_EQ(
        fail->userInfo[mailntf::kMailFlagsKey].intValue(), JTMailCore2Manager::kOwnDraftFlags);
    auto kept = engine_->keptMessages(kAlice);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].failed);

    ASSERT_NO_FATAL_FAILURE(nextRun());
    // Nothing is appended by itself; the draft is offered.
    EXPECT_EQ(server_->count("append"), 1u);
    kept = engine_->keptMessages(kAlice);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, *id);
    EXPECT_EQ(kept[0].data, "first text");

    // Saved again (edited in the composer): the same kept row, the new text, now taken.
    server_->failing.clear();
    posted_.clear();
    EXPECT_EQ(engine_->saveDraft(kAlice, "Drafts", "edited text", std::nullopt, *id), *id);
    settle();
    EXPECT_TRUE(store().keptMessages().empty());
    EXPECT_EQ(postCount(mailntf::kAddMessageSuccess), 1u);
}

TEST_F(JTMailCore2ManagerKeptTest, TryingAgainAppendsTheKeptCopy)
{
    server_->failing["append Drafts 17"] = 1;
    auto id = engine_->saveDraft(kAlice, "Drafts", "text");
    ASSERT_TRUE(id);
    settle();
    server_->failing.clear();
    ASSERT_TRUE(engine_->retryKept(kAlice, *id));
    settle();
    EXPECT_EQ(server_->count("append Drafts 17"), 2u);
    EXPECT_TRUE(store().keptMessages().empty());
    EXPECT_FALSE(engine_->retryKept(kAlice, *id));
}

TEST_F(JTMailCore2ManagerKeptTest, AReplacedServerDraftGoesOnlyWhenItsKeptSuccessorIsTaken)
{
    store().insertMessages("Drafts", { testMessage(4) });
    server_->failing["append Drafts 17"] = 1;
    auto id = engine_->saveDraft(kAlice, "Drafts", "v2", testMessage(4));
    ASSERT_TRUE(id);
    settle();
    EXPECT_EQ(server_->count("store"), 0u);
    // Saved again from the kept copy: the server draft it replaces is still named.
    server_->failing.clear();
    ASSERT_EQ(engine_->saveDraft(kAlice, "Drafts", "v3", std::nullopt, *id), *id);
    settle();
    EXPECT_EQ(server_->calls,
        (std::vector<std::string> {
            "append Drafts 17", "append Drafts 17", "store Drafts 4 0 8", "expunge Drafts 4" }));
    EXPECT_FALSE(store().localMessage("Drafts", 4));
    EXPECT_TRUE(store().keptMessages().empty());
}

TEST_F(JTMailCore2ManagerKeptTest, AFailedSentCopyIsAppendedAgainAtTheNextConnection)
{
    JTMailCore2Manager::AfterSend after;
    after.sentFolder = "Sent";
    server_->failing["append Sent 1"] = 1;
    engine_->sendMessage(kAlice, "the mail", after, [](std::optional<foundation::Error>) {});
    settle();
    auto fail = last(mailntf::kAddMessageFail);
    ASSERT_TRUE(fail);
    EXPECT_FALSE(fail->userInfo[mailntf::kRetriedKey].boolValue());
    auto kept = engine_->keptMessages(kAlice);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].kind, JTMailKeptMessage::Kind::SentCopy);
    EXPECT_EQ(kept[0].data, "the mail");

    // The next connection tries once more by itself; refused again, it says so as a retry.
    posted_.clear();
    ASSERT_NO_FATAL_FAILURE(nextRun());
    EXPECT_EQ(server_->count("append Sent 1"), 2u);
    fail = last(mailntf::kAddMessageFail);
    ASSERT_TRUE(fail);
    EXPECT_TRUE(fail->userInfo[mailntf::kRetriedKey].boolValue());
    ASSERT_EQ(engine_->keptMessages(kAlice).size(), 1u);

    server_->failing.clear();
    ASSERT_TRUE(engine_->creatSession(kAlice));
    settle();
    EXPECT_EQ(server_->count("append Sent 1"), 3u);
    EXPECT_TRUE(store().keptMessages().empty());
}

TEST_F(JTMailCore2ManagerKeptTest, AKeptDraftThatIsSentLeavesWithTheServerDraftItReplaced)
{
    store().insertMessages("Drafts", { testMessage(4) });
    server_->failing["append Drafts 17"] = 1;
    auto id = engine_->saveDraft(kAlice, "Drafts", "v2", testMessage(4));
    ASSERT_TRUE(id);
    settle();
    server_->failing.clear();
    server_->calls.clear();
    posted_.clear();
    JTMailCore2Manager::AfterSend after;
    after.keptDraft = *id;
    engine_->sendMessage(kAlice, "v2", after, [](std::optional<foundation::Error>) {});
    settle();
    EXPECT_EQ(server_->calls,
        (std::vector<std::string> {
            std::string("send ") + kAlice + " v2", "store Drafts 4 0 8", "expunge Drafts 4" }));
    EXPECT_TRUE(store().keptMessages().empty());
    EXPECT_EQ(postCount(mailntf::kDeleteMessageSuccess), 1u);
}

TEST_F(JTMailCore2ManagerKeptTest, NothingIsKeptOrSentForAnAccountWithoutClients)
{
    EXPECT_FALSE(engine_->saveDraft(kBob, "Drafts", "text"));
    EXPECT_TRUE(engine_->keptMessages(kBob).empty());
    EXPECT_FALSE(engine_->saveDraft(kAlice, "Drafts", "text", std::nullopt, 12345));
    settle();
    EXPECT_EQ(server_->count("append"), 0u);
    EXPECT_TRUE(store().keptMessages().empty());
}

}  // namespace
}  // namespace mailtest

// The stored conversations reach the list through the writer queue: the main thread never reads
// the whole table, and the read sees every write queued before it.
#include "tests/app/UI/conversations/engine/EngineTestSupport.h"

#include "platform/foundation/RunLoop.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace enginetest;

class JTConversationEngineLoadTest : public EngineTest {
protected:
    static std::shared_ptr<JTSessionInfo> conversation(
        const std::string& contact, std::int64_t sort, bool pinned = false)
    {
        auto s = std::make_shared<JTSessionInfo>();
        s->sessionType = static_cast<std::int64_t>(JTSessionType::Single);
        s->contacterID = contact;
        s->sessionID = s->buddyID = contact + "_1001";
        s->sessionName = contact;
        s->timeStampShow = s->timeStampSort = sort;
        s->unReadCount = 2;
        s->isTop = pinned;
        return s;
    }
    std::vector<std::string> ids(const JTConversationEngine::Sessions& list) const
    {
        std::vector<std::string> out;
        for (const auto& s : list)
            out.push_back(s->sessionID);
        return out;
    }
};

TEST_F(JTConversationEngineLoadTest, TheStoredListIsReadOnTheWriterQueueAndShownOnMain)
{
    ASSERT_TRUE(store_->updateSessionTable({ conversation("20001", 100), conversation("20002", 300),
        conversation("20003", 200, true) }));
    std::promise<void> release;
    JTConversationEngineTestApi::holdWriter(*engine, release.get_future().share());

    engine->reLoadLocalData();
    foundation::RunLoop::main().drain();
    // While the writer is busy the main thread goes on with nothing read: no read on main.
    EXPECT_TRUE(engine->norSessionArray().empty());
    EXPECT_TRUE(engine->topSessionArray().empty());
    EXPECT_EQ(engine->loadsInFlight(), 1);
    EXPECT_EQ(delegate->reloads, 0);

    release.set_value();
    settle();
    EXPECT_EQ(engine->loadsInFlight(), 0);
    EXPECT_EQ(
        ids(engine->norSessionArray()), (std::vector<std::string> { "20002_1001", "20001_1001" }));
    EXPECT_EQ(ids(engine->topSessionArray()), std::vector<std::string> { "20003_1001" });
    EXPECT_NE(engine->isSessionExistWithID("20001_1001"), nullptr);
    EXPECT_EQ(engine->unreadTotal(), 6);
    EXPECT_EQ(delegate->icon, 6);
    EXPECT_EQ(delegate->reloads, 1);
}

TEST_F(JTConversationEngineLoadTest, AMessageMergedBeforeTheReadIsInItAndNoneIsListedTwice)
{
    ASSERT_TRUE(store_->updateSessionTable({ conversation("20001", 100) }));
    std::promise<void> release;
    JTConversationEngineTestApi::holdWriter(*engine, release.get_future().share());
    // The message is queued before the read; the read runs after its merge.
    engine->receiveMessage(text("10003_1001", "先到的"));
    engine->reLoadLocalData();
    release.set_value();
    settle();

    EXPECT_EQ(
        ids(engine->norSessionArray()), (std::vector<std::string> { "10003_1001", "20001_1001" }));
    EXPECT_EQ(engine->sessionSet().size(), 2u);
    EXPECT_EQ(JTConversationEngineTestApi::mergesInFlight(*engine), 0);
}

TEST_F(JTConversationEngineLoadTest, AConversationListedWhileTheReadRunsStaysListed)
{
    ASSERT_TRUE(store_->updateSessionTable({ conversation("20001", 100) }));
    std::promise<void> release;
    JTConversationEngineTestApi::holdWriter(*engine, release.get_future().share());
    engine->reLoadLocalData();
    // Listed on main before the stored list is back, and not stored when it was read.
    auto fresh = conversation("20009", 500);
    engine->refreshDataWithSession(fresh);
    release.set_value();
    settle();

    EXPECT_EQ(
        ids(engine->norSessionArray()), (std::vector<std::string> { "20009_1001", "20001_1001" }));
    EXPECT_EQ(engine->isSessionExistWithID("20009_1001"), fresh);
}

// Newest first: a conversation that an incoming message makes takes its place by the time of
// that message at once, not only after its next message.
TEST_F(JTConversationEngineLoadTest, ANewConversationIsListedByTheTimeOfItsFirstMessage)
{
    const auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now());
    ASSERT_TRUE(store_->updateSessionTable(
        { conversation("20001", now - 300), conversation("20002", now - 100) }));
    engine->reLoadLocalData();
    settle();
    ASSERT_EQ(
        ids(engine->norSessionArray()), (std::vector<std::string> { "20002_1001", "20001_1001" }));

    struct Case {
        const char* from;
        std::int64_t age;  // seconds before now
        std::vector<std::string> listed;
        const char* row;
    };
    for (const Case& c :
        { Case { "10003_1001", 200, { "20002_1001", "10003_1001", "20001_1001" }, "insert 2,1" },
            Case { "10005_1001", 400, { "20002_1001", "10003_1001", "20001_1001", "10005_1001" },
                "insert 2,3" },
            Case { "10007_1001", 0,
                { "10007_1001", "20002_1001", "10003_1001", "20001_1001", "10005_1001" },
                "insert 2,0" } }) {
        SCOPED_TRACE(c.from);
        delegate->rows.clear();
        auto m = text(c.from, "一条");
        m->timeStamp = now - c.age;
        engine->receiveMessage(m);
        settle();
        EXPECT_EQ(ids(engine->norSessionArray()), c.listed);
        EXPECT_EQ(delegate->rows, std::vector<std::string> { c.row });
    }
    // The stored list reads back in the same order.
    engine->reLoadLocalData();
    settle();
    EXPECT_EQ(ids(engine->norSessionArray()),
        (std::vector<std::string> {
            "10007_1001", "20002_1001", "10003_1001", "20001_1001", "10005_1001" }));
}

}  // namespace

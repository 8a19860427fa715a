// Where the contacts sync does its work: the answer is parsed and written on the sync queue,
// never on main, and the caller hears once, on main. A corp switch at the worst moment (the
// answer parsed, the write about to start) writes nothing into the corp switched to, and a
// damaged answer never reaches the write. Time-outs stay on the TestClock; waits end on the
// caller's block, then the network and queues settle before anything is counted.
#include "app/service/internal/ContactsSyncTestApi.h"
#include "tests/app/service/ServiceTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <mutex>

namespace servicetest {
namespace {

using jtservice::ContactsSyncTestApi;

// What one sync told its caller, and on which thread.
struct Heard {
    int successes = 0;
    int failures = 0;
    bool offMain = false;  // a block ran on another thread
    std::optional<JTError> error;
    std::optional<std::string> stampSeen;  // the stamp when the success block ran
};

// What the hook before the write saw.
struct HookRecord {
    std::mutex mutex;
    int runs = 0;
    bool onMain = false;
    std::string queueLabel;
};

class ContactsSyncThreadTest : public ServiceTest {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock_);
        ServiceTest::SetUp();
        ContactsSyncTestApi::setBeforeWrite([this] {
            std::lock_guard lock(hook_.mutex);
            ++hook_.runs;
            hook_.onMain = hook_.onMain || foundation::RunLoop::isMainThread();
            hook_.queueLabel = foundation::DispatchQueue::currentLabel();
            if (duringWrite_)
                duringWrite_();
        });
    }
    void TearDown() override
    {
        ContactsSyncTestApi::setBeforeWrite(nullptr);
        ServiceTest::TearDown();
        foundation::Clock::setShared(nullptr);
    }

    // Starts a sync of the current corp, waits for its block, then lets everything settle.
    Heard syncAndSettle()
    {
        Heard heard;
        std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
        JTPlatformManager::getCorpContactsOnlineWithCorpID(
            corp,
            [&] {
                ++heard.successes;
                heard.offMain = heard.offMain || !foundation::RunLoop::isMainThread();
                heard.stampSeen = stamp();
            },
            [&](const JTError& e) {
                ++heard.failures;
                heard.offMain = heard.offMain || !foundation::RunLoop::isMainThread();
                heard.error = e;
            });
        EXPECT_TRUE(wait([&] { return heard.successes + heard.failures >= 1; }));
        EXPECT_TRUE(testsupport::settleNetwork());
        return heard;
    }

    void resetHook()
    {
        std::lock_guard lock(hook_.mutex);
        hook_.runs = 0;
        hook_.onMain = false;
        hook_.queueLabel.clear();
    }
    int hookRuns()
    {
        std::lock_guard lock(hook_.mutex);
        return hook_.runs;
    }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    HookRecord hook_;
    // Runs inside the hook, on the sync queue.
    std::function<void()> duringWrite_;
};

struct ModeCase {
    const char* name;
    bool whole;
};

class ContactsSyncModeTest : public ContactsSyncThreadTest,
                             public testing::WithParamInterface<ModeCase> { };

TEST_P(ContactsSyncModeTest, ParsesAndWritesOnTheSyncQueueAndReportsOnceOnMain)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;
    if (GetParam().whole)
        JTProfile::shareInstance()->setContactsTimeStamp("0");
    auto stampBefore = stamp();
    ASSERT_FALSE(people("1001")["10002"]);
    resetHook();

    Heard heard = syncAndSettle();

    EXPECT_EQ(heard.successes, 1);
    EXPECT_EQ(heard.failures, 0);
    EXPECT_FALSE(heard.offMain);
    EXPECT_EQ(hookRuns(), 1);
    EXPECT_FALSE(hook_.onMain);
    EXPECT_EQ(hook_.queueLabel, ContactsSyncTestApi::queue()->label());
    // The write happened, and the stamp moved after it, before the caller heard.
    EXPECT_TRUE(people("1001")["10002"]);
    EXPECT_NE(stamp(), stampBefore);
    EXPECT_EQ(heard.stampSeen, stamp());
    ASSERT_EQ(contactRequests().back().query, GetParam().whole ? "fast=true" : "fast=false");
}

INSTANTIATE_TEST_SUITE_P(, ContactsSyncModeTest,
    testing::Values(ModeCase { "Whole", true }, ModeCase { "Changes", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContactsSyncThreadTest, CorpSwitchRightBeforeTheWriteLeavesTheOtherCorpAlone)
{
    // Both corps synced once, 1001 entered last.
    ASSERT_TRUE(login().has_value());
    ASSERT_EQ(enterCorp("1002"), std::nullopt);
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto otherPeople = people("1002");
    auto otherStamp = stamp();
    ASSERT_FALSE(otherPeople.empty());
    ASSERT_TRUE(otherStamp.has_value());
    ASSERT_EQ(enterCorp("1001"), std::nullopt);
    ASSERT_EQ(syncContacts(), std::nullopt);

    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;
    JTProfile::shareInstance()->setContactsTimeStamp("0");
    resetHook();
    // The user enters 1002 while the answer of 1001 waits for its write.
    duringWrite_ = [] { JTProfile::shareInstance()->setCorpID(foundation::Value("1002")); };
    Heard heard = syncAndSettle();

    EXPECT_EQ(hookRuns(), 1);
    EXPECT_EQ(heard.successes, 1);
    EXPECT_EQ(heard.failures, 0);
    EXPECT_FALSE(heard.offMain);
    ASSERT_EQ(JTProfile::shareInstance()->getCorpID(), "1002");
    EXPECT_EQ(people("1002"), otherPeople);
    EXPECT_TRUE(people("1001").empty()) << "the store of 1002 holds no row of 1001";
    EXPECT_EQ(stamp(), otherStamp);
    // Back in 1001: its rows took the answer, its stamp stayed for the next download to repeat.
    JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
    EXPECT_TRUE(people("1001")["10002"]);
    EXPECT_EQ(stamp(), "0");
}

TEST_F(ContactsSyncThreadTest, DamagedAnswerNeverReachesTheWriteAndFailsOnceOnMain)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto before = people("1001");
    auto stampBefore = stamp();
    JTProfile::shareInstance()->setContactsTimeStamp("0");
    resetHook();

    server_->damageContactAnswers(1);
    Heard heard = syncAndSettle();

    EXPECT_EQ(heard.successes, 0);
    EXPECT_EQ(heard.failures, 1);
    EXPECT_FALSE(heard.offMain);
    ASSERT_TRUE(heard.error.has_value());
    EXPECT_EQ(heard.error->reason, "invalid_answer");
    EXPECT_EQ(hookRuns(), 0);
    EXPECT_EQ(people("1001"), before);
    EXPECT_EQ(stamp(), "0");
    EXPECT_NE(stampBefore, std::nullopt);
}

TEST_F(ContactsSyncThreadTest, TwoSyncsStartedTogetherEachReportOnceAndLeaveOneBook)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto everyone = people("1001");
    JTProfile::shareInstance()->setContactsTimeStamp("0");
    resetHook();

    int successes = 0;
    int failures = 0;
    for (int i = 0; i < 2; ++i) {
        JTPlatformManager::getCorpContactsOnlineWithCorpID(
            "1001", [&] { ++successes; }, [&](const JTError&) { ++failures; });
    }
    EXPECT_TRUE(wait([&] { return successes + failures >= 2; }));
    EXPECT_TRUE(testsupport::settleNetwork());

    EXPECT_EQ(successes, 2);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(hookRuns(), 2);
    EXPECT_EQ(people("1001"), everyone);
}

}  // namespace
}  // namespace servicetest

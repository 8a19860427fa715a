// Where the contacts sync does its work: the answer is parsed and written on the sync queue,
// never on main, and the caller hears once, on main. A corp switch at the worst moment (the
// answer parsed, the write about to start) writes nothing into the corp switched to, a reset
// of the stamp at any moment of a download is kept for the next, and a damaged answer never
// reaches the write. Time-outs stay on the TestClock; waits end on the
// caller's block, then the network and queues settle before anything is counted.
#include "app/service/internal/ContactsSyncTestApi.h"
#include "tests/app/service/ServiceTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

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

    // Starts a sync of 1001 whose blocks write into `heard`.
    static void start(Heard& heard)
    {
        JTPlatformManager::getCorpContactsOnlineWithCorpID(
            "1001",
            [&heard] {
                ++heard.successes;
                heard.offMain = heard.offMain || !foundation::RunLoop::isMainThread();
            },
            [&heard](const JTError& e) {
                ++heard.failures;
                heard.offMain = heard.offMain || !foundation::RunLoop::isMainThread();
                heard.error = e;
            });
    }
    static bool reported(const Heard& heard) { return heard.successes + heard.failures >= 1; }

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

// The contact download's key at the stand-in, for holding its requests or answers.
constexpr const char* kContactsPath = "corps/1001/contact";

TEST_F(ContactsSyncThreadTest, TwoSyncsStartedTogetherEachReportOnceAndLeaveOneBook)
{
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto everyone = people("1001");
    JTProfile::shareInstance()->setContactsTimeStamp("0");
    resetHook();
    server_->clearRecordedRequests();

    // The first download waits at the server, so the second call is made while it runs.
    server_->holdNextRequests("GET", kContactsPath);
    Heard first, second;
    start(first);
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    start(second);
    server_->releaseHeldRequests();
    EXPECT_TRUE(wait([&] { return reported(first) && reported(second); }));
    EXPECT_TRUE(testsupport::settleNetwork());

    for (const Heard* heard : { &first, &second }) {
        EXPECT_EQ(heard->successes, 1);
        EXPECT_EQ(heard->failures, 0);
        EXPECT_FALSE(heard->offMain);
    }
    // The second asked from the stamp the first left, after the first was written: nothing
    // had changed, so nothing more was written.
    auto requests = contactRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "fast=true");
    EXPECT_EQ(header(requests[0], "if-modified-since"), std::nullopt);
    EXPECT_EQ(requests[1].query, "fast=false");
    EXPECT_EQ(header(requests[1], "if-modified-since"), stamp());
    EXPECT_EQ(requests[1].status, 304);
    EXPECT_EQ(hookRuns(), 1);
    EXPECT_EQ(people("1001"), everyone);
}

// When a reload notice clears the stamp while a download runs.
enum class ResetMoment {
    RequestHeld,  // the request waits at the server, its answer not made yet
    AnswerHeld,  // the answer is made and waits at the server
    BeforeWrite,  // the answer is read and about to be written
};

struct ResetCase {
    const char* name;
    bool fromReset;  // the download itself asks for the whole book after an earlier reset
    ResetMoment moment;
    friend void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }
};

class ContactsSyncResetTest : public ContactsSyncThreadTest,
                              public testing::WithParamInterface<ResetCase> { };

// A reload notice asks for the whole book because the server changed what a changes answer
// does not carry. One that comes while a download runs is kept whatever that download asked
// from, also when it wrote the same "0" the download started from: the answer on its way may
// have been made before the change.
TEST_P(ContactsSyncResetTest, ResetWhileADownloadRunsMakesTheNextOneWhole)
{
    const ResetCase& c = GetParam();
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    auto everyone = people("1001");
    ASSERT_FALSE(everyone.at("10002"));
    // A change, so that a changes download has rows to write.
    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;
    everyone["10002"] = true;
    if (c.fromReset)
        JTProfile::shareInstance()->setContactsTimeStamp("0");
    const auto stampBefore = stamp();
    server_->clearRecordedRequests();
    resetHook();

    auto reset = [] { JTProfile::shareInstance()->setContactsTimeStamp("0"); };
    if (c.moment == ResetMoment::RequestHeld)
        server_->holdNextRequests("GET", kContactsPath);
    if (c.moment == ResetMoment::AnswerHeld)
        server_->holdNextAnswers("GET", kContactsPath);
    if (c.moment == ResetMoment::BeforeWrite)
        duringWrite_ = reset;
    Heard heard;
    start(heard);
    if (c.moment != ResetMoment::BeforeWrite) {
        ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
        reset();
        server_->releaseHeldRequests();
    }
    EXPECT_TRUE(wait([&] { return reported(heard); }));
    EXPECT_TRUE(testsupport::settleNetwork());

    EXPECT_EQ(heard.successes, 1);
    EXPECT_EQ(heard.failures, 0);
    EXPECT_EQ(hookRuns(), 1);
    EXPECT_EQ(people("1001"), everyone);
    auto requests = contactRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, c.fromReset ? "fast=true" : "fast=false");
    EXPECT_EQ(header(requests[0], "if-modified-since"), c.fromReset ? std::nullopt : stampBefore);
    EXPECT_EQ(stamp(), "0") << "the reset was lost";

    // The next download asks for the whole book, and the stamp moves on after it.
    duringWrite_ = nullptr;  // the queue is idle: settled above
    server_->clearRecordedRequests();
    ASSERT_EQ(syncContacts(), std::nullopt);
    requests = contactRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "fast=true");
    EXPECT_EQ(header(requests[0], "if-modified-since"), std::nullopt);
    EXPECT_NE(stamp(), "0");
    EXPECT_EQ(people("1001"), everyone);
}

INSTANTIATE_TEST_SUITE_P(, ContactsSyncResetTest,
    testing::Values(ResetCase { "ChangesRequestHeld", false, ResetMoment::RequestHeld },
        ResetCase { "ChangesAnswerHeld", false, ResetMoment::AnswerHeld },
        ResetCase { "ChangesBeforeWrite", false, ResetMoment::BeforeWrite },
        ResetCase { "WholeRequestHeld", true, ResetMoment::RequestHeld },
        ResetCase { "WholeAnswerHeld", true, ResetMoment::AnswerHeld },
        ResetCase { "WholeBeforeWrite", true, ResetMoment::BeforeWrite }),
    [](const auto& info) { return std::string(info.param.name); });

// What the download that served the calls made while the first ran asked for.
enum class FollowUp {
    None,  // nothing: the calls that waited failed before asking
    SinceFirst,  // the changes since the stamp the first download left
    SinceBefore,  // the changes since the stamp before the first (it failed)
    Whole,  // the whole book
};

struct OverlapCase {
    const char* name;
    bool damageFirst;  // the first answer arrives cut in half
    bool resetStamp;  // a reload notice clears the stamp before the later calls
    bool switchCorp;  // the user enters 1002 before the first answer arrives
    std::optional<std::string> firstFailure;  // reason; nullopt: success
    std::optional<std::string> laterFailure;
    FollowUp followUp;
    friend void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.name; }
};

class ContactsSyncOverlapTest : public ContactsSyncThreadTest,
                                public testing::WithParamInterface<OverlapCase> { };

// Three syncs overlap: the first one's answer is made at the server and held there; then 10002
// changes again and two more calls come. Were the later downloads sent at once, their newer
// answers would be written first and the held, older one last, taking the rows and the stamp
// back. Each caller hears once, and the book ends as the server has it.
TEST_P(ContactsSyncOverlapTest, LaterCallsFollowTheRunningDownload)
{
    const OverlapCase& c = GetParam();
    enterOwnCorp();
    ASSERT_EQ(syncContacts(), std::nullopt);
    const auto everyone = people("1001");
    ASSERT_TRUE(everyone.count("10002"));
    ASSERT_FALSE(everyone.at("10002"));
    const auto stampBefore = stamp();
    ASSERT_TRUE(stampBefore.has_value());
    resetHook();
    server_->clearRecordedRequests();

    std::string error;
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 6, &error)) << error;  // visible to 张伟
    if (c.damageFirst)
        server_->damageContactAnswers(1);
    server_->holdNextAnswers("GET", kContactsPath);
    Heard heard[3];
    start(heard[0]);
    ASSERT_TRUE(wait([&] { return server_->heldRequestCount() == 1; }));
    ASSERT_TRUE(server_->setVisibleCode(1001, 10002, 3, &error)) << error;  // hidden again
    if (c.resetStamp)
        JTProfile::shareInstance()->setContactsTimeStamp("0");
    start(heard[1]);
    start(heard[2]);
    if (c.switchCorp)
        JTProfile::shareInstance()->setCorpID(foundation::Value("1002"));
    // Whatever the later calls set off is done before the first answer may go.
    ASSERT_TRUE(testsupport::settleNetwork(30, 1));
    server_->releaseHeldRequests();
    EXPECT_TRUE(
        wait([&] { return reported(heard[0]) && reported(heard[1]) && reported(heard[2]); }));
    EXPECT_TRUE(testsupport::settleNetwork());

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& expected = i == 0 ? c.firstFailure : c.laterFailure;
        EXPECT_EQ(heard[i].successes, expected ? 0 : 1);
        EXPECT_EQ(heard[i].failures, expected ? 1 : 0);
        EXPECT_FALSE(heard[i].offMain);
        if (expected && heard[i].error)
            EXPECT_EQ(heard[i].error->reason, *expected);
    }

    const auto requests = contactRequests();
    if (c.followUp == FollowUp::None) {
        // Back in 1001: the first answer was written there; the stamp stayed behind it.
        JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
        EXPECT_TRUE(people("1001").at("10002"));
        EXPECT_EQ(stamp(), stampBefore);
    } else {
        // The rows are the server's, and the stamp is its newest: asking again changes nothing.
        EXPECT_EQ(people("1001"), everyone);
        server_->clearRecordedRequests();
        ASSERT_EQ(syncContacts(), std::nullopt);
        ASSERT_EQ(contactRequests().size(), 1u);
        EXPECT_EQ(contactRequests()[0].status, 304);
        EXPECT_EQ(people("1001"), everyone);
    }

    // One download at a time: the first, then one for both later calls.
    ASSERT_EQ(requests.size(), c.followUp == FollowUp::None ? 1u : 2u);
    EXPECT_EQ(header(requests[0], "if-modified-since"), stampBefore);
    if (c.followUp == FollowUp::None)
        return;
    const auto since = header(requests[1], "if-modified-since");
    switch (c.followUp) {
    case FollowUp::SinceFirst:
        EXPECT_NE(since, stampBefore);
        EXPECT_TRUE(since.has_value());
        break;
    case FollowUp::SinceBefore:
        EXPECT_EQ(since, stampBefore);
        break;
    case FollowUp::Whole:
        EXPECT_EQ(requests[1].query, "fast=true");
        EXPECT_EQ(since, std::nullopt);
        break;
    case FollowUp::None:
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(, ContactsSyncOverlapTest,
    testing::Values(OverlapCase { "LaterChange", false, false, false, std::nullopt, std::nullopt,
                        FollowUp::SinceFirst },
        OverlapCase { "FirstAnswerDamaged", true, false, false, "invalid_answer", std::nullopt,
            FollowUp::SinceBefore },
        OverlapCase { "StampClearedMeanwhile", false, true, false, std::nullopt, std::nullopt,
            FollowUp::Whole },
        OverlapCase { "CorpSwitchedMeanwhile", false, false, true, std::nullopt, "no_store",
            FollowUp::None }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace servicetest

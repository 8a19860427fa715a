#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

class TestClockTest : public testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_shared<TestClock>();
        Clock::setShared(clock_);
    }
    void TearDown() override { Clock::setShared(nullptr); }

    std::shared_ptr<TestClock> clock_;
};

TEST_F(TestClockTest, CallsFireInDueOrderWithTiesInSchedulingOrder)
{
    std::vector<std::string> fired;
    clock_->after(2.0, [&] { fired.push_back("b"); });
    clock_->after(1.0, [&] { fired.push_back("a"); });
    clock_->after(2.0, [&] { fired.push_back("c"); });
    clock_->after(3.5, [&] { fired.push_back("late"); });

    clock_->runFor(1.0);
    EXPECT_EQ(fired, (std::vector<std::string> { "a" }));
    clock_->runFor(1.0);
    EXPECT_EQ(fired, (std::vector<std::string> { "a", "b", "c" }));
    clock_->runFor(1.0);
    EXPECT_EQ(clock_->pendingCount(), 1u);
}

TEST_F(TestClockTest, TimeAdvancesToEachDueCallAndThenToTheTarget)
{
    double start = clock_->now();
    double seenAt = 0;
    clock_->after(0.25, [&] { seenAt = clock_->now() - start; });
    clock_->runFor(1.0);
    EXPECT_DOUBLE_EQ(seenAt, 0.25);
    EXPECT_DOUBLE_EQ(clock_->now() - start, 1.0);
}

TEST_F(TestClockTest, CallsScheduledWhileFiringFireInTheSameRunWhenDue)
{
    int count = 0;
    std::function<void()> again = [&] {
        ++count;
        clock_->after(1.0, again);
    };
    clock_->after(1.0, again);
    clock_->runFor(5.0);
    EXPECT_EQ(count, 5);
}

TEST_F(TestClockTest, CancelledCallsNeverFire)
{
    bool fired = false;
    TimerID id = clock_->after(1.0, [&] { fired = true; });
    EXPECT_TRUE(clock_->cancel(id));
    EXPECT_FALSE(clock_->cancel(id));
    clock_->runFor(2.0);
    EXPECT_FALSE(fired);
}

TEST_F(TestClockTest, BackgroundQueueCallsRunBeforeRunForReturns)
{
    auto queue = DispatchQueue::createSerial("test.serial");
    std::atomic<int> ran { 0 };
    queue->after(1.0, [&] { ran = 1; });
    clock_->runFor(0.5);
    EXPECT_EQ(ran.load(), 0);
    clock_->runFor(0.5);
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(TestClockTest, RunUntilIdleDrainsMainAndBackgroundWork)
{
    std::vector<int> order;
    DispatchQueue::global()->async(
        [&] { DispatchQueue::main()->async([&] { order.push_back(2); }); });
    DispatchQueue::main()->async([&] { order.push_back(1); });
    EXPECT_TRUE(clock_->runUntilIdle());
    ASSERT_EQ(order.size(), 2u);
}

TEST_F(TestClockTest, RunUntilIdleWaitsForWorkHandedAlongSerialQueues)
{
    // Each hop starts on the pool only after the previous one ran, so the background count
    // touches zero nowhere on the way; main hears last.
    auto first = DispatchQueue::createSerial("test.hop.1");
    auto second = DispatchQueue::createSerial("test.hop.2");
    auto third = DispatchQueue::createSerial("test.hop.3");
    std::vector<std::string> heard;
    first->async([&] {
        second->sync([&] {
            third->async([&] { DispatchQueue::main()->async([&] { heard.push_back("main"); }); });
        });
    });
    EXPECT_TRUE(clock_->runUntilIdle());
    EXPECT_EQ(heard, (std::vector<std::string> { "main" }));
    EXPECT_EQ(DispatchQueue::backgroundWorkCount(), 0u);
}

TEST_F(TestClockTest, BackgroundTaskWaitingForMainDoesNotDeadlock)
{
    std::atomic<bool> done { false };
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->sync([] {});
        done = true;
    });
    EXPECT_TRUE(clock_->runUntilIdle());
    EXPECT_TRUE(done.load());
}

TEST_F(TestClockTest, RepeatingTimerFiresEveryIntervalUntilInvalidated)
{
    int fired = 0;
    auto timer = Timer::scheduled(1.0, true, [&](Timer& t) {
        if (++fired == 3)
            t.invalidate();
    });
    clock_->runFor(10.0);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TestClockTest, OneShotTimerFiresOnceAndInvalidatedTimerNever)
{
    int once = 0, never = 0;
    auto a = Timer::scheduled(0.5, false, [&](Timer&) { ++once; });
    auto b = Timer::scheduled(0.5, false, [&](Timer&) { ++never; });
    b->invalidate();
    clock_->runFor(3.0);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(never, 0);
    EXPECT_FALSE(a->isValid());
}

TEST(RealClockTest, AfterRunsOnTheMainQueue)
{
    Clock::setShared(nullptr);
    bool fired = false;
    bool onMain = false;
    Clock::shared()->after(0.01, [&] {
        fired = true;
        onMain = RunLoop::isMainThread();
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return fired; }, 5.0));
    EXPECT_TRUE(onMain);
}

TEST(RealClockTest, CancelBeforeDueStopsTheCall)
{
    RealClock clock;
    bool fired = false;
    TimerID id = clock.after(0.05, [&] { fired = true; });
    EXPECT_TRUE(clock.cancel(id));
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(fired);
}

// A due call is handed to its queue and waits there behind whatever that queue is doing; a
// task in the way may cancel it (a scroll view restarting its motion), and then it must not run.
TEST(RealClockTest, CancelStopsACallHandedToItsQueueThatHasNotStarted)
{
    struct Case {
        const char* name;
        bool onMain;
    };
    for (const Case& c : { Case { "main queue", true }, Case { "serial queue", false } }) {
        SCOPED_TRACE(c.name);
        RealClock clock;
        RunLoop::main().drain();
        auto serial = DispatchQueue::createSerial("test.clock.handed");
        std::promise<void> release;
        auto gate = release.get_future().share();
        std::promise<void> blocked;
        if (c.onMain) {
            blocked.set_value();
        } else {
            serial->async([gate, &blocked] {
                blocked.set_value();
                gate.wait();
            });
        }
        blocked.get_future().wait();
        std::atomic<int> ran { 0 };
        TimerID id = clock.after(
            0, [&ran] { ++ran; }, c.onMain ? nullptr : serial);
        // Calls are handed over in due order: once the marker (due later, on another queue)
        // has run, the first call waits in its queue.
        std::promise<void> marked;
        clock.after(
            0.001, [&marked] { marked.set_value(); }, DispatchQueue::global());
        ASSERT_EQ(
            marked.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        if (c.onMain) {
            ASSERT_EQ(RunLoop::main().queuedCount(), 1u);
        }

        EXPECT_TRUE(clock.cancel(id));
        EXPECT_FALSE(clock.cancel(id));
        release.set_value();
        serial->sync([] {});
        RunLoop::main().drain();
        EXPECT_EQ(ran.load(), 0);
    }
}

TEST(RealClockTest, ACallThatRanCannotBeCancelled)
{
    RealClock clock;
    bool fired = false;
    TimerID id = clock.after(0, [&] { fired = true; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fired; }, 10.0));
    EXPECT_FALSE(clock.cancel(id));
}

// The timer thread sleeps until its first call: a call due sooner must wake it, one due later
// must still fire in its turn.
TEST(RealClockTest, CallsFireInDueOrderWhateverTheOrderTheyCameIn)
{
    RealClock clock;
    std::vector<std::string> fired;
    clock.after(3600, [&] { fired.push_back("hour"); });
    clock.after(0.01, [&] { fired.push_back("first"); });
    // Once the first has fired the thread sleeps until the hour is up, unless woken.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !fired.empty(); }, 10.0));
    clock.after(0.02, [&] { fired.push_back("soon"); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fired.size() >= 2; }, 10.0));
    clock.after(0.3, [&] { fired.push_back("late"); });
    clock.after(0.6, [&] { fired.push_back("last"); });
    clock.after(0.02, [&] { fired.push_back("sooner"); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fired.size() >= 5; }, 10.0));
    EXPECT_EQ(fired, (std::vector<std::string> { "first", "soon", "sooner", "late", "last" }));
}

// Calls still waiting when the clock goes (at exit) may hold views; they must die on the thread
// that drops the clock, at once, not later on the timer thread.
TEST(RealClockTest, DroppedClockReleasesWaitingCallsOnTheDroppingThread)
{
    struct Witness {
        Witness(std::atomic<bool>* r, std::thread::id* w)
            : released(r)
            , where(w)
        {
        }
        Witness(const Witness&) = delete;
        Witness& operator=(const Witness&) = delete;
        std::atomic<bool>* released;
        std::thread::id* where;
        ~Witness()
        {
            *where = std::this_thread::get_id();
            released->store(true);
        }
    };
    std::atomic<bool> released { false };
    std::thread::id where;
    {
        RealClock clock;
        auto witness = std::make_shared<Witness>(&released, &where);
        clock.after(3600, [witness] {});
        witness.reset();
        EXPECT_FALSE(released.load());
    }
    EXPECT_TRUE(released.load());
    EXPECT_EQ(where, std::this_thread::get_id());
}

// A screen waiting on the shared clock cancels its timer as it dies; when the shared clock is
// replaced, that death happens while the old clock is let go and must not wait for itself.
TEST(RealClockTest, ReplacingTheSharedClockLetsItsWaitingCallsAskForTheClock)
{
    struct AsksAsItDies {
        std::atomic<bool>* asked;
        ~AsksAsItDies()
        {
            (void)Clock::shared()->cancel(0);
            asked->store(true);
        }
    };
    std::atomic<bool> asked { false };
    std::atomic<bool> replaced { false };
    Clock::setShared(std::make_shared<RealClock>());
    {
        auto dying = std::make_shared<AsksAsItDies>(AsksAsItDies { &asked });
        Clock::shared()->after(3600, [dying] {});
    }
    std::thread replacer([&] {
        Clock::setShared(nullptr);
        replaced.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!replaced.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!replaced.load()) {
        // The lock stays taken: every later test would hang on it, so the run ends here.
        std::fprintf(stderr, "replacing the shared clock waits for itself\n");
        std::_Exit(1);
    }
    replacer.join();
    EXPECT_TRUE(asked.load());
}

}  // namespace
}  // namespace foundation

/*
 * Exercises serial, concurrent, main and global dispatch queues, together with DispatchGroup and
 * DispatchSemaphore, on real threads. A typical test sends work with async, then puts up a fence
 * (an empty sync or syncBarrier, a group wait, or a turn of the main run loop) before it reads the
 * results. Many of those results are plain locals captured by reference, so the fence both orders
 * the memory accesses and keeps the locals alive while tasks use them. Time limits on waits turn a
 * hang into a failure. The pool tests take their load from the shared pool's width, since the
 * behaviour they look for appears when its threads are all occupied.
 */
#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/internal/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

TEST(DispatchQueueTest, SerialQueueRunsTasksInOrderOneAtATime)
{
    auto queue = DispatchQueue::createSerial("test.order");
    // No lock guards this vector: the one-at-a-time promise of the queue is what keeps the pushes
    // apart.
    std::vector<int> seen;
    std::atomic<int> concurrent { 0 }, maxConcurrent { 0 };
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            // A task running alone counts 1 here. If a second one entered before the first had
            // decremented, it would count 2 and raise the maximum checked at the end.
            int now = ++concurrent;
            maxConcurrent = std::max(maxConcurrent.load(), now);
            seen.push_back(i);
            --concurrent;
        });
    }
    // The empty sync is queued behind the 200 tasks, so its return means they have all run and
    // their writes can be read here.
    queue->sync([] {});
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_EQ(maxConcurrent.load(), 1);
}

TEST(DispatchQueueTest, SyncOnOwnSerialQueueRunsInline)
{
    auto queue = DispatchQueue::createSerial("test.inline");
    bool inner = false;
    queue->sync([&] {
        EXPECT_TRUE(queue->isCurrent());
        // Queued in the usual way, this would wait for the outer task, which is itself waiting for
        // this one. Running it inline is what lets both end.
        queue->sync([&] { inner = true; });
    });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueueTest, MainQueueTasksRunOnTheMainThread)
{
    std::thread::id ranOn;
    bool done = false;
    // The hop through the global queue makes the post to the main queue come from another queue's
    // task instead of from the test body.
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->async([&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
    });
    // Main-queue tasks advance while this thread turns the run loop. The task and the predicate
    // then run on the same thread, which is why done and ranOn need no atomics.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 5.0));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(RunLoop::isMainThread());
}

TEST(DispatchQueueTest, BarrierWaitsForRunningTasksAndRunsAlone)
{
    auto queue = DispatchQueue::createConcurrent("test.barrier");
    std::mutex mutex;
    std::vector<std::string> events;
    std::atomic<int> running { 0 };
    // Starts at zero, so the three readers park until the test signals, and the barrier is queued
    // while they are still unfinished.
    DispatchSemaphore release(0);
    for (int i = 0; i < 3; ++i) {
        queue->async([&] {
            ++running;
            release.wait(5.0);
            {
                std::lock_guard lock(mutex);
                events.push_back("reader");
            }
            --running;
        });
    }
    queue->asyncBarrier([&] {
        std::lock_guard lock(mutex);
        // A count of zero does not prove the wait by itself, as a barrier that ran before any
        // reader started would see zero too. Its place at index 3 of events supplies the other
        // half: three readers pushed before it.
        events.push_back(running.load() == 0 ? "barrier-alone" : "barrier-overlap");
    });
    queue->async([&] {
        std::lock_guard lock(mutex);
        events.push_back("after");
    });
    for (int i = 0; i < 3; ++i)
        release.signal();
    // Waits for everything sent earlier, including the "after" task: 3 readers + 1 barrier + 1
    // later task = 5 events.
    queue->syncBarrier([] {});
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3], "barrier-alone");
    EXPECT_EQ(events[4], "after");
}

TEST(DispatchQueueTest, ConcurrentQueueRunsTasksInParallel)
{
    auto queue = DispatchQueue::createConcurrent("test.parallel");
    DispatchSemaphore bothStarted(0);
    DispatchSemaphore proceed(0);
    std::atomic<bool> sawBoth { false };
    queue->async([&] {
        bothStarted.signal();
        proceed.wait(5.0);
    });
    queue->async([&] {
        bothStarted.signal();
        proceed.wait(5.0);
    });
    // Each task parks on proceed after it signals, so collecting two signals means both were
    // inside at once. The result is kept and checked at the end, so the tasks are let go first
    // even when it is false.
    sawBoth = bothStarted.wait(5.0) && bothStarted.wait(5.0);
    // One signal per parked task; without them the tasks would sit out their five-second waits.
    proceed.signal();
    proceed.signal();
    // Keeps the two semaphores, which are locals, in scope until both tasks have finished with
    // them.
    queue->syncBarrier([] {});
    EXPECT_TRUE(sawBoth.load());
}

TEST(DispatchQueueTest, CurrentLabelNamesTheRunningQueue)
{
    auto queue = DispatchQueue::createSerial("receive.msg.queue");
    std::string label;
    queue->sync([&] { label = DispatchQueue::currentLabel(); });
    EXPECT_EQ(label, "receive.msg.queue");
}

// A thread may post to the process-wide queues while the process exits (the clock's timer
// thread, the HTTP I/O thread). The exit handler below is registered before this process first
// asks for the queues, so it runs after every static made since: the queues must still be
// there for a thread it starts, and take its work.
TEST(DispatchQueueTest, ProcessWideQueuesTakeWorkFromAThreadWhileTheProcessExits)
{
    // In this style the child process runs the test binary again from the start instead of
    // continuing from a fork. It therefore begins without queues or threads left by earlier tests,
    // which the registration order below depends on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto exitWithQueuesInUse = [] {
        // Never destroyed: the handler reads them after the statics are gone.
        static auto* mainQueue = new std::weak_ptr<DispatchQueue>();
        // Weak pointers watch the queues without owning them. A shared pointer kept here would
        // hold the queues alive by itself and the expiry check could not fail.
        static auto* globalQueue = new std::weak_ptr<DispatchQueue>();
        // atexit takes a plain function pointer, so the lambda cannot capture; that is why the two
        // pointers above are static. Handlers and static destructors run in reverse order of
        // registration, so the first one registered runs last.
        std::atexit([] {
            // Each failed check has its own exit code (3, 4 or 5) to tell them apart. _Exit is
            // used because calling exit again from inside an exit handler is undefined.
            if (mainQueue->expired() || globalQueue->expired())
                std::_Exit(3);
            // Nothing turns the main run loop during exit, so a task posted to the main queue
            // stays counted: the count must go from queued to queued + 1.
            const std::size_t queued = RunLoop::main().queuedCount();
            // Left on the heap on purpose: a task that is still running when the handler gives up
            // has a valid flag to write to.
            auto* ran = new std::atomic<bool>(false);
            std::thread([ran] {
                DispatchQueue::main()->async([] {});
                DispatchQueue::global()->async([ran] { ran->store(true); });
            }).join();
            if (RunLoop::main().queuedCount() != queued + 1)
                std::_Exit(4);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Unlike the main-queue task, this one has to run, which takes a pool thread that
            // still works this late in the exit.
            while (!ran->load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            if (!ran->load())
                std::_Exit(5);
        });
        *mainQueue = DispatchQueue::main();
        *globalQueue = DispatchQueue::global();
        // Runs the handler above. The code stays 0 unless a check in the handler replaces it.
        std::exit(0);
    };
    EXPECT_EXIT(exitWithQueuesInUse(), testing::ExitedWithCode(0), "");
}

// Shared pool -----------------------------------------------------------------------------

std::size_t liveThreadCount()
{
    std::size_t count = 0;
    // On Linux this directory has one entry per thread of the process, so counting entries counts
    // threads, whoever started them.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++count;
    }
    return count;
}

// A meeting point that parks its threads the way a long computation would: the pool is not
// told they wait, so it cannot start stand-ins for them.
class Rendezvous {
public:
    // For one use: arrivals are never reset, so once the expected number is reached later calls
    // return true at once.
    explicit Rendezvous(std::size_t expected)
        : expected_(expected)
    {
    }
    // Arrives and waits (real time, at most `realSeconds`) until every party arrived.
    bool arriveAndWait(double realSeconds)
    {
        // The lock covers both the increment and the predicate, so the last arrival cannot slip in
        // between a waiter's check and its sleep.
        std::unique_lock lock(mutex_);
        if (++arrived_ >= expected_)
            all_.notify_all();
        // The predicate is checked again after each wake-up, so a spurious one does not let a
        // party through. The result is false when time runs out with parties still missing.
        return all_.wait_for(lock, std::chrono::duration<double>(realSeconds),
            [this] { return arrived_ >= expected_; });
    }
    // A zero wait counts the arrival and moves on, for a party that is about to block somewhere
    // else.
    void arrive() { (void)arriveAndWait(0); }

private:
    std::mutex mutex_;
    std::condition_variable all_;
    std::size_t expected_;
    std::size_t arrived_ = 0;
};

std::size_t poolWidth()
{
    return internal::WorkerPool::shared().width();
}

TEST(DispatchQueuePoolTest, IdleSerialQueuesAddNoThreads)
{
    // Bring the pool to its full width first: that many tasks waiting for each other can only
    // all run when every pool thread has started.
    const std::size_t width = poolWidth();
    Rendezvous warm(width);
    // Counts the tasks that saw the full meeting. Anything below width means some pool thread
    // never joined, and the baseline taken later would be too low.
    std::atomic<std::size_t> met { 0 };
    DispatchGroup warmed;
    for (std::size_t i = 0; i < width; ++i) {
        warmed.async(DispatchQueue::global(), [&] {
            if (warm.arriveAndWait(10.0))
                ++met;
        });
    }
    // The group's 30 seconds exceed the meeting's 10, so a meeting that fails ends by itself first
    // and shows up in the count below.
    ASSERT_TRUE(warmed.wait(30.0));
    ASSERT_EQ(met.load(), width);

    const std::size_t before = liveThreadCount();
    // Holding on to the queues keeps all 1000 in existence when the threads are counted again.
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    DispatchGroup ran;
    for (int i = 0; i < 1000; ++i) {
        queues.push_back(DispatchQueue::createSerial("test.idle." + std::to_string(i)));
        ran.async(queues.back(), [] {});
    }
    ASSERT_TRUE(ran.wait(30.0));
    // The pool was already at full width, so the queues must have shared its threads. Fewer
    // threads than before is acceptable; more is not.
    EXPECT_LE(liveThreadCount(), before);
}

TEST(DispatchQueuePoolTest, OrderWithinEachQueueHoldsUnderLoad)
{
    constexpr int kQueues = 64;
    constexpr int kProducers = 8;
    constexpr int kTasksPerProducer = 4000;
    // Touched only from the lane's own tasks: a broken serial queue shows as a count here (and
    // as a race under the thread sanitizer).
    struct Lane {
        std::shared_ptr<DispatchQueue> queue;
        // Atomic so that an overlap is detected reliably: fetch_add returns the earlier value, 0
        // for a task that is alone and 1 or more when another is still inside.
        std::atomic<int> inside { 0 };
        int overlaps = 0;
        int outOfOrder = 0;
        int ran = 0;
        // One slot per producer, since order is promised between sends of the same producer while
        // different producers interleave freely. Starting at -1 lets sequence number 0 pass as in
        // order.
        std::vector<int> lastSeen = std::vector<int>(kProducers, -1);
    };
    // Sized once and never grown: the atomic makes Lane immovable, and the tasks keep references
    // to the elements.
    std::vector<Lane> lanes(kQueues);
    for (int i = 0; i < kQueues; ++i)
        lanes[i].queue = DispatchQueue::createSerial("test.lane." + std::to_string(i));

    auto produce = [&lanes](int producer) {
        for (int seq = 0; seq < kTasksPerProducer; ++seq) {
            // 7 and 64 share no factor, so any 64 sends in a row from one producer reach 64
            // different lanes. Producer 3 goes to lanes 3, 10, 17 and so on, and its ninth step
            // wraps: (9 * 7 + 3) % 64 = 2. Within a lane, its numbers rise by 64 each time.
            Lane& lane = lanes[(seq * 7 + producer) % kQueues];
            lane.queue->async([&lane, producer, seq] {
                if (lane.inside.fetch_add(1) != 0)
                    ++lane.overlaps;
                if (seq <= lane.lastSeen[producer])
                    ++lane.outOfOrder;
                lane.lastSeen[producer] = seq;
                ++lane.ran;
                lane.inside.fetch_sub(1);
            });
        }
    };
    // Half the producers are plain threads, half are tasks on the pool itself.
    std::vector<std::thread> threads;
    DispatchGroup pooled;
    for (int p = 0; p < kProducers; ++p) {
        if (p % 2 == 0)
            threads.emplace_back(produce, p);
        else
            pooled.async(DispatchQueue::global(), [&produce, p] { produce(p); });
    }
    // Every producer must be finished before the lanes are fenced below; a fence raised earlier
    // would let later sends land behind it.
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(pooled.wait(30.0));
    for (Lane& lane : lanes)
        lane.queue->sync([] {});

    int total = 0;
    for (int i = 0; i < kQueues; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lanes[i].overlaps, 0);
        EXPECT_EQ(lanes[i].outOfOrder, 0);
        total += lanes[i].ran;
    }
    // 8 * 4000 = 32000. This catches lost tasks, which leave both the overlap and the order
    // counters at zero.
    EXPECT_EQ(total, kProducers * kTasksPerProducer);
}

// Callers on serial queues of their own sync through a chain of shared serial queues; the
// innermost task counts. Shared targets are mostly busy, so most syncs wait on the pool. With
// `holdFirstHop` the test thread holds the first queue (a sync that runs inline) until every
// caller is inside its sync, each on a pool thread: when it lets go, the chain's tasks need
// pool threads of their own although every original one is waiting.
struct SyncChainCase {
    // Becomes the last part of the test's name, so it has to be a unique identifier.
    const char* name;
    // The two counts add up: on a pool 8 wide, callers 0 with callersPerPoolThread 2 gives 16
    // callers.
    std::size_t callers;  // plus `callersPerPoolThread` times the pool's width
    std::size_t callersPerPoolThread;
    std::size_t depth;
    bool holdFirstHop;
};

class DispatchQueueSyncChainTest : public testing::TestWithParam<SyncChainCase> { };

TEST_P(DispatchQueueSyncChainTest, SyncFromAnotherQueuesTaskCompletes)
{
    const SyncChainCase& c = GetParam();
    const std::size_t callers = c.callers + c.callersPerPoolThread * poolWidth();
    std::vector<std::shared_ptr<DispatchQueue>> chain;
    for (std::size_t i = 0; i < c.depth; ++i)
        chain.push_back(DispatchQueue::createSerial("test.chain." + std::to_string(i)));

    std::atomic<std::size_t> reached { 0 };
    // Goes down the chain one sync per level. With depth 2, enter(0) syncs on chain[0], enter(1)
    // inside it syncs on chain[1], and enter(2) counts the arrival. Callers take the queues in the
    // same ascending order, so they cannot block each other in a circle.
    std::function<void(std::size_t)> enter = [&](std::size_t level) {
        if (level == chain.size()) {
            ++reached;
            return;
        }
        chain[level]->sync([&, level] {
            EXPECT_TRUE(chain[level]->isCurrent());
            enter(level + 1);
        });
    };
    // The extra party is the test thread, which waits for the callers while it holds the first
    // queue.
    Rendezvous inside(callers + 1);
    std::vector<std::shared_ptr<DispatchQueue>> callerQueues;
    DispatchGroup done;
    auto startCallers = [&] {
        for (std::size_t i = 0; i < callers; ++i) {
            // A queue per caller, because callers sharing one would run one after another and
            // could not all be waiting together.
            callerQueues.push_back(DispatchQueue::createSerial("test.caller." + std::to_string(i)));
            done.async(callerQueues.back(), [&] {
                // Reports just before the sync and does not stop here: the caller goes on to block
                // on chain[0], which the test thread still occupies.
                if (c.holdFirstHop)
                    inside.arrive();
                enter(0);
            });
        }
    };
    if (c.holdFirstHop) {
        bool allInside = false;
        // The callers are started from inside this sync so that chain[0] is taken before the first
        // of them gets to it.
        chain[0]->sync([&] {
            startCallers();
            allInside = inside.arriveAndWait(10.0);
        });
        EXPECT_TRUE(allInside) << "the pool did not run every caller at once";
    } else {
        startCallers();
    }
    ASSERT_TRUE(done.wait(30.0)) << "sync chain stuck with " << reached.load() << " of " << callers
                                 << " through";
    EXPECT_EQ(reached.load(), callers);
}

// On a pool 4 wide, the last case has 3 * 4 = 12 callers, each making 6 nested syncs, so 72 syncs
// must complete.
INSTANTIATE_TEST_SUITE_P(, DispatchQueueSyncChainTest,
    testing::Values(SyncChainCase { "OneCallerOneHop", 1, 0, 1, false },
        SyncChainCase { "OneCallerLongChain", 1, 0, 30, false },
        SyncChainCase { "ManyCallersOneTarget", 0, 4, 1, false },
        SyncChainCase { "ManyCallersThroughAChain", 0, 2, 6, false },
        SyncChainCase { "EveryPoolThreadWaitsOnOneTarget", 0, 2, 1, true },
        SyncChainCase { "EveryPoolThreadWaitsOnAChain", 0, 3, 6, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DispatchQueuePoolTest, CurrentQueueFollowsNestedSyncAndIsRestored)
{
    auto outer = DispatchQueue::createSerial("test.outer");
    auto inner = DispatchQueue::createSerial("test.inner");
    std::vector<std::string> labels;
    // Each flag starts at the opposite of what is expected, so a body that did not run fails the
    // checks.
    bool innerCurrentInside = false, outerCurrentInside = true, innerReentered = false;
    outer->sync([&] {
        labels.push_back(DispatchQueue::currentLabel());
        inner->sync([&] {
            labels.push_back(DispatchQueue::currentLabel());
            innerCurrentInside = inner->isCurrent();
            // Being current belongs to the innermost queue: outer is still occupied by its own
            // sync here, yet it must report false.
            outerCurrentInside = outer->isCurrent();
            inner->sync([&] { innerReentered = true; });
        });
        labels.push_back(DispatchQueue::currentLabel());
    });
    EXPECT_EQ(labels, (std::vector<std::string> { "test.outer", "test.inner", "test.outer" }));
    EXPECT_TRUE(innerCurrentInside);
    EXPECT_FALSE(outerCurrentInside);
    EXPECT_TRUE(innerReentered);
    EXPECT_FALSE(inner->isCurrent());
}

TEST(DispatchQueuePoolTest, InlineSyncKeepsTheQueueOrder)
{
    // Tasks sent while a sync runs inline wait for it, then run in the order they came.
    auto queue = DispatchQueue::createSerial("test.inline.order");
    std::vector<int> order;
    DispatchGroup later;
    queue->sync([&] {
        for (int i = 1; i <= 3; ++i)
            later.async(queue, [&order, i] { order.push_back(i); });
        // Pushed after the three sends yet expected first: a send that ran at once, ahead of this
        // line, would put 1 before 0.
        order.push_back(0);
    });
    ASSERT_TRUE(later.wait(10.0));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3 }));
}

TEST(DispatchQueuePoolTest, BarriersSplitAConcurrentQueueIntoRounds)
{
    auto queue = DispatchQueue::createConcurrent("test.rounds");
    constexpr int kRounds = 50;
    constexpr int kReaders = 16;
    std::atomic<int> active { 0 }, finished { 0 }, barriers { 0 }, faults { 0 };
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kReaders; ++i) {
            queue->async([&, round] {
                ++active;
                // The number of barriers passed equals the round a reader belongs to: readers of
                // round 3 must see exactly 3.
                if (barriers.load() != round)
                    ++faults;  // ran before the previous barrier ended, or after the next began
                --active;
                ++finished;
            });
        }
        queue->asyncBarrier([&, round] {
            // Readers of this round must be done and those of the next not yet started. In round
            // 2, finished must be 3 * 16 = 48: less means the barrier ran early, more means a
            // later reader overtook it.
            if (active.load() != 0 || finished.load() != (round + 1) * kReaders)
                ++faults;
            ++barriers;
        });
    }
    queue->syncBarrier([] {});
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(barriers.load(), kRounds);
    EXPECT_EQ(finished.load(), kRounds * kReaders);
}

// Lifetime ----------------------------------------------------------------------------------

TEST(DispatchQueueLifetimeTest, DroppedQueueStillRunsItsPendingTasksInOrder)
{
    auto queue = DispatchQueue::createSerial("test.dropped");
    DispatchSemaphore gate(0);
    std::vector<int> ran;
    DispatchGroup group;
    // Occupies the queue so that the ten numbered tasks are still pending when the last reference
    // goes.
    queue->async([&] { gate.wait(10.0); });
    for (int i = 0; i < 10; ++i)
        group.async(queue, [&ran, i] { ran.push_back(i); });
    std::weak_ptr<DispatchQueue> weak = queue;
    queue.reset();
    // Expiry right after the reset shows that pending tasks do not hold the queue object, so what
    // runs them has to live on without it.
    EXPECT_TRUE(weak.expired());
    gate.signal();
    ASSERT_TRUE(group.wait(10.0));
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
}

TEST(DispatchQueueLifetimeTest, QueueDroppedFromItsOwnTaskFinishesTheRest)
{
    auto queue = DispatchQueue::createSerial("test.self.drop");
    DispatchQueue* raw = queue.get();
    DispatchSemaphore gate(0);
    DispatchSemaphore finished(0);
    std::vector<std::string> ran;
    // Keeps the resetting task from starting until all three sends through raw are made. Once the
    // gate opens, the queue may be destroyed at any moment and raw must not be used again.
    raw->async([&] { gate.wait(10.0); });
    raw->async([&] {
        queue.reset();  // the last reference
        ran.push_back("dropped");
    });
    raw->async([&] {
        // Runs after the queue object has lost its last reference, and its signal orders the
        // test's read of ran after both pushes.
        ran.push_back("after");
        finished.signal();
    });
    gate.signal();
    ASSERT_TRUE(finished.wait(10.0));
    EXPECT_EQ(ran, (std::vector<std::string> { "dropped", "after" }));

    // The same from inside a sync that runs on the calling thread.
    auto inlineQueue = DispatchQueue::createSerial("test.self.drop.inline");
    bool ranInline = false;
    inlineQueue->sync([&] {
        // Drops the last reference while the object's own sync is still on the stack. The write
        // after it shows that the body carries on, and sync must also return normally.
        inlineQueue.reset();
        ranInline = true;
    });
    EXPECT_TRUE(ranInline);
    EXPECT_EQ(inlineQueue, nullptr);
}

TEST(DispatchGroupTest, NotifyRunsAfterEveryTaskLeft)
{
    DispatchGroup group;
    std::atomic<int> done { 0 };
    bool notified = false;
    int seenAtNotify = -1;
    for (int i = 0; i < 10; ++i)
        group.async(DispatchQueue::global(), [&] { ++done; });
    // The notification goes to the main queue, so it needs the run loop turned below, and notified
    // and seenAtNotify can be plain variables.
    group.notify(DispatchQueue::main(), [&] {
        notified = true;
        seenAtNotify = done.load();
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return notified; }, 5.0));
    EXPECT_EQ(seenAtNotify, 10);
    EXPECT_TRUE(group.wait(1.0));
}

TEST(DispatchGroupTest, WaitTimesOutWhileAMemberIsInside)
{
    DispatchGroup group;
    group.enter();
    // The enter has no matching leave yet, so the wait must report a time-out instead of an empty
    // group.
    EXPECT_FALSE(group.wait(0.01));
    group.leave();
    EXPECT_TRUE(group.wait(0.01));
}

TEST(DispatchSemaphoreTest, WaitConsumesSignalsAndTimesOut)
{
    // The initial count of 1 is used up by the first wait, so the second finds 0 and times out.
    // The signal then gives the third wait exactly one to take.
    DispatchSemaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0.01));
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0.01));
}

}  // namespace
}  // namespace foundation

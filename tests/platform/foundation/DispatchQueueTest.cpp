#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation {
namespace {

TEST(DispatchQueueTest, SerialQueueRunsTasksInOrderOneAtATime)
{
    auto queue = DispatchQueue::createSerial("test.order");
    std::vector<int> seen;
    std::atomic<int> concurrent { 0 }, maxConcurrent { 0 };
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            int now = ++concurrent;
            maxConcurrent = std::max(maxConcurrent.load(), now);
            seen.push_back(i);
            --concurrent;
        });
    }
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
        queue->sync([&] { inner = true; });
    });
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(DispatchQueueTest, MainQueueTasksRunOnTheMainThread)
{
    std::thread::id ranOn;
    bool done = false;
    DispatchQueue::global()->async([&] {
        DispatchQueue::main()->async([&] {
            ranOn = std::this_thread::get_id();
            done = true;
        });
    });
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
        events.push_back(running.load() == 0 ? "barrier-alone" : "barrier-overlap");
    });
    queue->async([&] {
        std::lock_guard lock(mutex);
        events.push_back("after");
    });
    for (int i = 0; i < 3; ++i)
        release.signal();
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
    sawBoth = bothStarted.wait(5.0) && bothStarted.wait(5.0);
    proceed.signal();
    proceed.signal();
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

TEST(DispatchGroupTest, NotifyRunsAfterEveryTaskLeft)
{
    DispatchGroup group;
    std::atomic<int> done { 0 };
    bool notified = false;
    int seenAtNotify = -1;
    for (int i = 0; i < 10; ++i)
        group.async(DispatchQueue::global(), [&] { ++done; });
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
    EXPECT_FALSE(group.wait(0.01));
    group.leave();
    EXPECT_TRUE(group.wait(0.01));
}

TEST(DispatchSemaphoreTest, WaitConsumesSignalsAndTimesOut)
{
    DispatchSemaphore semaphore(1);
    EXPECT_TRUE(semaphore.wait(0));
    EXPECT_FALSE(semaphore.wait(0.01));
    semaphore.signal();
    EXPECT_TRUE(semaphore.wait(0.01));
}

}  // namespace
}  // namespace foundation

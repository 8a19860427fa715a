/*
 * Checks a latch that opens once a given number of handUp calls has arrived and then stays open.
 * beginMonitor waits for the opening, and finishMonitor ends the round of waiting.
 */
#include "app/Categories/JTExternalConcurrencyCondition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(JTExternalConcurrencyConditionTest, OpensOnTheCriticalArrival)
{
    JTExternalConcurrencyCondition latch(2);
    EXPECT_FALSE(latch.isOpen());
    EXPECT_TRUE(latch.handUp());
    EXPECT_FALSE(latch.isOpen());
    EXPECT_EQ(latch.counter(), 1);
    EXPECT_TRUE(latch.handUp());
    EXPECT_TRUE(latch.isOpen());
    EXPECT_EQ(latch.counter(), 0);  // a new round begins
    // Open for good: both monitors pass at once.
    EXPECT_TRUE(latch.beginMonitor());
    EXPECT_TRUE(latch.finishMonitor());
    EXPECT_TRUE(latch.beginMonitor());
    EXPECT_TRUE(latch.finishMonitor());
}

TEST(JTExternalConcurrencyConditionTest, WaiterIsReleasedByReportsFromOtherThreads)
{
    constexpr int kReporters = 8;
    JTExternalConcurrencyCondition latch(kReporters);
    std::atomic<int> reported { 0 };
    std::vector<std::thread> reporters;
    for (int i = 0; i < kReporters; ++i) {
        reporters.emplace_back([&] {
            // Counted before handUp: in the other order the last report could release the waiter
            // while reported was still below 8.
            reported.fetch_add(1);
            latch.handUp();
        });
    }
    EXPECT_TRUE(latch.beginMonitor());
    // Released only after every reporter has arrived.
    EXPECT_EQ(reported.load(), kReporters);
    EXPECT_TRUE(latch.finishMonitor());
    // The threads use the latch and the counter by reference, so they must end before those go out
    // of scope.
    for (auto& t : reporters)
        t.join();
}

}  // namespace

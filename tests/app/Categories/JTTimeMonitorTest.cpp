/*
 * Checks the shared stopwatch against a virtual clock, so the times are exact and no real time
 * passes.
 */
#include "app/Categories/JTTimeMonitor.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

namespace {

class JTTimeMonitorTest : public categories_test::ChinaTimeTest { };

TEST_F(JTTimeMonitorTest, MeasuresVirtualTimeInWholeMilliseconds)
{
    categories_test::LogCapture log;
    auto monitor = JTTimeMonitor::sharedTimeMonitor();
    EXPECT_EQ(monitor, JTTimeMonitor::sharedTimeMonitor());
    EXPECT_EQ(monitor->finishMonitor(), -1);  // nothing running

    monitor->beginMonitor();
    EXPECT_TRUE(monitor->isBusy());
    clock_->runFor(1.2345);
    monitor->beginMonitor();  // a second start keeps the first
    clock_->runFor(0.5);
    // 1.2345 + 0.5 seconds are 1734.5 ms, and the fraction is cut off.
    EXPECT_EQ(monitor->finishMonitor(), 1734);
    EXPECT_FALSE(monitor->isBusy());
    EXPECT_EQ(monitor->finishMonitor(), -1);

    auto lines = log.lines();
    // finishMonitor ran three times, but the two idle calls returned -1 without logging.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], ">>>>>>>>>>cost time = 1734 ms");
}

}  // namespace

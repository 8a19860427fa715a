/*
 * Checks that an analytics object keeps its settings, starts, events and page views in memory,
 * where they can be read back. Durations come from the shared clock, which the fixture replaces
 * with one that the tests move by hand, so they are known exactly.
 */
#include "platform/device/Analytics.h"

#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace device {
namespace {

class AnalyticsTest : public ::testing::Test {
protected:
    // The shared clock is global state, so TearDown has to remove the test clock again.
    void SetUp() override { foundation::Clock::setShared(clock); }
    void TearDown() override { foundation::Clock::setShared(nullptr); }

    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    Analytics analytics;
};

TEST_F(AnalyticsTest, StartsAndEventsAreRecorded)
{
    analytics.setAppVersion("2.3.1");
    analytics.setBackgroundTaskEnabled(true);
    analytics.start("key");
    // Starting again with the same key still counts, hence the 2 below.
    analytics.start("key");
    analytics.event("Normal_Login");
    analytics.event("Share", foundation::Dictionary { { "to", foundation::Value("timeline") } });
    analytics.event("Upload", {}, 2.5);

    EXPECT_EQ(analytics.appKey(), "key");
    EXPECT_EQ(analytics.appVersion(), "2.3.1");
    EXPECT_TRUE(analytics.isBackgroundTaskEnabled());
    EXPECT_EQ(analytics.startCount(), 2);
    auto events = analytics.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].name, "Normal_Login");
    // An event logged without a duration has none, rather than 0.
    EXPECT_FALSE(events[0].durationSeconds);
    EXPECT_EQ(events[1].attributes.get("to").string(), "timeline");
    EXPECT_EQ(events[2].durationSeconds, 2.5);
}

// Start_Regist restarts at 2 s and ends at 5 s, so it lasts 3 s, not 5. home_page runs from 0 to
// 6.5 s, across the opening of more_page, which is never ended and stays open.
TEST_F(AnalyticsTest, TimedEventsAndPagesMeasureOnTheClock)
{
    analytics.endEvent("Start_Regist");  // no begin: nothing
    analytics.beginEvent("Start_Regist");
    analytics.beginPage("home_page");
    clock->runFor(2);
    analytics.beginEvent("Start_Regist");  // restarts the timing
    clock->runFor(3);
    analytics.endEvent("Start_Regist");
    analytics.endEvent("Start_Regist");  // already ended: nothing
    analytics.beginPage("more_page");
    clock->runFor(1.5);
    analytics.endPage("home_page");

    auto events = analytics.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "Start_Regist");
    ASSERT_TRUE(events[0].durationSeconds);
    EXPECT_DOUBLE_EQ(*events[0].durationSeconds, 3);

    auto pages = analytics.pageViews();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].page, "home_page");
    EXPECT_DOUBLE_EQ(pages[0].durationSeconds, 6.5);
    EXPECT_EQ(analytics.openPages(), std::vector<std::string> { "more_page" });
}

}  // namespace
}  // namespace device

#include "app/Categories/NSUtil.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using categories_test::kNow;
using categories_test::shanghai;

namespace {

class NSUtilTest : public categories_test::ChinaTimeTest { };

// Now is Wednesday 2026-03-18 14:30 in Shanghai.
TEST_F(NSUtilTest, TimeStampLabels)
{
    struct Case {
        const char* name;
        double moment;
        const char* label;
    } cases[] = {
        { "morning today", shanghai(2026, 3, 18, 10, 5), "上午 10:05" },
        { "afternoon today", shanghai(2026, 3, 18, 15, 0), "下午 15:00" },
        { "midnight today is today", shanghai(2026, 3, 18, 0, 0), "上午 00:00" },
        { "half a second after midnight", shanghai(2026, 3, 18) + 0.5, "上午 00:00" },
        { "later than today", shanghai(2026, 3, 19, 9, 0), "上午 09:00" },
        { "last second of yesterday", shanghai(2026, 3, 17, 23, 59, 59), "昨天 23:59" },
        { "midnight yesterday", shanghai(2026, 3, 17, 0, 0), "昨天 00:00" },
        { "day before yesterday", shanghai(2026, 3, 16, 12, 0), "前天 12:00" },
        { "three days back", shanghai(2026, 3, 15, 8, 0), "星期日 08:00" },
        { "four days back at midnight", shanghai(2026, 3, 14, 0, 0), "星期六 00:00" },
        { "just over four days back", shanghai(2026, 3, 13, 23, 59), "03月13日 23:59" },
        { "within the year", shanghai(2025, 6, 1, 7, 8), "06月01日 07:08" },
        { "400 days back", shanghai(2025, 2, 11, 9, 0), "25/02/11/ 09:00" },
    };
    // The screens are Chinese: a process started under C, POSIX or English writes the same.
    for (const char* locale : { "zh_CN", "en_US_POSIX", "en_US", "C" }) {
        SCOPED_TRACE(locale);
        foundation::Locale::setCurrent(locale);
        for (const Case& c : cases)
            EXPECT_EQ(NSUtil::timeStampLabel(c.moment), c.label) << c.name;
    }
}

TEST_F(NSUtilTest, LabelsFollowTheClock)
{
    double moment = shanghai(2026, 3, 18, 23, 0);
    EXPECT_EQ(NSUtil::timeStampLabel(moment), "下午 23:00");
    clock_->runFor(11 * 3600);  // 01:30 the next day
    EXPECT_EQ(NSUtil::timeStampLabel(moment), "昨天 23:00");
}

// Labels asked again and again on one day reuse that day's bounds; a change of zone, or a day
// of 23 hours ending, must still move "today".
TEST_F(NSUtilTest, TodayFollowsTheZoneAndAShortDay)
{
    auto utc = [](int y, int mo, int d, int h, int mi = 0) {
        return shanghai(y, mo, d, h, mi) + 8 * 3600;
    };
    // 2026-03-17 10:00 UTC: Shanghai's yesterday (18:00 on the 17th), Los Angeles' today
    // (03:00 on the 17th, where it is 23:30 now).
    const double morning = utc(2026, 3, 17, 10);
    EXPECT_EQ(NSUtil::timeStampLabel(morning), "昨天 18:00");
    ASSERT_TRUE(foundation::TimeZone::setCurrent("America/Los_Angeles"));
    EXPECT_EQ(NSUtil::timeStampLabel(morning), "上午 03:00");

    // Berlin springs forward on 2026-03-29: that day has 23 hours and ends at 22:00 UTC.
    ASSERT_TRUE(foundation::TimeZone::setCurrent("Europe/Berlin"));
    auto clock = std::make_shared<foundation::TestClock>(utc(2026, 3, 29, 12));
    foundation::Clock::setShared(clock);
    const double evening = utc(2026, 3, 29, 20);  // 22:00 summer time
    EXPECT_EQ(NSUtil::timeStampLabel(evening), "下午 22:00");
    clock->runFor(10.5 * 3600);  // 00:30 on the 30th, 22:30 UTC
    EXPECT_EQ(NSUtil::timeStampLabel(evening), "昨天 22:00");
}

TEST_F(NSUtilTest, TimeOutChecks)
{
    auto text = [](double seconds) { return std::to_string(static_cast<long long>(seconds)); };
    struct Case {
        std::string time;
        bool oneDay;
        bool sevenDays;
    } cases[] = {
        { text(kNow), true, true },
        { text(kNow) + "123", true, true },  // a millisecond stamp: only the first 10 digits
        { text(kNow - 30 * 86400), true, true },
        { text(kNow + 2 * 86400), false, true },
        { text(kNow + 7 * 86400), false, true },
        { text(kNow + 9 * 86400), false, false },
        { "", true, true },
        { "garbage", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(NSUtil::isTimeOut(c.time), c.oneDay);
        EXPECT_EQ(NSUtil::isTimeOutAfterSevenDays(c.time), c.sevenDays);
    }
}

TEST_F(NSUtilTest, DaysUntilAMillisecondStamp)
{
    auto ms = [](double seconds) { return std::to_string(static_cast<long long>(seconds) * 1000); };
    EXPECT_EQ(NSUtil::isTimeOutDays(ms(kNow + 36 * 3600)), 1);
    EXPECT_EQ(NSUtil::isTimeOutDays(ms(kNow - 36 * 3600)), -1);
    EXPECT_EQ(NSUtil::isTimeOutDays(ms(kNow + 3600)), 0);
    EXPECT_EQ(NSUtil::isTimeOutDays("abc"), static_cast<std::int32_t>(-kNow) / 86400);
    EXPECT_EQ(NSUtil::isTimeOutDays("99999999999999999999"), 2147483647 / 86400);
}

TEST_F(NSUtilTest, ConvertTimeZoneAddsTheOffset)
{
    EXPECT_EQ(NSUtil::convertTimeZone(1000).secondsSince1970, 1000 + 8 * 3600);
}

TEST_F(NSUtilTest, StopwatchShortcuts)
{
    NSUtil::startCalculateTime();
    clock_->runFor(0.25);
    EXPECT_EQ(NSUtil::finishCalculateTime(), 250);
    EXPECT_EQ(NSUtil::finishCalculateTime(), -1);
}

}  // namespace

namespace {

// Moments from outside may be NaN, infinite or far out of range: they get no made-up label or
// date, and stamps past 64 bits saturate instead of wrapping.
TEST_F(NSUtilTest, NonFiniteMomentsAreHarmless)
{
    for (double t : { std::nan(""), HUGE_VAL, -HUGE_VAL }) {
        SCOPED_TRACE(t);
        EXPECT_EQ(NSUtil::timeStampLabel(t), "");
        double shifted = NSUtil::convertTimeZone(t).secondsSince1970;
        if (std::isnan(t)) {
            EXPECT_TRUE(std::isnan(shifted));
        } else {
            EXPECT_EQ(shifted, t);
        }
    }
    for (double t : { 1e300, -1e300 }) {
        SCOPED_TRACE(t);
        // Eight hours are nothing at this size: the moment stays where it was.
        EXPECT_DOUBLE_EQ(NSUtil::convertTimeZone(t).secondsSince1970, t);
    }
    EXPECT_TRUE(NSUtil::isTimeOut("-9999999999"));  // long past: within the limit
    EXPECT_EQ(NSUtil::isTimeOutDays("-99999999999999999999"),
        std::numeric_limits<std::int32_t>::min() / 86400);
    EXPECT_EQ(NSUtil::isTimeOutDays("99999999999999999999"),
        std::numeric_limits<std::int32_t>::max() / 86400);
}

}  // namespace

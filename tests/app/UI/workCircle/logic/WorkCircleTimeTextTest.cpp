#include "app/UI/workCircle/logic/WorkCircleTimeText.h"

#include "platform/foundation/Locale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Case {
    const char* name;
    const char* zone;
    const char* now;  // local wall time in `zone`
    const char* time;
    std::optional<std::string> showTime;
    std::optional<std::string> format;
};

class WorkCircleTimeTextTest : public testing::TestWithParam<Case> {
protected:
    void TearDown() override { (void)foundation::TimeZone::setCurrent(""); }
};

TEST_P(WorkCircleTimeTextTest, TextsFollowTheLocalDay)
{
    const Case& c = GetParam();
    ASSERT_TRUE(foundation::TimeZone::setCurrent(c.zone));
    auto now = foundation::parseDate(c.now, "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(now);
    EXPECT_EQ(workcircle::computeShowTime(c.time, now->secondsSince1970), c.showTime);
    EXPECT_EQ(workcircle::timeFormat(c.time, now->secondsSince1970), c.format);
}

const char* kNoon = "2026-12-14 12:00:00";

INSTANTIATE_TEST_SUITE_P(, WorkCircleTimeTextTest,
    testing::Values(Case { "Empty", "Asia/Shanghai", kNoon, "", "", "" },
        Case { "NotThePattern", "Asia/Shanghai", kNoon, "2026/12/14 09:05", std::nullopt,
            std::nullopt },
        Case { "MidnightToday", "Asia/Shanghai", kNoon, "2026-12-14 00:00:00", "00:00", "今天" },
        Case { "LastSecondOfYesterday", "Asia/Shanghai", kNoon, "2026-12-13 23:59:59",
            "12-13 23:59", "12-13" },
        Case {
            "FutureCountsAsToday", "Asia/Shanghai", kNoon, "2026-12-15 08:00:00", "08:00", "今天" },
        Case { "LastYear", "Asia/Shanghai", kNoon, "2025-12-30 18:20:00", "2025-12-30 18:20:00",
            "2025\n12-30" },
        // East of GMT late on 31 December: this year's moments still show without their year.
        Case { "EastLateOnNewYearsEve", "Asia/Shanghai", "2026-12-31 23:30:00",
            "2026-03-08 18:20:00", "03-08 18:20", "03-08" },
        Case { "WestJustAfterMidnight", "America/New_York", "2027-01-01 00:30:00",
            "2026-12-31 23:59:00", "2026-12-31 23:59:00", "2026\n12-31" },
        Case { "WestTodaySinceMidnight", "America/New_York", "2027-01-01 00:30:00",
            "2027-01-01 00:10:00", "00:10", "今天" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

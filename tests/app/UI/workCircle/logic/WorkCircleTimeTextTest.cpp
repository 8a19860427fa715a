#include "app/UI/workCircle/logic/WorkCircleTimeText.h"

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// The server's times are in its own zone (UTC+8 unless set); the device's zone and its clock
// (the TestClock, at `now` on the device's wall) decide what shows.
struct Case {
    const char* name;
    const char* zone;  // the device's
    const char* now;  // the device's wall time
    const char* time;  // as the server wrote it
    std::optional<std::string> showTime;
    std::optional<std::string> format;
};

class TimeTextFixture : public testing::Test {
protected:
    void SetUp() override { foundation::Clock::setShared(clock_); }
    void TearDown() override
    {
        foundation::Clock::setShared(nullptr);
        (void)foundation::TimeZone::setCurrent("");
    }

    // Puts the device in `zone` with its clock at `wallTime` there.
    void deviceAt(const char* zone, const char* wallTime)
    {
        ASSERT_TRUE(foundation::TimeZone::setCurrent(zone));
        auto now = foundation::parseDate(wallTime, "yyyy-MM-dd HH:mm:ss");
        ASSERT_TRUE(now);
        clock_->setNow(now->secondsSince1970);
    }

    testsupport::TempHome home_;
    testsupport::ScopedEnv noZoneSetting_ { "ORBALT_WORKCIRCLETIMEZONE", std::nullopt };
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
};

class WorkCircleTimeTextTest : public TimeTextFixture, public testing::WithParamInterface<Case> { };

TEST_P(WorkCircleTimeTextTest, ServerTimesShowInTheDevicesZone)
{
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(deviceAt(c.zone, c.now));
    EXPECT_EQ(workcircle::computeShowTime(c.time), c.showTime);
    EXPECT_EQ(workcircle::timeFormat(c.time), c.format);
}

const char* kNoon = "2026-12-14 12:00:00";

INSTANTIATE_TEST_SUITE_P(, WorkCircleTimeTextTest,
    testing::Values(
        // A device in the server's zone shows the server's text as it is.
        Case { "Empty", "Asia/Shanghai", kNoon, "", "", "" },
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
        // Elsewhere the same moment shows the device's wall time, as the chat does: posted at
        // 20:09 in the server's zone is 12:09 UTC and 07:09 in New York.
        Case { "UtcEvening", "UTC", "2026-12-14 13:00:00", "2026-12-14 20:09:00", "12:09", "今天" },
        Case { "NewYorkMorning", "America/New_York", "2026-12-14 08:00:00", "2026-12-14 20:09:00",
            "07:09", "今天" },
        Case { "NewYorkSummerTime", "America/New_York", "2026-07-01 12:00:00",
            "2026-07-01 20:00:00", "08:00", "今天" },
        // The server's date has moved on while the device's has not, and back.
        Case { "ServerTomorrowIsDeviceToday", "America/New_York", "2026-12-14 23:00:00",
            "2026-12-15 11:30:00", "22:30", "今天" },
        Case { "ServerTodayIsDeviceYesterday", "UTC", "2026-12-14 09:00:00", "2026-12-14 07:00:00",
            "12-13 23:00", "12-13" },
        Case { "ServerNewYearIsDeviceLastYear", "America/New_York", "2027-01-01 10:00:00",
            "2027-01-01 12:30:00", "2026-12-31 23:30:00", "2026\n12-31" },
        Case { "LastYearInUtc", "UTC", "2026-12-14 12:00:00", "2025-12-30 18:20:00",
            "2025-12-30 10:20:00", "2025\n12-30" },
        Case { "WestTodaySinceMidnight", "America/New_York", "2027-01-01 00:30:00",
            "2027-01-01 13:10:00", "00:10", "今天" }),
    [](const auto& info) { return std::string(info.param.name); });

// Where the server's zone comes from: the environment, then the user default, then UTC+8;
// a zone the time zone data does not know is passed over.
struct SettingCase {
    const char* name;
    std::optional<std::string> env;
    std::optional<std::string> stored;
    const char* zone;
    const char* showTime;  // of "2026-12-14 20:09:00" on a device in UTC at 21:00
};

class WorkCircleServerZoneTest : public TimeTextFixture,
                                 public testing::WithParamInterface<SettingCase> { };

TEST_P(WorkCircleServerZoneTest, TheSettingNamesTheServersZone)
{
    const SettingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(deviceAt("UTC", "2026-12-14 21:00:00"));
    testsupport::ScopedEnv env("ORBALT_WORKCIRCLETIMEZONE", c.env);
    if (c.stored)
        foundation::UserDefaults::standard()->setObject(
            foundation::Value(*c.stored), "workCircleTimeZone");
    EXPECT_EQ(workcircle::serverTimeZone(), c.zone);
    EXPECT_EQ(workcircle::computeShowTime("2026-12-14 20:09:00"), c.showTime);
    // What the server would write for that moment reads back the same.
    auto moment = foundation::parseDate("2026-12-14 20:09:00", "yyyy-MM-dd HH:mm:ss", c.zone);
    ASSERT_TRUE(moment);
    EXPECT_EQ(workcircle::serverTimeText(*moment), "2026-12-14 20:09:00");
}

INSTANTIATE_TEST_SUITE_P(, WorkCircleServerZoneTest,
    testing::Values(SettingCase { "Default", std::nullopt, std::nullopt, "GMT+08:00", "12:09" },
        SettingCase { "Environment", "UTC", "Asia/Tokyo", "UTC", "20:09" },
        SettingCase { "UserDefault", std::nullopt, "Asia/Tokyo", "Asia/Tokyo", "11:09" },
        SettingCase { "EmptyEnvironment", "", "Europe/Berlin", "Europe/Berlin", "19:09" },
        SettingCase { "UnknownZonesPassedOver", "Mars/Olympus", "Nowhere", "GMT+08:00", "12:09" }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

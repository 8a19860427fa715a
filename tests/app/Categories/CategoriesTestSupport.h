// Shared set-up of the Categories tests: a virtual clock at a fixed moment, China's time zone
// and locale, and a log sink that collects lines.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TestClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace categories_test {

// 2026-03-18 14:30:00 in Asia/Shanghai (a Wednesday).
inline constexpr double kNow = 1773815400.0;

// Seconds of a wall-clock time in Asia/Shanghai (UTC+8, no daylight time).
inline double shanghai(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // Days from civil (proleptic Gregorian), then shift by 8 hours.
    int y = year - (month <= 2);
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long long days = (long long)era * 146097 + doe - 719468;
    return double(days * 86400 + hour * 3600 + minute * 60 + second - 8 * 3600);
}

class LogCapture {
public:
    LogCapture()
    {
        foundation::setLogSink([this](foundation::LogLevel, std::string_view, std::string_view m) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(m);
        });
    }
    ~LogCapture() { foundation::setLogSink(nullptr); }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class ChinaTimeTest : public testing::Test {
protected:
    void SetUp() override
    {
        clock_ = std::make_shared<foundation::TestClock>(kNow);
        foundation::Clock::setShared(clock_);
        ASSERT_TRUE(foundation::TimeZone::setCurrent("Asia/Shanghai"));
        foundation::Locale::setCurrent("zh_CN");
    }
    void TearDown() override
    {
        foundation::Clock::setShared(nullptr);
        (void)foundation::TimeZone::setCurrent("");
        foundation::Locale::setCurrent("");
    }
    std::shared_ptr<foundation::TestClock> clock_;
};

}  // namespace categories_test

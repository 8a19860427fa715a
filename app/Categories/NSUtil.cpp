// Time labels and time-stamp checks. Labels compare the moment with the boundaries of today in
// the device calendar, so a moment exactly at midnight already belongs to the new day.
#include "app/Categories/NSUtil.h"

#include "app/Categories/DeviceLocale.h"
#include "app/Categories/JTTimeMonitor.h"
#include "app/Categories/StringNumbers.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace NSUtil {
namespace {

constexpr double kDay = 86400;

double now()
{
    return foundation::Clock::shared()->now();
}

// Seconds east of GMT of the device zone at `t`, daylight time included.
double zoneOffset(double t)
{
    return foundation::TimeZone::secondsFromGMT(foundation::Date { t }, deviceTimeZoneID());
}

bool dayCheck(std::string_view time, std::int64_t limit)
{
    std::int64_t t = longLongValue(time.substr(0, 10));
    double shifted = now() + zoneOffset(now());
    auto n = static_cast<std::int64_t>(std::llround(shifted));
    return (t - t % 86400) - (n - n % 86400) < limit;
}

// The start of the day holding `t`. A chat screen labels every row it shows, and a calendar
// costs more to make than the label: the day last asked for is kept per thread, with its end,
// and given again while `t`, the zone and the locale stay within it.
double startOfDayCached(double t, const std::string& zone, const std::string& locale)
{
    struct Day {
        std::string zone, locale;
        double start = 0, end = 0;
    };
    thread_local std::optional<Day> last;
    if (last && t >= last->start && t < last->end && last->zone == zone && last->locale == locale)
        return last->start;
    foundation::Calendar calendar(zone, locale);
    const foundation::Date start = calendar.startOfDay(foundation::Date { t });
    // The next day's start, not start + 24 h: a day with a daylight-saving change is shorter
    // or longer.
    const double end = calendar.startOfDay(calendar.addingDays(start, 1)).secondsSince1970;
    last = Day { zone, locale, start.secondsSince1970, end };
    return start.secondsSince1970;
}

}  // namespace

std::string timeStampLabel(double t)
{
    // NaN would pass none of the comparisons below and format as a date with negative hours.
    if (!std::isfinite(t))
        return {};
    std::string zone = deviceTimeZoneID();
    std::string locale = deviceLocaleID();
    const double startOfToday = startOfDayCached(now(), zone, locale);
    // How far the moment lies before the start of today; zero or less is today.
    double before = startOfToday - t;
    const char* pattern;
    if (before <= 0)
        pattern = "a HH:mm";
    else if (before <= kDay)
        pattern = "昨天 HH:mm";
    else if (before <= 2 * kDay)
        pattern = "前天 HH:mm";
    else if (before <= 4 * kDay)
        pattern = "EEEE HH:mm";
    else if (before < 365 * kDay)
        pattern = "MM月dd日 HH:mm";
    else
        pattern = "yy/MM/dd/ HH:mm";
    return foundation::formatDate(foundation::Date { t }, pattern, zone, locale);
}

bool isTimeOut(std::string_view time)
{
    return dayCheck(time, 86400);
}
bool isTimeOutAfterSevenDays(std::string_view time)
{
    return dayCheck(time, 691200);
}

std::int32_t isTimeOutDays(std::string_view milliseconds)
{
    double diff = double(longLongValue(milliseconds) / 1000) - now();
    std::int32_t seconds;
    if (std::isnan(diff))
        seconds = 0;
    else if (diff >= double(std::numeric_limits<std::int32_t>::max()))
        seconds = std::numeric_limits<std::int32_t>::max();
    else if (diff <= double(std::numeric_limits<std::int32_t>::min()))
        seconds = std::numeric_limits<std::int32_t>::min();
    else
        seconds = static_cast<std::int32_t>(diff);
    return seconds / 86400;
}

foundation::Date convertTimeZone(double t)
{
    return foundation::Date { t + zoneOffset(now()) };
}

void startCalculateTime()
{
    JTTimeMonitor::sharedTimeMonitor()->beginMonitor();
}
double finishCalculateTime()
{
    return JTTimeMonitor::sharedTimeMonitor()->finishMonitor();
}

}  // namespace NSUtil

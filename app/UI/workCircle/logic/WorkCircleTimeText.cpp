// Time texts. A server time names a moment in the server's zone; everything after the parse
// (today, the year, the text) is the device's. "Today" starts at the device's midnight and the
// current year is its year of now, so late on 31 December east of GMT this year's moments still
// show without their year.
#include "app/UI/workCircle/logic/WorkCircleTimeText.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace workcircle {
namespace {

constexpr std::string_view kPattern = "yyyy-MM-dd HH:mm:ss";

std::optional<std::string> knownZone(std::optional<std::string> zone, const char* from)
{
    if (!zone || zone->empty())
        return std::nullopt;
    if (foundation::TimeZone::isKnown(*zone))
        return zone;
    // Once per value: every time text on screen asks again.
    static std::mutex mutex;
    static std::set<std::string> warned;
    std::lock_guard lock(mutex);
    if (warned.insert(*zone).second)
        foundation::logWarning(
            "workcircle", std::string("unknown time zone in ") + from + ": " + *zone);
    return std::nullopt;
}

enum class Age { Today, ThisYear, EarlierYear };

struct Parsed {
    foundation::Date date;
    Age age;
};

// nullopt: not of the pattern. An empty text is handled by the callers.
std::optional<Parsed> classify(std::string_view time, std::optional<double> nowSeconds)
{
    auto date = foundation::parseDate(time, kPattern, serverTimeZone());
    if (!date)
        return std::nullopt;
    foundation::Date now { nowSeconds.value_or(foundation::Clock::shared()->now()) };
    foundation::Calendar calendar;
    if (date->secondsSince1970 >= calendar.startOfDay(now).secondsSince1970)
        return Parsed { *date, Age::Today };  // later moments, also future ones, count as today
    bool earlierYear = calendar.components(*date).year < calendar.components(now).year;
    return Parsed { *date, earlierYear ? Age::EarlierYear : Age::ThisYear };
}

}  // namespace

std::string serverTimeZone()
{
    const char* env = std::getenv("ORBALT_WORKCIRCLETIMEZONE");
    if (auto zone = knownZone(
            env ? std::optional<std::string>(env) : std::nullopt, "ORBALT_WORKCIRCLETIMEZONE"))
        return *zone;
    if (auto zone
        = knownZone(foundation::UserDefaults::standard()->stringForKey("workCircleTimeZone"),
            "workCircleTimeZone"))
        return *zone;
    return kDefaultServerTimeZone;
}

std::string serverTimeText(foundation::Date date)
{
    return foundation::formatDate(date, kPattern, serverTimeZone());
}

std::optional<std::string> computeShowTime(std::string_view time, std::optional<double> nowSeconds)
{
    if (time.empty())
        return std::string();
    auto parsed = classify(time, nowSeconds);
    if (!parsed)
        return std::nullopt;
    switch (parsed->age) {
    case Age::Today:
        return foundation::formatDate(parsed->date, "HH:mm");
    case Age::ThisYear:
        return foundation::formatDate(parsed->date, "MM-dd HH:mm");
    case Age::EarlierYear:
        break;
    }
    return foundation::formatDate(parsed->date, kPattern);
}

std::optional<std::string> timeFormat(std::string_view time, std::optional<double> nowSeconds)
{
    if (time.empty())
        return std::string();
    auto parsed = classify(time, nowSeconds);
    if (!parsed)
        return std::nullopt;
    switch (parsed->age) {
    case Age::Today:
        return std::string("今天");
    case Age::ThisYear:
        return foundation::formatDate(parsed->date, "MM-dd");
    case Age::EarlierYear:
        break;
    }
    return foundation::formatDate(parsed->date, "yyyy\nMM-dd");
}

}  // namespace workcircle

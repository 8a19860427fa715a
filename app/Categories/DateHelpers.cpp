// Date helpers over foundation's calendar and date texts. Every call reads the device zone and
// locale afresh, so a change of either applies at once; foundation keeps the formatters.
#include "app/Categories/DateHelpers.h"

#include "app/Categories/DeviceLocale.h"
#include "app/Categories/StringNumbers.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

using foundation::Date;

namespace {

// China time, named after its abbreviation "HKT" on the platform the app came from (UTC+8).
constexpr const char* kChinaTimeZone = "Asia/Hong_Kong";
// Texts of fixed shape (digits, dashes) read and write the same in every locale with this one.
constexpr const char* kFixedLocale = "en_US_POSIX";

// Atomic because setMondayAsFirst may run on one thread while another computes a week. Until it is
// called, weeks governed by mondayRule start on Sunday.
std::atomic<bool> gMondayFirst { false };

double now()
{
    return foundation::Clock::shared()->now();
}

// A firstWeekday of 0 leaves the locale's own first weekday in place; 1 stands for Sunday and 2
// for Monday.
foundation::Calendar deviceCalendar(int firstWeekday = 0)
{
    return foundation::Calendar(deviceTimeZoneID(), deviceLocaleID(), firstWeekday);
}

// Calendar fields with every field ICU could not compute (a NaN moment) as 0.
struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int weekday = 0, weekdayOrdinal = 0, weekOfMonth = 0, weekOfYear = 0, yearForWeekOfYear = 0;
    bool isLeapMonth = false;
};

Fields fieldsIn(const foundation::Calendar& calendar, Date d)
{
    foundation::DateComponents c = calendar.components(d);
    // kUndefined is a marker, not a usable number, so it must be replaced before callers calculate
    // with the field.
    auto value
        = [](int field) { return field == foundation::DateComponents::kUndefined ? 0 : field; };
    // Filled by position, so this order must match the order in which Fields declares its members.
    return { value(c.year), value(c.month), value(c.day), value(c.hour), value(c.minute),
        value(c.second), value(c.weekday), value(c.weekdayOrdinal), value(c.weekOfMonth),
        value(c.weekOfYear), value(c.yearForWeekOfYear), c.isLeapMonth };
}

// Takes a new device calendar on each call. Code that needs several fields of one moment should
// keep one Fields, so that a zone change between calls cannot mix two zones.
Fields fields(Date d)
{
    return fieldsIn(deviceCalendar(), d);
}

// Given as a weekday number in the numbering of Fields::weekday, so it can be subtracted from one
// directly.
int mondayRule()
{
    return gMondayFirst.load() ? 2 : 1;
}

// Amounts to add, negative to go back. Callers name just the members they change, and the rest
// stay 0.
struct FieldChange {
    int years = 0;
    int months = 0;
    int weeks = 0;  // as week of year
    int days = 0;
    int hours = 0;
};

// Goes through the calendar rather than through seconds, so a day added across a daylight saving
// change need not be 86400 seconds long.
Date add(Date d, const FieldChange& change, int firstWeekday = 0)
{
    foundation::DateComponents delta;
    delta.year = change.years;
    delta.month = change.months;
    delta.weekOfYear = change.weeks;
    delta.day = change.days;
    delta.hour = change.hours;
    return deviceCalendar(firstWeekday).adding(delta, d);
}

// The moment of a wall-clock time in `zone`; fields out of range roll over.
Date makeTime(int year, int month, int day, const std::string& zone)
{
    foundation::DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    return foundation::Calendar(zone, kFixedLocale).date(c).value_or(Date { 0 });
}

// Holds a value at the nearest int limit instead of letting the cast wrap: 3000000000 becomes
// 2147483647, not a negative number.
int clampInt(std::int64_t v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(v);
}

std::string orDefault(std::string_view format, std::string_view fallback)
{
    return std::string(format.empty() ? fallback : format);
}

}  // namespace

// Components ------------------------------------------------------------------------------------
std::int64_t year(Date d)
{
    return fields(d).year;
}
std::int64_t month(Date d)
{
    return fields(d).month;
}
std::int64_t day(Date d)
{
    return fields(d).day;
}
std::int64_t hour(Date d)
{
    return fields(d).hour;
}
std::int64_t minute(Date d)
{
    return fields(d).minute;
}
std::int64_t second(Date d)
{
    return fields(d).second;
}
std::int64_t nanosecond(Date d)
{
    // llround has no defined result for NaN or infinity, so such moments stop here with 0.
    if (!std::isfinite(d.secondsSince1970))
        return 0;
    // floor, not truncation, keeps the fraction positive before 1970: -0.25 has the whole part -1
    // and the fraction 0.75, which gives 750000000.
    double whole = std::floor(d.secondsSince1970);
    return std::int64_t(std::llround((d.secondsSince1970 - whole) * 1e9));
}
std::int64_t weekday(Date d)
{
    return fields(d).weekday;
}
std::int64_t weekdayOrdinal(Date d)
{
    return fields(d).weekdayOrdinal;
}
std::int64_t weekOfMonth(Date d)
{
    return fields(d).weekOfMonth;
}
std::int64_t weekOfYear(Date d)
{
    return fields(d).weekOfYear;
}
std::int64_t yearForWeekOfYear(Date d)
{
    return fields(d).yearForWeekOfYear;
}
// Integer division groups the months in threes: May gives (5 - 1) / 3 + 1 = 2. A month of 0, from
// a moment without fields, gives 1, because -1 / 3 truncates to 0.
std::int64_t quarter(Date d)
{
    return (fields(d).month - 1) / 3 + 1;
}
bool isLeapMonth(Date d)
{
    return fields(d).isLeapMonth;
}
// The Gregorian rule on the device calendar's year: 2000 is a leap year, 1900 is not, 2012 is.
bool isLeapYear(Date d)
{
    std::int64_t y = year(d);
    return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
}

// Tests -----------------------------------------------------------------------------------------
bool isToday(Date d)
{
    // Read once, so that the distance test and the day comparison work with the same moment.
    double n = now();
    return std::fabs(d.secondsSince1970 - n) < 34560 && day(d) == day(Date { n });
}

// Moves the date one calendar day forward and asks isToday, so that function's distance limit
// applies here as well.
bool isYesterday(Date d)
{
    return isToday(dateByAddingDays(d, 1));
}

// The present moment itself and future dates give false. So does a NaN date, which fails both
// comparisons.
bool isInAWeek(Date d)
{
    double n = now();
    return d.secondsSince1970 < n && n - d.secondsSince1970 <= 604800;
}
bool isINAWeek(Date d)
{
    return isInAWeek(d);
}

bool isInAnHour(Date d)
{
    double n = now();
    return d.secondsSince1970 < n && n - d.secondsSince1970 <= 3600;
}

bool isThisYear(Date d)
{
    return year(d) == year(Date { now() });
}

// All three fields are needed, since the day number alone repeats every month. Both dates are read
// in the device zone, so the answer can change with that zone.
bool isSameDayWith(Date d, Date other)
{
    auto a = fields(d);
    auto b = fields(other);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool isLaterThan(Date d, Date o)
{
    return d.secondsSince1970 > o.secondsSince1970;
}
// Written as "not earlier", so a NaN on either side gives true here but false in isLaterThan.
bool isLaterThanOrEqualTo(Date d, Date o)
{
    return !(d.secondsSince1970 < o.secondsSince1970);
}
bool isEarlierThan(Date d, Date o)
{
    return d.secondsSince1970 < o.secondsSince1970;
}
bool isEarlierThanOrEqualTo(Date d, Date o)
{
    return !(d.secondsSince1970 > o.secondsSince1970);
}

// Arithmetic ------------------------------------------------------------------------------------
Date dateByAddingYears(Date d, std::int64_t n)
{
    return add(d, { .years = clampInt(n) });
}
Date dateByAddingMonths(Date d, std::int64_t n)
{
    return add(d, { .months = clampInt(n) });
}
Date dateByAddingWeeks(Date d, std::int64_t n)
{
    return add(d, { .weeks = clampInt(n) });
}
Date dateByAddingDays(Date d, std::int64_t n)
{
    return add(d, { .days = clampInt(n) });
}
// Hours, minutes and seconds are fixed lengths added to the moment without a calendar. Adding 24
// hours across a daylight saving change can therefore land on another wall-clock time than
// dateByAddingDays(d, 1).
Date dateByAddingHours(Date d, std::int64_t n)
{
    return Date { d.secondsSince1970 + double(n) * 3600 };
}
Date dateByAddingMinutes(Date d, std::int64_t n)
{
    return Date { d.secondsSince1970 + double(n) * 60 };
}
Date dateByAddingSeconds(Date d, std::int64_t n)
{
    return Date { d.secondsSince1970 + double(n) };
}
// Hands all three amounts to the calendar in one step instead of chaining three additions, each of
// which would start from the result of the one before.
Date dateByAddingDays(Date d, std::int64_t days, std::int64_t months, std::int64_t years)
{
    return add(d, { .years = clampInt(years), .months = clampInt(months), .days = clampInt(days) });
}
// The three offset functions take 32-bit amounts, so they need no clampInt, and they pass the
// setMondayAsFirst choice to the calendar.
Date offsetMonth(Date d, std::int32_t n)
{
    return add(d, { .months = n }, mondayRule());
}
Date offsetHours(Date d, std::int32_t n)
{
    return add(d, { .hours = n }, mondayRule());
}
Date offsetDay(Date d, std::int32_t n)
{
    return add(d, { .days = n }, mondayRule());
}

// Calendar helpers ------------------------------------------------------------------------------
void setMondayAsFirst(bool mondayFirst)
{
    gMondayFirst = mondayFirst;
}

std::int32_t firstWeekDayInMonth(Date d)
{
    // One calendar serves the whole calculation, so a zone change midway cannot split it.
    foundation::Calendar calendar = deviceCalendar();
    Fields f = fieldsIn(calendar, d);
    // Midnight is built in the calendar's own zone. Built in another zone, it could fall on the
    // neighbouring day when read back, and the weekday would be off by one.
    Date first = makeTime(f.year, f.month, 1, calendar.timeZone());
    // For a first day on Saturday (7) the Monday rule gives (7 - 2 + 7) % 7 + 1 = 6 and the Sunday
    // rule gives 7. Adding 7 keeps the remainder from going negative.
    int weekdayOfFirst = fieldsIn(calendar, first).weekday;
    // Position within a week that starts on the rule's first weekday.
    return (weekdayOfFirst - mondayRule() + 7) % 7 + 1;
}

std::int32_t numDaysInMonth(Date d)
{
    return deviceCalendar().daysInMonth(d);
}

Date dateStartOfDay(Date d)
{
    return deviceCalendar().startOfDay(d);
}

Date dateStartOfWeek()
{
    Date n { now() };
    int wd = fields(n).weekday;
    // Days since the week began. Under the Monday rule Wednesday (4) gives 2, and Sunday (1) gives
    // 6, because it closes the week.
    int back = (wd - mondayRule() + 7) % 7;
    // Steps back by calendar days first and cuts to midnight afterwards, so the result is a start
    // of day even when the clocks changed during the week.
    return dateStartOfDay(dateByAddingDays(n, -back));
}

// The result is the midnight that begins the last day of the week, not the last moment of that
// day. It follows the locale's first weekday and does not consult setMondayAsFirst.
Date dateEndOfWeek()
{
    Date n { now() };
    int wd = fields(n).weekday;
    // Only a Monday start counts; any other locale start is taken as Sunday.
    int localeFirst = deviceCalendar().firstWeekday() == 2 ? 2 : 1;
    // With a Sunday start Wednesday (4) gives 3, and moving forward 6 - 3 = 3 days reaches
    // Saturday.
    int back = (wd - localeFirst + 7) % 7;
    return dateStartOfDay(dateByAddingDays(n, 6 - back));
}

std::int32_t dayOfYear(std::int32_t y, std::int32_t m, std::int32_t d)
{
    static constexpr int kDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Also keeps the loop below inside the table. Month 0 passes, skips the loop and returns d
    // unchanged.
    if (m > 12 || m < 0)
        return std::numeric_limits<std::int32_t>::max();
    bool leap = y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
    // Summed in 64 bits, so a very large d cannot overflow during the additions.
    std::int64_t total = d;
    // Adds the full months before m; February's extra day counts only once February is behind. 1
    // March 2012 gives 1 + 31 + 29 = 61.
    for (int i = 1; i < m; ++i)
        total += kDays[i - 1] + (i == 2 && leap ? 1 : 0);
    return std::int32_t(total);
}

// Zone and locale are both fixed, so the result does not depend on device settings. The values are
// listed in the member order of ChinaComponents.
ChinaComponents toChinaComponents(Date d)
{
    Fields f = fieldsIn(foundation::Calendar(kChinaTimeZone, kFixedLocale), d);
    return { f.year, f.month, f.day, f.hour, f.minute, f.second, f.weekday };
}

// The day is bounded by China midnights: 1384099200, which is 16:00 UTC on 10 November, is the
// first second that counts.
bool isDoubleEleven(std::int64_t seconds)
{
    auto c = toChinaComponents(Date { double(seconds) });
    return c.year == 2013 && c.month == 11 && c.day == 11;
}

// 11 November 2013 is day 315. For 1 November 2013, day 305, the result is 10; later days of that
// year give negative numbers.
std::int32_t numberOfDayToDoubleEleven(std::int64_t seconds)
{
    auto c = toChinaComponents(Date { double(seconds) });
    return dayOfYear(2013, 11, 11) - dayOfYear(c.year, c.month, c.day);
}

void extractComponentsFromYMD(
    std::string_view text, std::int64_t& y, std::int64_t& m, std::int64_t& d)
{
    std::int64_t* targets[3] = { &y, &m, &d };
    std::size_t start = 0;
    // At most three pieces are read, and anything after a third dash is ignored. "2013-11" sets y
    // and m and returns before touching d.
    for (int piece = 0; piece < 3; ++piece) {
        std::size_t dash = text.find('-', start);
        *targets[piece] = integerValue(text.substr(
            start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos)
            return;
        // After a trailing dash start equals text.size(), which substr accepts, so the empty piece
        // is still converted and stored.
        start = dash + 1;
    }
}

std::optional<Date> convertYMDFormatToDate(std::string_view text)
{
    // A value outside any plausible date marks a piece that was not written. 0 would not do, since
    // a text can contain it.
    constexpr std::int64_t kMissing = std::numeric_limits<std::int64_t>::min();
    std::int64_t y = kMissing, m = kMissing, d = kMissing;
    extractComponentsFromYMD(text, y, m, d);
    if (y == kMissing || m == kMissing || d == kMissing)
        return std::nullopt;
    // Clamped because makeTime takes int, while the pieces were read as 64-bit numbers.
    return makeTime(clampInt(y), clampInt(m), clampInt(d), kChinaTimeZone);
}

std::optional<Date> convertTimeZone8yyyyMMddHHmmssFormatToDate(std::string_view text)
{
    // Checked before parsing, so a bare date or a stamp with milliseconds is refused whatever the
    // parser would accept.
    if (text.size() != 14)
        return std::nullopt;
    return foundation::parseDate(text, "yyyyMMddHHmmss", kChinaTimeZone, kFixedLocale);
}

// Texts -----------------------------------------------------------------------------------------
std::string weekdayName(std::int32_t wd)
{
    static constexpr const char* kNames[] = { "日", "一", "二", "三", "四", "五", "六" };
    // The weekday is 1-based and the table 0-based. The 0 that Fields holds for a moment without a
    // weekday ends here as an empty text.
    if (wd < 1 || wd > 7)
        return {};
    return std::string("周") + kNames[wd - 1];
}

std::string dateDescription(Date d)
{
    // The zone is the device's, so the day matches the user's, while the locale is fixed. A moment
    // without fields prints as "0-00-00（）".
    Fields f = fieldsIn(foundation::Calendar(deviceTimeZoneID(), kFixedLocale), d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%02d-%02d", f.year, f.month, f.day);
    return std::string(buf) + "（" + weekdayName(f.weekday) + "）";
}

std::string dateDescriptionShortVersion(Date d)
{
    // A future date gives a negative difference and so reads "刚刚". The divisions below truncate:
    // 119 seconds is 1 minute.
    double diff = now() - d.secondsSince1970;
    if (diff < 60)
        return "刚刚";
    if (diff < 3600)
        return std::to_string(std::int64_t(diff / 60)) + "分钟前";
    if (diff < 86400)
        return std::to_string(std::int64_t(diff / 3600)) + "小时前";
    return dateWithFormat(d, "MM-dd");
}

std::string countdownText(double target, double current, bool* fired)
{
    // Strictly later: when both are equal the text is already "00:00:00", but *fired is still
    // false. fired may be null.
    if (current > target) {
        if (fired)
            *fired = true;
        return "00:00:00";
    }
    if (fired)
        *fired = false;
    double span = target - current;
    // NaN (from a NaN input) counts as nothing left; a span past 64 bits is held there.
    long long s = 0;
    // The limit lies just below the largest 64-bit value, so the cast in the next branch stays in
    // range. That cast drops fractions: 59.9 seconds show as 59.
    if (span >= 9.2e18)
        s = std::numeric_limits<long long>::max();
    else if (span > 0)
        s = static_cast<long long>(span);
    // The hours leave out whole days, which are printed separately. 90061 seconds give 1 day, 3661
    // / 3600 = 1 hour, 1 minute and 1 second: "1天01:01:01".
    long long h = (s % 86400) / 3600;
    long long m = (s % 3600) / 60;
    long long x = s % 60;
    char buf[96];
    if (s < 86400)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, x);
    else
        std::snprintf(buf, sizeof buf, "%lld天%02lld:%02lld:%02lld", s / 86400, h, m, x);
    return buf;
}

// Formatting and parsing ------------------------------------------------------------------------
std::string dateWithFormat(Date d, std::string_view format)
{
    return foundation::formatDate(d, format, deviceTimeZoneID(), deviceLocaleID());
}

std::string stringWithFormat(Date d, std::string_view format)
{
    return dateWithFormat(d, orDefault(format, "HH:mm:ss"));
}

std::optional<Date> dateFromString(std::string_view text, std::string_view withFormat)
{
    // The third argument selects the overload below; without it this function would call itself.
    return dateFromString(text, withFormat, std::nullopt);
}

std::optional<Date> dateFromString(
    std::string_view text, std::string_view withFormat, std::optional<std::string> locale)
{
    return foundation::parseDate(text, orDefault(withFormat, "HH:mm:ss"), deviceTimeZoneID(),
        locale ? *locale : deviceLocaleID());
}

std::string stringWithFormat(Date d, std::string_view format, std::optional<std::string> timeZone,
    std::optional<std::string> locale)
{
    return foundation::formatDate(
        d, format, timeZone ? *timeZone : deviceTimeZoneID(), locale ? *locale : deviceLocaleID());
}

std::optional<Date> dateWithString(std::string_view text, std::string_view format)
{
    return dateWithString(text, format, std::nullopt, std::nullopt);
}

std::optional<Date> dateWithString(std::string_view text, std::string_view format,
    std::optional<std::string> timeZone, std::optional<std::string> locale)
{
    return foundation::parseDate(text, format, timeZone ? *timeZone : deviceTimeZoneID(),
        locale ? *locale : deviceLocaleID());
}

std::string stringWithMonthAndDay()
{
    return dateWithFormat(Date { now() }, "M月d日");
}
std::string stringWithDetailDate()
{
    return dateWithFormat(Date { now() }, "yyyy-MM-dd HH:mm:ss");
}

std::string stringWithFormatter(Date d, std::optional<std::string> format)
{
    // Calendar year: the week-based "YYYY" would print the next year in the last days of
    // December.
    return dateWithFormat(d, format ? *format : "yyyy-MM-dd HH:mm:ss");
}

std::string nowDateStringWithFormatter(std::optional<std::string> format)
{
    return stringWithFormatter(Date { now() }, std::move(format));
}

std::string nowDateStringWithFormatter(
    std::optional<std::string> format, std::optional<std::string_view> andTime)
{
    if (!andTime)
        return nowDateStringWithFormatter(std::move(format));
    // Cutting "1700000000123" to ten characters leaves 1700000000 seconds. substr shortens the
    // count for a shorter text, so nothing throws.
    std::int64_t seconds = longLongValue(andTime->substr(0, 10));
    return stringWithFormatter(Date { double(seconds) }, std::move(format));
}

// ICU calendars and formatters behind the date helpers. Calendars are made per call (they are
// cheap next to formatting); formatters are cached per thread, keyed by pattern, locale and zone,
// because building one costs tens of microseconds.
#include "app/Categories/internal/IcuTime.h"

#include "app/Categories/DeviceLocale.h"
#include "platform/foundation/Locale.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace categories_internal {
namespace {

constexpr double kMsPerSecond = 1000.0;

// Malformed UTF-8 becomes replacement characters instead of failing, so a bad name or pattern
// still reaches ICU.
icu::UnicodeString unicode(std::string_view s)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}

// Null when ICU cannot build the calendar, so callers test it before use. An unknown zone name is
// no failure: ICU answers it with a zone that behaves as GMT.
std::unique_ptr<icu::GregorianCalendar> calendar(
    std::string_view zone, std::string_view locale, int firstWeekday)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(unicode(zone)));
    // ICU reads a C string, and a string_view need not end in a zero byte, hence the temporary
    // copy.
    icu::Locale loc(std::string(locale).c_str());
    // The calendar adopts the zone, which is why ownership is released here.
    auto cal = std::make_unique<icu::GregorianCalendar>(tz.release(), loc, status);
    if (U_FAILURE(status))
        return nullptr;
    // 1 is Sunday and 2 is Monday. Other values, such as the 0 passed below, keep the first day
    // the locale sets.
    if (firstWeekday == 1 || firstWeekday == 2)
        cal->setFirstDayOfWeek(firstWeekday == 2 ? UCAL_MONDAY : UCAL_SUNDAY);
    return cal;
}

std::int32_t get(icu::Calendar& cal, UCalendarDateFields field)
{
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t v = cal.get(field, status);
    return U_FAILURE(status) ? 0 : v;
}

// ICU counts milliseconds and this interface seconds, so 1500 ms comes back as 1.5.
double timeOf(icu::Calendar& cal)
{
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = cal.getTime(status);
    return U_FAILURE(status) ? 0 : ms / kMsPerSecond;
}

}  // namespace

// A failure before the fields are read returns a default-constructed CalendarFields.
CalendarFields fieldsOf(double t, std::string_view zone, std::string_view locale, int firstWeekday)
{
    CalendarFields f;
    auto cal = calendar(zone, locale, firstWeekday);
    if (!cal)
        return f;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(t * kMsPerSecond, status);
    if (U_FAILURE(status))
        return f;
    // Years before the common era count down on the platform's Gregorian calendar too.
    f.year = get(*cal, UCAL_YEAR);
    // ICU counts months from 0, so January is read as 0 and stored as 1.
    f.month = get(*cal, UCAL_MONTH) + 1;
    f.day = get(*cal, UCAL_DATE);
    f.hour = get(*cal, UCAL_HOUR_OF_DAY);
    f.minute = get(*cal, UCAL_MINUTE);
    f.second = get(*cal, UCAL_SECOND);
    f.millisecond = get(*cal, UCAL_MILLISECOND);
    f.weekday = get(*cal, UCAL_DAY_OF_WEEK);
    // Which occurrence of its weekday the day is within the month: days 8 to 14 give 2.
    f.weekdayOrdinal = get(*cal, UCAL_DAY_OF_WEEK_IN_MONTH);
    f.weekOfMonth = get(*cal, UCAL_WEEK_OF_MONTH);
    f.weekOfYear = get(*cal, UCAL_WEEK_OF_YEAR);
    // The year that owns the week, which can differ from f.year near New Year: 30 December 2024
    // lies in week 1 of 2025.
    f.yearForWeekOfYear = get(*cal, UCAL_YEAR_WOY);
    f.isLeapMonth = get(*cal, UCAL_IS_LEAP_MONTH) != 0;
    return f;
}

double addFields(double t, std::string_view zone, std::string_view locale,
    const FieldChange& change, int firstWeekday)
{
    auto cal = calendar(zone, locale, firstWeekday);
    if (!cal)
        return t;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(t * kMsPerSecond, status);
    // Larger units first, as the platform applies a components value.
    if (change.years)
        cal->add(UCAL_YEAR, change.years, status);
    // ICU pins the day to the new month's length, so order matters: 30 January 2023 plus one month
    // and one day gives 28 February, then 1 March. Adding the day first would end on 28 February.
    if (change.months)
        cal->add(UCAL_MONTH, change.months, status);
    if (change.weeks)
        cal->add(UCAL_WEEK_OF_YEAR, change.weeks, status);
    if (change.days)
        cal->add(UCAL_DATE, change.days, status);
    // Hours move the instant itself, while days keep the wall clock time, so 24 hours and 1 day
    // differ across a daylight saving change.
    if (change.hours)
        cal->add(UCAL_HOUR_OF_DAY, change.hours, status);
    // One status runs through all the steps, so this single check covers them, and a failure
    // returns the time unchanged.
    if (U_FAILURE(status))
        return t;
    return timeOf(*cal);
}

double startOfDay(double t, std::string_view zone)
{
    auto cal = calendar(zone, "en_US_POSIX", 0);
    if (!cal)
        return t;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(t * kMsPerSecond, status);
    // Setting fields only marks them; timeOf makes the calendar work out the new instant in its
    // zone.
    cal->set(UCAL_HOUR_OF_DAY, 0);
    cal->set(UCAL_MINUTE, 0);
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    return U_FAILURE(status) ? t : timeOf(*cal);
}

double makeTime(
    int year, int month, int day, int hour, int minute, int second, std::string_view zone)
{
    auto cal = calendar(zone, "en_US_POSIX", 0);
    if (!cal)
        return 0;
    // A new calendar holds the current time. Without this its milliseconds would leak into the
    // result, since the set below does not cover them.
    cal->clear();
    // The calendar is lenient, so out-of-range parts roll over: month 13 is January of the next
    // year.
    cal->set(year, month - 1, day, hour, minute, second);
    return timeOf(*cal);
}

int daysInMonth(double t, std::string_view zone, std::string_view locale)
{
    auto cal = calendar(zone, locale, 0);
    if (!cal)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(t * kMsPerSecond, status);
    // The actual maximum follows the month and year of t: 29 for February 2024, 28 for February
    // 2023.
    std::int32_t n = cal->getActualMaximum(UCAL_DATE, status);
    return U_FAILURE(status) ? 0 : n;
}

int localeFirstWeekday(std::string_view locale)
{
    auto cal = calendar("GMT", locale, 0);
    UErrorCode status = U_ZERO_ERROR;
    // Only Monday gives 2. A locale whose week starts on Saturday gives 1, as does a calendar that
    // could not be made.
    return cal && cal->getFirstDayOfWeek(status) == UCAL_MONDAY ? 2 : 1;
}

double zoneOffset(double t, std::string_view zone)
{
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(unicode(zone)));
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    // False marks t as UTC, not local time. The raw offset excludes daylight saving, so both are
    // summed: New York in July is -18000 + 3600 = -14400 seconds.
    tz->getOffset(t * kMsPerSecond, false, raw, dst, status);
    return U_FAILURE(status) ? 0 : (raw + dst) / kMsPerSecond;
}

namespace {

using FormatterKey = std::tuple<std::string, std::string, std::string>;

// The cache keeps ownership. Use the pointer at once and on the same thread, because a later call
// may clear the cache and destroy the formatter.
icu::SimpleDateFormat* formatter(
    std::string_view pattern, std::string_view locale, std::string_view zone)
{
    // A few dozen patterns at most are in use; the cap keeps a caller that builds patterns from
    // data from growing the cache without bound.
    thread_local std::map<FormatterKey, std::unique_ptr<icu::SimpleDateFormat>> cache;
    FormatterKey key { std::string(pattern), std::string(locale), std::string(zone) };
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    if (cache.size() >= 64)
        cache.clear();
    UErrorCode status = U_ZERO_ERROR;
    auto fmt = std::make_unique<icu::SimpleDateFormat>(
        unicode(pattern), icu::Locale(std::string(locale).c_str()), status);
    // A failed build is not cached, so the same key is tried again on the next call.
    if (U_FAILURE(status))
        return nullptr;
    fmt->adoptTimeZone(icu::TimeZone::createTimeZone(unicode(zone)));
    // A proleptic Gregorian calendar, as the platform's formatter uses.
    if (auto* cal
        = dynamic_cast<icu::GregorianCalendar*>(const_cast<icu::Calendar*>(fmt->getCalendar())))
        cal->setGregorianChange(-8.64e15, status);
    // Strict parsing refuses impossible dates such as 30 February instead of rolling them into
    // March.
    fmt->setLenient(false);
    // Taken before the move below empties fmt; the object itself stays where it is.
    auto* raw = fmt.get();
    cache.emplace(std::move(key), std::move(fmt));
    return raw;
}

}  // namespace

std::string formatTime(
    double t, std::string_view pattern, std::string_view locale, std::string_view zone)
{
    icu::SimpleDateFormat* fmt = formatter(pattern, locale, zone);
    if (!fmt)
        return {};
    icu::UnicodeString out;
    fmt->format(t * kMsPerSecond, out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::optional<double> parseTime(
    std::string_view text, std::string_view pattern, std::string_view locale, std::string_view zone)
{
    icu::SimpleDateFormat* fmt = formatter(pattern, locale, zone);
    if (!fmt)
        return std::nullopt;
    icu::UnicodeString input = unicode(text);
    icu::ParsePosition position(0);
    UDate ms = fmt->parse(input, position);
    // The pattern must consume the whole text: "2024-01-01x" under "yyyy-MM-dd" stops at index 10
    // of 11 and is refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return ms / kMsPerSecond;
}

}  // namespace categories_internal

// Device time zone and locale ---------------------------------------------------------------
std::string deviceTimeZoneID()
{
    return foundation::TimeZone::current();
}
std::string deviceLocaleID()
{
    return foundation::Locale::current();
}

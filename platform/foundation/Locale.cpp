// ICU-backed locale, time zone, calendar and date formatting. Calendars are built per call from
// identifiers (a few microseconds). Formatters cost about 35 µs to build and message lists ask
// for one per row, so they are lent out of a shared, bounded cache keyed by pattern, locale and
// zone, each to one thread at a time. Shared state: the two current identifiers and the detected
// host zone behind one mutex, the formatter cache behind another. All dates are Gregorian,
// whatever calendar the locale would prefer.
#include "platform/foundation/Locale.h"

#include "platform/foundation/internal/LocaleTestApi.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace foundation {
namespace {

std::mutex currentMutex;
std::string currentLocale;  // empty: the environment's
std::string currentTimeZone;  // empty: the host's

// ICU's host detection costs about 5 µs and date texts ask for it per message, so the answer
// is kept until setCurrent() or a change of TZ, the one input that can move it in-process.
struct HostZone {
    bool isValid = false;
    bool hadTZ = false;
    std::string tz;  // TZ when detected
    std::string identifier;
};
HostZone hostZone;

bool hostZoneMatches(const char* tz)
{
    return hostZone.isValid && hostZone.hadTZ == (tz != nullptr)
        && (tz == nullptr || hostZone.tz == tz);
}

std::string detectHostZone()
{
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    host->getID(id);
    if (id == UCAL_UNKNOWN_ZONE_ID)
        return "UTC";
    std::string out;
    id.toUTF8String(out);
    return out;
}

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string resolveLocale(std::string_view identifier)
{
    if (!identifier.empty())
        return std::string(identifier);
    return Locale::current();
}

std::string resolveZone(std::string_view identifier)
{
    if (!identifier.empty())
        return std::string(identifier);
    return TimeZone::current();
}

// Unknown identifiers become GMT, which ICU names "Etc/Unknown".
std::unique_ptr<icu::TimeZone> makeZone(std::string_view identifier)
{
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(unicode(identifier)));
}

std::unique_ptr<icu::Calendar> makeCalendar(
    const std::string& zone, const std::string& locale, int firstWeekday)
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        makeZone(zone).release(), icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status))
        return nullptr;
    if (firstWeekday >= 1 && firstWeekday <= 7)
        calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(firstWeekday));
    return calendar;
}

UDate toUDate(Date date)
{
    return date.secondsSince1970 * 1000.0;
}
Date fromUDate(UDate udate)
{
    return Date { udate / 1000.0 };
}

int field(const icu::Calendar& calendar, UCalendarDateFields which)
{
    UErrorCode status = U_ZERO_ERROR;
    int value = calendar.get(which, status);
    return U_SUCCESS(status) ? value : DateComponents::kUndefined;
}

bool isSet(int value)
{
    return value != DateComponents::kUndefined;
}

// Formatter cache --------------------------------------------------------------------------------

// A key that no two (pattern, locale, zone) triples share: the lengths keep a pattern that
// ends like a locale apart from its neighbour.
std::string formatterKey(std::string_view pattern, std::string_view locale, std::string_view zone)
{
    std::string key;
    key.reserve(pattern.size() + locale.size() + zone.size() + 16);
    key += std::to_string(pattern.size());
    key += ':';
    key += pattern;
    key += std::to_string(locale.size());
    key += ':';
    key += locale;
    key += zone;
    return key;
}

// The earliest moment ICU takes as the Gregorian change: no date falls before it.
constexpr UDate kProlepticChange = -8.64e15;

std::unique_ptr<icu::SimpleDateFormat> makeFormatter(
    std::string_view pattern, const std::string& zone, const std::string& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(
        unicode(pattern), icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status))
        return nullptr;
    std::unique_ptr<icu::Calendar> calendar = makeCalendar(zone, locale, 0);
    if (!calendar)
        return nullptr;
    // Texts count every date in the Gregorian calendar, before 1582 too, as the platform's
    // formatter does; calendars keep ICU's Julian dates before then. Paid once per formatter.
    static_cast<icu::GregorianCalendar&>(*calendar).setGregorianChange(kProlepticChange, status);
    if (U_FAILURE(status))
        return nullptr;
    formatter->adoptCalendar(calendar.release());
    // Parsing refuses impossible dates (February 30); formatting does not depend on it, so one
    // formatter serves both.
    formatter->setLenient(false);
    return formatter;
}

// Idle formatters by key. A formatter is used by one thread at a time: a caller takes it out
// and puts it back when done, and a second thread asking for the same key meanwhile builds its
// own. Both bounds keep a caller that makes patterns from data from growing the cache: the key
// used longest ago goes first.
class FormatterCache {
public:
    static constexpr std::size_t kMaxKeys = 64;
    static constexpr std::size_t kMaxIdlePerKey = 4;

    static FormatterCache& shared()
    {
        // Never destroyed: threads may format during exit.
        static auto* cache = new FormatterCache;
        return *cache;
    }

    std::unique_ptr<icu::SimpleDateFormat> take(const std::string& key)
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        if (it == entries_.end() || it->second.idle.empty())
            return nullptr;
        it->second.lastUse = ++useCount_;
        std::unique_ptr<icu::SimpleDateFormat> formatter = std::move(it->second.idle.back());
        it->second.idle.pop_back();
        return formatter;
    }

    void giveBack(std::string key, std::unique_ptr<icu::SimpleDateFormat> formatter)
    {
        // What is dropped is destroyed after the lock is released.
        std::unique_ptr<icu::SimpleDateFormat> dropped;
        std::vector<std::unique_ptr<icu::SimpleDateFormat>> evicted;
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        if (it == entries_.end()) {
            if (entries_.size() >= kMaxKeys)
                evicted = evictOldest();
            it = entries_.emplace(std::move(key), Entry {}).first;
        }
        it->second.lastUse = ++useCount_;
        if (it->second.idle.size() < kMaxIdlePerKey)
            it->second.idle.push_back(std::move(formatter));
        else
            dropped = std::move(formatter);
    }

    void noteBuilt() { built_.fetch_add(1, std::memory_order_relaxed); }
    std::size_t built() const { return built_.load(std::memory_order_relaxed); }

    std::size_t keyCount()
    {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    void clear()
    {
        std::unordered_map<std::string, Entry> old;
        std::lock_guard lock(mutex_);
        old.swap(entries_);
    }

private:
    struct Entry {
        std::vector<std::unique_ptr<icu::SimpleDateFormat>> idle;
        std::uint64_t lastUse = 0;
    };

    // Linear, but only when a 65th key arrives; the caller holds the lock.
    std::vector<std::unique_ptr<icu::SimpleDateFormat>> evictOldest()
    {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
            [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        std::vector<std::unique_ptr<icu::SimpleDateFormat>> idle = std::move(oldest->second.idle);
        entries_.erase(oldest);
        return idle;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t useCount_ = 0;
    std::atomic<std::size_t> built_ { 0 };
};

// A formatter lent for one call; back to the cache when the call ends.
class FormatterLease {
public:
    FormatterLease(std::string_view pattern, std::string_view timeZone, std::string_view locale)
    {
        std::string zone = resolveZone(timeZone);
        std::string localeID = resolveLocale(locale);
        key_ = formatterKey(pattern, localeID, zone);
        formatter_ = FormatterCache::shared().take(key_);
        if (formatter_)
            return;
        formatter_ = makeFormatter(pattern, zone, localeID);
        if (formatter_)
            FormatterCache::shared().noteBuilt();
    }
    ~FormatterLease()
    {
        if (formatter_)
            FormatterCache::shared().giveBack(std::move(key_), std::move(formatter_));
    }
    FormatterLease(const FormatterLease&) = delete;
    FormatterLease& operator=(const FormatterLease&) = delete;

    // nullptr when ICU refused the pattern or the locale.
    [[nodiscard]] icu::SimpleDateFormat* get() const { return formatter_.get(); }

private:
    std::string key_;
    std::unique_ptr<icu::SimpleDateFormat> formatter_;
};

}  // namespace

// Locale and TimeZone ----------------------------------------------------------------------------

std::string Locale::current()
{
    {
        std::lock_guard lock(currentMutex);
        if (!currentLocale.empty())
            return currentLocale;
    }
    return icu::Locale::getDefault().getName();
}

void Locale::setCurrent(std::string identifier)
{
    std::lock_guard lock(currentMutex);
    currentLocale = std::move(identifier);
}

std::string TimeZone::current()
{
    const char* tz = std::getenv("TZ");
    {
        std::lock_guard lock(currentMutex);
        if (!currentTimeZone.empty())
            return currentTimeZone;
        if (hostZoneMatches(tz))
            return hostZone.identifier;
    }
    // Detected outside the lock: two threads racing here both store the same answer.
    std::string identifier = detectHostZone();
    std::lock_guard lock(currentMutex);
    hostZone = HostZone { true, tz != nullptr, tz != nullptr ? tz : "", identifier };
    return identifier;
}

bool TimeZone::setCurrent(std::string identifier)
{
    if (!identifier.empty() && !isKnown(identifier))
        return false;
    std::lock_guard lock(currentMutex);
    currentTimeZone = std::move(identifier);
    hostZone.isValid = false;
    return true;
}

bool TimeZone::isKnown(std::string_view identifier)
{
    if (identifier.empty())
        return false;
    icu::UnicodeString id;
    makeZone(identifier)->getID(id);
    return id != UCAL_UNKNOWN_ZONE_ID;
}

int TimeZone::secondsFromGMT(Date date, std::string_view zone)
{
    std::unique_ptr<icu::TimeZone> tz = makeZone(resolveZone(zone));
    int32_t rawOffset = 0;
    int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    tz->getOffset(toUDate(date), false, rawOffset, dstOffset, status);
    return U_SUCCESS(status) ? (rawOffset + dstOffset) / 1000 : 0;
}

// Calendar ---------------------------------------------------------------------------------------

Calendar::Calendar(std::string timeZone, std::string locale, int firstWeekday)
    : timeZone_(resolveZone(timeZone))
    , locale_(resolveLocale(locale))
    , firstWeekday_(firstWeekday)
{
}

int Calendar::firstWeekday() const
{
    std::unique_ptr<icu::Calendar> calendar = makeCalendar(timeZone_, locale_, firstWeekday_);
    UErrorCode status = U_ZERO_ERROR;
    int first = calendar ? calendar->getFirstDayOfWeek(status) : 1;
    return U_SUCCESS(status) ? first : 1;
}

DateComponents Calendar::components(Date date) const
{
    DateComponents c;
    std::unique_ptr<icu::Calendar> calendar = makeCalendar(timeZone_, locale_, firstWeekday_);
    if (!calendar)
        return c;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    if (U_FAILURE(status))
        return c;
    c.era = field(*calendar, UCAL_ERA);
    c.year = field(*calendar, UCAL_YEAR);
    int month = field(*calendar, UCAL_MONTH);
    c.month = isSet(month) ? month + 1 : DateComponents::kUndefined;
    c.day = field(*calendar, UCAL_DATE);
    c.hour = field(*calendar, UCAL_HOUR_OF_DAY);
    c.minute = field(*calendar, UCAL_MINUTE);
    c.second = field(*calendar, UCAL_SECOND);
    double whole = std::floor(date.secondsSince1970);
    c.nanosecond = std::min(
        999999999, static_cast<int>(std::llround((date.secondsSince1970 - whole) * 1e9)));
    c.weekday = field(*calendar, UCAL_DAY_OF_WEEK);
    c.weekdayOrdinal = field(*calendar, UCAL_DAY_OF_WEEK_IN_MONTH);
    c.weekOfMonth = field(*calendar, UCAL_WEEK_OF_MONTH);
    c.weekOfYear = field(*calendar, UCAL_WEEK_OF_YEAR);
    c.yearForWeekOfYear = field(*calendar, UCAL_YEAR_WOY);
    c.quarter = isSet(c.month) ? (c.month - 1) / 3 + 1 : DateComponents::kUndefined;
    c.isLeapMonth = field(*calendar, UCAL_IS_LEAP_MONTH) == 1;
    return c;
}

std::optional<Date> Calendar::date(const DateComponents& c) const
{
    std::unique_ptr<icu::Calendar> calendar = makeCalendar(timeZone_, locale_, firstWeekday_);
    if (!calendar)
        return std::nullopt;
    calendar->clear();
    calendar->setLenient(true);
    if (isSet(c.era))
        calendar->set(UCAL_ERA, c.era);
    calendar->set(UCAL_YEAR, isSet(c.year) ? c.year : 1970);
    calendar->set(UCAL_MONTH, isSet(c.month) ? c.month - 1 : 0);
    calendar->set(UCAL_DATE, isSet(c.day) ? c.day : 1);
    calendar->set(UCAL_HOUR_OF_DAY, isSet(c.hour) ? c.hour : 0);
    calendar->set(UCAL_MINUTE, isSet(c.minute) ? c.minute : 0);
    calendar->set(UCAL_SECOND, isSet(c.second) ? c.second : 0);
    UErrorCode status = U_ZERO_ERROR;
    UDate udate = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    Date result = fromUDate(udate);
    if (isSet(c.nanosecond))
        result.secondsSince1970 += c.nanosecond / 1e9;
    return result;
}

Date Calendar::adding(const DateComponents& delta, Date date) const
{
    std::unique_ptr<icu::Calendar> calendar = makeCalendar(timeZone_, locale_, firstWeekday_);
    if (!calendar)
        return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    const std::pair<int, UCalendarDateFields> steps[] = {
        { delta.year, UCAL_YEAR },
        { delta.month, UCAL_MONTH },
        { delta.weekOfYear, UCAL_WEEK_OF_YEAR },
        { delta.day, UCAL_DATE },
        { delta.hour, UCAL_HOUR_OF_DAY },
        { delta.minute, UCAL_MINUTE },
        { delta.second, UCAL_SECOND },
    };
    for (const auto& [amount, which] : steps) {
        if (isSet(amount) && amount != 0)
            calendar->add(which, amount, status);
    }
    if (U_FAILURE(status))
        return date;
    // ICU keeps milliseconds; the sub-millisecond part of `date` is carried over by hand.
    double milliseconds = date.secondsSince1970 * 1000.0;
    double subMillisecond = milliseconds - std::floor(milliseconds);
    Date result = fromUDate(calendar->getTime(status));
    result.secondsSince1970 += subMillisecond / 1000.0;
    if (isSet(delta.nanosecond))
        result.secondsSince1970 += delta.nanosecond / 1e9;
    return U_SUCCESS(status) ? result : date;
}

Date Calendar::addingDays(Date date, int days) const
{
    DateComponents delta;
    delta.day = days;
    return adding(delta, date);
}

Date Calendar::startOfDay(Date date) const
{
    std::unique_ptr<icu::Calendar> calendar = makeCalendar(timeZone_, locale_, firstWeekday_);
    if (!calendar)
        return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    UDate start = calendar->getTime(status);
    return U_SUCCESS(status) ? fromUDate(start) : date;
}

bool Calendar::isSameDay(Date a, Date b) const
{
    DateComponents ca = components(a);
    DateComponents cb = components(b);
    return ca.era == cb.era && ca.year == cb.year && ca.month == cb.month && ca.day == cb.day;
}

int Calendar::daysInMonth(Date date) const
{
    std::unique_ptr<icu::Calendar> calendar = makeCalendar(timeZone_, locale_, firstWeekday_);
    if (!calendar)
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    int days = calendar->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

// Formatting -------------------------------------------------------------------------------------

std::string formatDate(
    Date date, std::string_view pattern, std::string_view timeZone, std::string_view locale)
{
    FormatterLease formatter(pattern, timeZone, locale);
    if (formatter.get() == nullptr)
        return {};
    icu::UnicodeString out;
    formatter.get()->format(toUDate(date), out);
    return utf8(out);
}

std::optional<Date> parseDate(std::string_view text, std::string_view pattern,
    std::string_view timeZone, std::string_view locale)
{
    if (text.empty())
        return std::nullopt;
    FormatterLease formatter(pattern, timeZone, locale);
    if (formatter.get() == nullptr)
        return std::nullopt;
    icu::UnicodeString input = unicode(text);
    icu::ParsePosition position(0);
    UDate udate = formatter.get()->parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    return fromUDate(udate);
}

// Test hooks -------------------------------------------------------------------------------------

std::size_t internal::LocaleTestApi::maxCachedFormatterKeys()
{
    return FormatterCache::kMaxKeys;
}

std::size_t internal::LocaleTestApi::cachedFormatterKeys()
{
    return FormatterCache::shared().keyCount();
}

std::size_t internal::LocaleTestApi::formattersBuilt()
{
    return FormatterCache::shared().built();
}

void internal::LocaleTestApi::clearFormatterCache()
{
    FormatterCache::shared().clear();
}

}  // namespace foundation

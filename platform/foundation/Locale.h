// Locale, time zone, Gregorian calendar and date formatting, all through ICU. The process has
// one current locale and one current time zone (from the environment at start, settable by
// tests and settings: "zh_CN", "Asia/Shanghai"); every call that takes a locale or time zone
// identifier uses the current one when given an empty text, resolved at each call. Formatters
// are kept between calls in a cache keyed by pattern and the resolved locale and zone (64 keys
// at most, the least recently used dropped first), so a locale given to one call never leaks
// into the next. Dates are Gregorian: texts count dates before 1582 as Gregorian too (proleptic),
// while Calendar counts them as Julian, as ICU does. Thread-safe.
#pragma once

#include "platform/foundation/Value.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class Locale {
public:
    // The current locale identifier ("zh_CN", "en_US_POSIX").
    [[nodiscard]] static std::string current();
    // Sets the current locale; an empty identifier goes back to the environment's locale.
    static void setCurrent(std::string identifier);
};

class TimeZone {
public:
    // The current time zone identifier ("Asia/Shanghai", "UTC").
    [[nodiscard]] static std::string current();
    // Sets the current time zone; an empty identifier goes back to the host's zone. False,
    // and nothing changed, for an identifier ICU does not know.
    [[nodiscard]] static bool setCurrent(std::string identifier);
    [[nodiscard]] static bool isKnown(std::string_view identifier);
    // The zone's offset from GMT at `date`, daylight saving included, in seconds.
    [[nodiscard]] static int secondsFromGMT(Date date, std::string_view zone = {});
};

// Calendar fields of a moment. Fields a caller leaves unset hold kUndefined.
struct DateComponents {
    static constexpr int kUndefined = std::numeric_limits<int>::max();

    int era = kUndefined;
    int year = kUndefined;
    int month = kUndefined;  // 1-12
    int day = kUndefined;  // 1-31
    int hour = kUndefined;  // 0-23
    int minute = kUndefined;
    int second = kUndefined;
    int nanosecond = kUndefined;
    int weekday = kUndefined;  // 1 Sunday ... 7 Saturday
    int weekdayOrdinal = kUndefined;  // 2 for the second Tuesday of the month
    int weekOfMonth = kUndefined;
    int weekOfYear = kUndefined;
    int yearForWeekOfYear = kUndefined;
    int quarter = kUndefined;  // 1-4
    bool isLeapMonth = false;
};

// A Gregorian calendar in one time zone and locale. Cheap to make; make one per use.
class Calendar {
public:
    // Empty identifiers mean the current ones (read now, not at each call). `firstWeekday`
    // 1 (Sunday) to 7 overrides the locale's first day of the week; 0 keeps it.
    explicit Calendar(std::string timeZone = {}, std::string locale = {}, int firstWeekday = 0);

    [[nodiscard]] const std::string& timeZone() const { return timeZone_; }
    [[nodiscard]] const std::string& locale() const { return locale_; }
    // 1 (Sunday) to 7.
    [[nodiscard]] int firstWeekday() const;

    // Every field of `date` in this calendar.
    [[nodiscard]] DateComponents components(Date date) const;
    // The moment of the given fields: unset year is 1970, unset month and day are 1, unset
    // time fields are 0; out-of-range fields roll over (month 13 is January of the next
    // year). nullopt when ICU cannot compute it.
    [[nodiscard]] std::optional<Date> date(const DateComponents& components) const;
    // `date` moved by every set field of `delta` (years, months, weekOfYear as weeks, days,
    // hours, minutes, seconds, nanoseconds), calendar-aware: one month after January 31 is
    // the last day of February.
    [[nodiscard]] Date adding(const DateComponents& delta, Date date) const;
    [[nodiscard]] Date addingDays(Date date, int days) const;
    // Midnight that starts the day of `date`.
    [[nodiscard]] Date startOfDay(Date date) const;
    [[nodiscard]] bool isSameDay(Date a, Date b) const;
    // Number of days in the month of `date`.
    [[nodiscard]] int daysInMonth(Date date) const;

private:
    std::string timeZone_;
    std::string locale_;
    int firstWeekday_;
};

// `date` written with an ICU/platform pattern ("yyyy-MM-dd HH:mm", "a HH:mm", "EEEE") in the
// given time zone and locale (empty: current). Malformed patterns give "".
[[nodiscard]] std::string formatDate(Date date, std::string_view pattern,
    std::string_view timeZone = {}, std::string_view locale = {});
// The moment `text` denotes under `pattern`; nullopt unless the whole text matches
// (surrounding text, a missing field or an impossible date such as February 30 fail). Fields
// the pattern leaves out take 1970-01-01 00:00:00 in the given zone ("HH:mm" gives a time
// on that day).
[[nodiscard]] std::optional<Date> parseDate(std::string_view text, std::string_view pattern,
    std::string_view timeZone = {}, std::string_view locale = {});

}  // namespace foundation

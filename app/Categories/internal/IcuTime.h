// Calendar arithmetic and date formatting over ICU, for the date helpers of this folder. Times
// are seconds since 1970; zones and locales are ICU ids. Nothing here fails loudly: an ICU error
// gives the zero answer (or nullopt for parsing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace categories_internal {

// China time, named after its abbreviation "HKT" on the platform the app came from (UTC+8).
inline constexpr std::string_view kChinaTimeZone = "Asia/Hong_Kong";

struct CalendarFields {
    std::int32_t year = 0;
    std::int32_t month = 0;  // 1-12
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    std::int32_t weekday = 0;  // 1 Sunday - 7 Saturday
    std::int32_t weekdayOrdinal = 0;
    std::int32_t weekOfMonth = 0;
    std::int32_t weekOfYear = 0;
    std::int32_t yearForWeekOfYear = 0;
    bool isLeapMonth = false;
};

// A Gregorian calendar in `zone`; `firstWeekday` 0 takes the locale's own first weekday.
[[nodiscard]] CalendarFields fieldsOf(
    double t, std::string_view zone, std::string_view locale, int firstWeekday = 0);

struct FieldChange {
    int years = 0;
    int months = 0;
    int weeks = 0;  // as week of year
    int days = 0;
    int hours = 0;
};
[[nodiscard]] double addFields(double t, std::string_view zone, std::string_view locale,
    const FieldChange& change, int firstWeekday = 0);

// Midnight starting t's day in `zone`.
[[nodiscard]] double startOfDay(double t, std::string_view zone);
// The moment of a Gregorian date and time in `zone` (fields outside their range roll over).
[[nodiscard]] double makeTime(
    int year, int month, int day, int hour, int minute, int second, std::string_view zone);
[[nodiscard]] int daysInMonth(double t, std::string_view zone, std::string_view locale);
// First weekday (1 Sunday, 2 Monday) of the locale's Gregorian calendar.
[[nodiscard]] int localeFirstWeekday(std::string_view locale);
// Seconds east of GMT of `zone` at `t`, daylight time included.
[[nodiscard]] double zoneOffset(double t, std::string_view zone);

// Formats with an ICU pattern; a formatter per (pattern, locale, zone) is kept per thread.
[[nodiscard]] std::string formatTime(
    double t, std::string_view pattern, std::string_view locale, std::string_view zone);
// Reads the whole text by the pattern; nullopt when it does not read.
[[nodiscard]] std::optional<double> parseTime(std::string_view text, std::string_view pattern,
    std::string_view locale, std::string_view zone);

}  // namespace categories_internal

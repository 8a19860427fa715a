// Date helpers: calendar components, relative tests, arithmetic, formatting and parsing, China
// time, week names, relative time text and countdown text. "Now" is foundation::Clock's time;
// the device's time zone and locale come from DeviceLocale.h. The "current calendar" is the
// Gregorian calendar of the device locale (its own first weekday); the week-based helpers marked
// Monday-first use setMondayAsFirst's choice instead.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Components ----------------------------------------------------------------------------------
[[nodiscard]] std::int64_t year(foundation::Date date);
[[nodiscard]] std::int64_t month(foundation::Date date);
[[nodiscard]] std::int64_t day(foundation::Date date);
[[nodiscard]] std::int64_t hour(foundation::Date date);
[[nodiscard]] std::int64_t minute(foundation::Date date);
[[nodiscard]] std::int64_t second(foundation::Date date);
[[nodiscard]] std::int64_t nanosecond(foundation::Date date);
[[nodiscard]] std::int64_t weekday(foundation::Date date);  // 1 Sunday - 7 Saturday
[[nodiscard]] std::int64_t weekdayOrdinal(foundation::Date date);
[[nodiscard]] std::int64_t weekOfMonth(foundation::Date date);
[[nodiscard]] std::int64_t weekOfYear(foundation::Date date);
[[nodiscard]] std::int64_t yearForWeekOfYear(foundation::Date date);
[[nodiscard]] std::int64_t quarter(foundation::Date date);
[[nodiscard]] bool isLeapMonth(foundation::Date date);
[[nodiscard]] bool isLeapYear(foundation::Date date);

// Tests ---------------------------------------------------------------------------------------
// Less than 9.6 hours from now either way and on the same day of the month as now.
[[nodiscard]] bool isToday(foundation::Date date);
[[nodiscard]] bool isYesterday(foundation::Date date);
// Strictly before now and at most 7 days (1 hour) before it.
[[nodiscard]] bool isInAWeek(foundation::Date date);
[[nodiscard]] bool isINAWeek(foundation::Date date);
[[nodiscard]] bool isInAnHour(foundation::Date date);
[[nodiscard]] bool isThisYear(foundation::Date date);
[[nodiscard]] bool isSameDayWith(foundation::Date date, foundation::Date other);
[[nodiscard]] bool isLaterThan(foundation::Date date, foundation::Date other);
[[nodiscard]] bool isLaterThanOrEqualTo(foundation::Date date, foundation::Date other);
[[nodiscard]] bool isEarlierThan(foundation::Date date, foundation::Date other);
[[nodiscard]] bool isEarlierThanOrEqualTo(foundation::Date date, foundation::Date other);

// Arithmetic ----------------------------------------------------------------------------------
[[nodiscard]] foundation::Date dateByAddingYears(foundation::Date date, std::int64_t years);
[[nodiscard]] foundation::Date dateByAddingMonths(foundation::Date date, std::int64_t months);
[[nodiscard]] foundation::Date dateByAddingWeeks(foundation::Date date, std::int64_t weeks);
[[nodiscard]] foundation::Date dateByAddingDays(foundation::Date date, std::int64_t days);
[[nodiscard]] foundation::Date dateByAddingHours(foundation::Date date, std::int64_t hours);
[[nodiscard]] foundation::Date dateByAddingMinutes(foundation::Date date, std::int64_t minutes);
[[nodiscard]] foundation::Date dateByAddingSeconds(foundation::Date date, std::int64_t seconds);
[[nodiscard]] foundation::Date dateByAddingDays(
    foundation::Date date, std::int64_t days, std::int64_t months, std::int64_t years);
// Monday-first Gregorian calendar.
[[nodiscard]] foundation::Date offsetMonth(foundation::Date date, std::int32_t months);
[[nodiscard]] foundation::Date offsetHours(foundation::Date date, std::int32_t hours);
[[nodiscard]] foundation::Date offsetDay(foundation::Date date, std::int32_t days);

// Calendar helpers ----------------------------------------------------------------------------
void setMondayAsFirst(bool mondayFirst);
// Position (1-7) of the first day of the date's month in its week (Monday-first rule).
[[nodiscard]] std::int32_t firstWeekDayInMonth(foundation::Date date);
[[nodiscard]] std::int32_t numDaysInMonth(foundation::Date date);
[[nodiscard]] foundation::Date dateStartOfDay(foundation::Date date);
[[nodiscard]] foundation::Date dateStartOfWeek();
[[nodiscard]] foundation::Date dateEndOfWeek();
// Ordinal day in the year; 2147483647 for a month above 12 or below 0.
[[nodiscard]] std::int32_t dayOfYear(std::int32_t year, std::int32_t month, std::int32_t day);

struct ChinaComponents {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, weekday = 0;
    friend bool operator==(const ChinaComponents&, const ChinaComponents&) = default;
};
[[nodiscard]] ChinaComponents toChinaComponents(foundation::Date date);
[[nodiscard]] bool isDoubleEleven(std::int64_t secondsSince1970);
[[nodiscard]] std::int32_t numberOfDayToDoubleEleven(std::int64_t secondsSince1970);
// Stores the integer values of the "-"-separated pieces that exist; the others stay untouched.
void extractComponentsFromYMD(
    std::string_view text, std::int64_t& year, std::int64_t& month, std::int64_t& day);
// Midnight in China time of "yyyy-M-d"; nullopt when a piece is missing.
[[nodiscard]] std::optional<foundation::Date> convertYMDFormatToDate(std::string_view text);
// "yyyyMMddHHmmss" in China time; nullopt unless exactly 14 characters that read.
[[nodiscard]] std::optional<foundation::Date> convertTimeZone8yyyyMMddHHmmssFormatToDate(
    std::string_view text);

// Texts ---------------------------------------------------------------------------------------
// "周日" ... "周六" for 1-7; "" otherwise.
[[nodiscard]] std::string weekdayName(std::int32_t weekday);
// "2026-01-01（周四）".
[[nodiscard]] std::string dateDescription(foundation::Date date);
// "刚刚", "N分钟前", "N小时前", else "MM-dd".
[[nodiscard]] std::string dateDescriptionShortVersion(foundation::Date date);
// "HH:mm:ss" or "N天HH:mm:ss" until `target`; "00:00:00" and *fired = true once it passed.
[[nodiscard]] std::string countdownText(double target, double currentDate, bool* fired);

// Formatting and parsing ----------------------------------------------------------------------
// Device zone and locale; an empty format means "HH:mm:ss". A locale given to one call applies
// to that call only.
[[nodiscard]] std::string stringWithFormat(foundation::Date date, std::string_view format);
[[nodiscard]] std::optional<foundation::Date> dateFromString(
    std::string_view text, std::string_view withFormat);
[[nodiscard]] std::optional<foundation::Date> dateFromString(
    std::string_view text, std::string_view withFormat, std::optional<std::string> locale);
// An unset zone or locale is the device's; the format is used as given.
[[nodiscard]] std::string stringWithFormat(foundation::Date date, std::string_view format,
    std::optional<std::string> timeZone, std::optional<std::string> locale);
[[nodiscard]] std::optional<foundation::Date> dateWithString(
    std::string_view text, std::string_view format);
[[nodiscard]] std::optional<foundation::Date> dateWithString(std::string_view text,
    std::string_view format, std::optional<std::string> timeZone,
    std::optional<std::string> locale);
// Now as "M月d日" and as "yyyy-MM-dd HH:mm:ss".
[[nodiscard]] std::string stringWithMonthAndDay();
[[nodiscard]] std::string stringWithDetailDate();
// The IM time stamps: an unset format is "yyyy-MM-dd HH:mm:ss" (calendar year).
[[nodiscard]] std::string stringWithFormatter(
    foundation::Date date, std::optional<std::string> format);
[[nodiscard]] std::string nowDateStringWithFormatter(std::optional<std::string> format);
// The moment is the number in the first 10 characters of `time` (the seconds of a millisecond
// stamp); a shorter text is read whole, an unset one means now.
[[nodiscard]] std::string nowDateStringWithFormatter(
    std::optional<std::string> format, std::optional<std::string_view> andTime);

// Formats with the device zone and locale (helpers of this folder use it).
[[nodiscard]] std::string dateWithFormat(foundation::Date date, std::string_view format);

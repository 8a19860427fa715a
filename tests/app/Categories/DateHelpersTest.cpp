/*
 * Checks the date helpers at a frozen moment, Wednesday 2026-03-18 14:30 in Shanghai, with the
 * zh_CN locale. The base fixture installs clock, zone and locale for each test and removes them
 * afterwards, so helpers that take no date give fixed answers. Expected moments come from a
 * separate calendar calculation, not from the helpers under test. Further fixtures feed in extreme
 * values and run the formatters on several threads at once.
 */
#include "app/Categories/DateHelpers.h"

#include "CategoriesTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using categories_test::kNow;
using categories_test::shanghai;
using foundation::Date;

namespace {

// Adds one piece of shared state to the base fixture's clean-up: the switch for the first day of
// the week.
class DateHelpersTest : public categories_test::ChinaTimeTest {
protected:
    void TearDown() override
    {
        // The switch outlives a test, so a test that sets it would otherwise change the week
        // results of later ones.
        setMondayAsFirst(false);
        ChinaTimeTest::TearDown();
    }
};

TEST_F(DateHelpersTest, Components)
{
    // A quarter second is exact in a double of this size, so the nanoseconds can be compared for
    // equality; 0.1 would come out slightly off.
    Date d { shanghai(2026, 3, 18, 14, 30, 5) + 0.25 };
    EXPECT_EQ(year(d), 2026);
    EXPECT_EQ(month(d), 3);
    EXPECT_EQ(day(d), 18);
    EXPECT_EQ(hour(d), 14);
    EXPECT_EQ(minute(d), 30);
    EXPECT_EQ(second(d), 5);
    EXPECT_EQ(nanosecond(d), 250000000);
    // Weekdays count from Sunday = 1.
    EXPECT_EQ(weekday(d), 4);  // Wednesday
    // The 18th is the third Wednesday of the month, after the 4th and the 11th.
    EXPECT_EQ(weekdayOrdinal(d), 3);
    EXPECT_EQ(quarter(d), 1);
    EXPECT_EQ(quarter(Date { shanghai(2026, 12, 31) }), 4);
    EXPECT_FALSE(isLeapMonth(d));
    // The device zone decides the day: 23:30 UTC is the next morning in Shanghai.
    EXPECT_EQ(day(Date { shanghai(2026, 3, 19, 7, 30) }), 19);
}

TEST_F(DateHelpersTest, LeapYears)
{
    // Century years are leap only when 400 divides them, hence 2000 but not 1900 or 2100.
    struct Case {
        int year;
        bool leap;
    } cases[]
        = { { 2024, true }, { 2025, false }, { 2000, true }, { 1900, false }, { 2100, false } };
    for (const Case& c : cases)
        EXPECT_EQ(isLeapYear(Date { shanghai(c.year, 6, 1) }), c.leap) << c.year;
}

TEST_F(DateHelpersTest, RelativeTests)
{
    // With the clock at 14:30, nine hours ago is 05:30 and counts as today, but ten hours ago,
    // 04:30, does not, although the date is the same. The week and hour tests look only backwards:
    // the present moment is outside, and the far limit, 604800 or 3600 seconds, is still inside.
    struct Case {
        const char* name;
        double moment;
        bool today, yesterday, inAWeek, inAnHour;
    } cases[] = {
        { "now", kNow, true, false, false, false },
        { "nine hours ago", kNow - 9 * 3600, true, false, true, false },
        { "ten hours ago, same day", kNow - 10 * 3600, false, false, true, false },
        { "nine hours ahead, same day", kNow + 9 * 3600, true, false, false, false },
        { "next midnight", shanghai(2026, 3, 19), false, false, false, false },
        { "yesterday at this time", kNow - 86400, false, true, true, false },
        { "one hour ago", kNow - 3600, true, false, true, true },
        { "an hour and a second ago", kNow - 3601, true, false, true, false },
        { "seven days ago", kNow - 604800, false, false, true, false },
        { "seven days and a second ago", kNow - 604801, false, false, false, false },
    };
    for (const Case& c : cases) {
        // Puts the row's name into any failure message of this round.
        SCOPED_TRACE(c.name);
        Date d { c.moment };
        EXPECT_EQ(isToday(d), c.today);
        EXPECT_EQ(isYesterday(d), c.yesterday);
        EXPECT_EQ(isInAWeek(d), c.inAWeek);
        // Both spellings of the week test must agree.
        EXPECT_EQ(isINAWeek(d), c.inAWeek);
        EXPECT_EQ(isInAnHour(d), c.inAnHour);
    }
    // The calendar year decides, not the distance: the first moment of 2026 is in, the second
    // before it is out.
    EXPECT_TRUE(isThisYear(Date { shanghai(2026, 1, 1) }));
    EXPECT_FALSE(isThisYear(Date { shanghai(2025, 12, 31, 23, 59, 59) }));
}

TEST_F(DateHelpersTest, Comparisons)
{
    // Equal moments separate the strict comparisons from the "or equal" ones.
    Date a { 100 }, b { 200 };
    EXPECT_TRUE(isLaterThan(b, a));
    EXPECT_FALSE(isLaterThan(a, a));
    EXPECT_TRUE(isLaterThanOrEqualTo(a, a));
    EXPECT_TRUE(isEarlierThan(a, b));
    EXPECT_TRUE(isEarlierThanOrEqualTo(a, a));
    EXPECT_FALSE(isEarlierThanOrEqualTo(b, a));
    EXPECT_TRUE(isSameDayWith(
        Date { shanghai(2026, 3, 18, 0, 0) }, Date { shanghai(2026, 3, 18, 23, 59) }));
    // One minute apart, but across midnight in Shanghai.
    EXPECT_FALSE(
        isSameDayWith(Date { shanghai(2026, 3, 18, 23, 59) }, Date { shanghai(2026, 3, 19) }));
}

TEST_F(DateHelpersTest, Arithmetic)
{
    Date jan31 { shanghai(2026, 1, 31, 10, 0) };
    // February has no 31st, so the day is clamped to the 28th instead of running into March.
    EXPECT_EQ(dateByAddingMonths(jan31, 1).secondsSince1970, shanghai(2026, 2, 28, 10, 0));
    // The same clamping applies to years: 29 February 2024 becomes 28 February 2025.
    EXPECT_EQ(dateByAddingYears(Date { shanghai(2024, 2, 29) }, 1).secondsSince1970,
        shanghai(2025, 2, 28));
    EXPECT_EQ(dateByAddingDays(jan31, -31).secondsSince1970, shanghai(2025, 12, 31, 10, 0));
    EXPECT_EQ(dateByAddingWeeks(jan31, 2).secondsSince1970, shanghai(2026, 2, 14, 10, 0));
    EXPECT_EQ(dateByAddingHours(jan31, 2).secondsSince1970, shanghai(2026, 1, 31, 12, 0));
    EXPECT_EQ(dateByAddingMinutes(jan31, -1).secondsSince1970, shanghai(2026, 1, 31, 9, 59));
    EXPECT_EQ(dateByAddingSeconds(jan31, 30).secondsSince1970, shanghai(2026, 1, 31, 10, 0, 30));
    // One day, one month and one year together: 31 January 2026 moves to 28 February 2027 by year
    // and month, and the day makes it 1 March.
    EXPECT_EQ(dateByAddingDays(jan31, 1, 1, 1).secondsSince1970, shanghai(2027, 3, 1, 10, 0));
    EXPECT_EQ(offsetDay(jan31, 1).secondsSince1970, shanghai(2026, 2, 1, 10, 0));
    // Clamping works backwards too, as November ends on the 30th.
    EXPECT_EQ(offsetMonth(jan31, -2).secondsSince1970, shanghai(2025, 11, 30, 10, 0));
    // 24 hours equal one calendar day here because Shanghai has no daylight time.
    EXPECT_EQ(offsetHours(jan31, 24).secondsSince1970, shanghai(2026, 2, 1, 10, 0));
}

TEST_F(DateHelpersTest, WeekAndMonthHelpers)
{
    Date march { shanghai(2026, 3, 18) };  // March 2026 begins on a Sunday
    // The result is the position of the 1st within the week: Sunday comes first in a week that
    // starts on Sunday, and seventh once Monday is first.
    EXPECT_EQ(firstWeekDayInMonth(march), 1);
    EXPECT_EQ(numDaysInMonth(march), 31);
    EXPECT_EQ(numDaysInMonth(Date { shanghai(2024, 2, 10) }), 29);
    EXPECT_EQ(dateStartOfDay(Date { kNow }).secondsSince1970, shanghai(2026, 3, 18));
    // No date is passed, so the week is that of the shared clock: Sunday the 15th, or Monday the
    // 16th after the switch.
    EXPECT_EQ(dateStartOfWeek().secondsSince1970, shanghai(2026, 3, 15));
    setMondayAsFirst(true);
    EXPECT_EQ(firstWeekDayInMonth(march), 7);
    EXPECT_EQ(dateStartOfWeek().secondsSince1970, shanghai(2026, 3, 16));
    // The end of the week ignores the switch and follows the locale's first weekday.
    double end = dateEndOfWeek().secondsSince1970;
    // Either day is accepted because the locale data decides: Saturday the 21st closes a week that
    // begins on Sunday, the 22nd one that begins on Monday.
    EXPECT_TRUE(end == shanghai(2026, 3, 21) || end == shanghai(2026, 3, 22)) << end;
}

TEST_F(DateHelpersTest, DayOfYear)
{
    // 1 March is day 31 + 29 + 1 = 61 in a leap year and 60 otherwise. Month 0 adds nothing, so
    // the day itself comes back; a month below 0 or above 12 gives the largest 32-bit value.
    struct Case {
        int y, m, d;
        std::int32_t ordinal;
    } cases[] = {
        { 2012, 3, 1, 61 },
        { 2013, 3, 1, 60 },
        { 1900, 3, 1, 60 },
        { 2000, 3, 1, 61 },
        { 2013, 1, 5, 5 },
        { 2013, 0, 5, 5 },
        { 2013, 12, 31, 365 },
        { 2012, 12, 31, 366 },
        { 2013, 13, 1, std::numeric_limits<std::int32_t>::max() },
        { 2013, -1, 1, std::numeric_limits<std::int32_t>::max() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(dayOfYear(c.y, c.m, c.d), c.ordinal) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(DateHelpersTest, ChinaTime)
{
    // The day runs from midnight in China up to 86399 seconds later; the second before and the one
    // after are outside.
    double elevenEleven = shanghai(2013, 11, 11);
    EXPECT_TRUE(isDoubleEleven(static_cast<std::int64_t>(elevenEleven)));
    EXPECT_TRUE(isDoubleEleven(static_cast<std::int64_t>(elevenEleven + 86399)));
    EXPECT_FALSE(isDoubleEleven(static_cast<std::int64_t>(elevenEleven - 1)));
    EXPECT_FALSE(isDoubleEleven(static_cast<std::int64_t>(elevenEleven + 86400)));
    EXPECT_EQ(numberOfDayToDoubleEleven(static_cast<std::int64_t>(shanghai(2013, 11, 1))), 10);
    EXPECT_EQ(numberOfDayToDoubleEleven(static_cast<std::int64_t>(shanghai(2012, 3, 1))), 315 - 61);

    ChinaComponents c = toChinaComponents(Date { shanghai(2026, 3, 18, 14, 30, 5) });
    // The last field is the weekday, again with Sunday as 1.
    EXPECT_EQ(c, (ChinaComponents { 2026, 3, 18, 14, 30, 5, 4 }));
    // China time does not follow the device zone.
    (void)foundation::TimeZone::setCurrent("America/New_York");
    EXPECT_EQ(toChinaComponents(Date { shanghai(2026, 3, 18, 14, 30, 5) }).hour, 14);
    // A one-digit month is accepted, and the result is midnight in Shanghai although the device
    // zone is now New York.
    EXPECT_EQ(convertYMDFormatToDate("2026-3-18")->secondsSince1970, shanghai(2026, 3, 18));
}

TEST_F(DateHelpersTest, TextToDateInChinaTime)
{
    // The -1 marks show which outputs the call leaves untouched.
    std::int64_t y = -1, m = -1, d = -1;
    // With no day in the text, the day output keeps its old value.
    extractComponentsFromYMD("2026-03", y, m, d);
    EXPECT_EQ(y, 2026);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(d, -1);
    // Parts after the third are ignored.
    extractComponentsFromYMD("1-2-3-4", y, m, d);
    EXPECT_EQ(d, 3);

    // A date needs all three parts.
    EXPECT_EQ(convertYMDFormatToDate("2026-03"), std::nullopt);
    // An impossible day rolls over: February 2026 has 28 days, so the 31st becomes 3 March.
    EXPECT_EQ(convertYMDFormatToDate("2026-02-31")->secondsSince1970, shanghai(2026, 3, 3));
    EXPECT_EQ(convertTimeZone8yyyyMMddHHmmssFormatToDate("20260318143005")->secondsSince1970,
        shanghai(2026, 3, 18, 14, 30, 5));
    // In turn: 13 digits, 15 digits, nothing, a letter at the end, and month 13.
    for (const char* bad :
        { "2026031814300", "202603181430055", "", "2026031814300x", "20261318143005" })
        EXPECT_EQ(convertTimeZone8yyyyMMddHHmmssFormatToDate(bad), std::nullopt) << bad;
}

TEST_F(DateHelpersTest, WeekdayNamesAndDescriptions)
{
    // Valid numbers run from 1 (Sunday) to 7 (Saturday); those on either side give empty text.
    const char* names[] = { "", "周日", "周一", "周二", "周三", "周四", "周五", "周六", "" };
    for (int i = 0; i <= 8; ++i)
        EXPECT_EQ(weekdayName(i), names[i]) << i;
    EXPECT_EQ(weekdayName(-1), "");
    EXPECT_EQ(dateDescription(Date { shanghai(2026, 3, 8, 23, 0) }), "2026-03-08（周日）");
}

TEST_F(DateHelpersTest, RelativeTimeText)
{
    // Units are cut, not rounded: 3599 seconds are 59 minutes. From 86400 seconds on, the month
    // and day appear instead.
    struct Case {
        double ago;
        const char* text;
    } cases[] = {
        { -100, "刚刚" },
        { 0, "刚刚" },
        { 59, "刚刚" },
        { 60, "1分钟前" },
        { 3599, "59分钟前" },
        { 3600, "1小时前" },
        { 86399, "23小时前" },
        { 86400, "03-17" },
        { 40 * 86400, "02-06" },
    };
    // The age is subtracted from the clock, so the row with -100 lies in the future and still
    // reads as just now.
    for (const Case& c : cases)
        EXPECT_EQ(dateDescriptionShortVersion(Date { kNow - c.ago }), c.text) << c.ago;
}

TEST_F(DateHelpersTest, CountdownText)
{
    // 90061 seconds are 86400 + 3600 + 60 + 1, hence one day and 01:01:01. The day part is left
    // out when it is zero, and fractions are dropped. The flag is raised only after the target has
    // passed, not at the exact moment.
    struct Case {
        double target, current;
        const char* text;
        bool fired;
    } cases[] = {
        { 100, 100, "00:00:00", false },
        { 100, 101, "00:00:00", true },
        { 90061, 0, "1天01:01:01", false },
        { 86399, 0, "23:59:59", false },
        { 86400, 0, "1天00:00:00", false },
        { 59.9, 0, "00:00:59", false },
        { 100 * 86400 + 5, 0, "100天00:00:05", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from the opposite value proves that the call writes the flag in both cases.
        bool fired = !c.fired;
        EXPECT_EQ(countdownText(c.target, c.current, &fired), c.text);
        EXPECT_EQ(fired, c.fired);
        // The flag is optional; a null pointer must not change the text.
        EXPECT_EQ(countdownText(c.target, c.current, nullptr), c.text);
    }
}

TEST_F(DateHelpersTest, CachedFormatterOperations)
{
    Date d { shanghai(2026, 3, 18, 14, 30, 5) };
    // An empty format stands for hours, minutes and seconds.
    EXPECT_EQ(stringWithFormat(d, ""), "14:30:05");
    EXPECT_EQ(stringWithFormat(d, "yyyy/MM/dd"), "2026/03/18");
    // Text without a date lands on 1 January 1970, local time.
    EXPECT_EQ(dateFromString("14:30:05", "")->secondsSince1970, shanghai(1970, 1, 1, 14, 30, 5));
    EXPECT_EQ(dateFromString("nonsense", "yyyy"), std::nullopt);

    // A locale given to one call is not carried into the next ones.
    EXPECT_EQ(dateFromString("Mar 18 2026", "MMM d yyyy", std::string("en_US"))->secondsSince1970,
        shanghai(2026, 3, 18));
    // The Chinese month name proves that the device locale is back after the call in English.
    EXPECT_EQ(stringWithFormat(d, "MMM"), "3月");
    // The English month name must fail now, since parsing uses the Chinese locale again.
    EXPECT_EQ(dateFromString("Mar 18 2026", "MMM d yyyy"), std::nullopt);
}

TEST_F(DateHelpersTest, FreshFormatterOperations)
{
    Date d { shanghai(2026, 3, 18, 14, 30, 5) };
    // 14:30 in Shanghai is 06:30 UTC, eight hours earlier.
    EXPECT_EQ(stringWithFormat(d, "HH:mm", std::string("UTC"), std::nullopt), "06:30");
    EXPECT_EQ(stringWithFormat(d, "EEEE", std::nullopt, std::string("en_US")), "Wednesday");
    EXPECT_EQ(stringWithFormat(d, "EEEE", std::nullopt, std::nullopt), "星期三");
    EXPECT_EQ(dateWithString("2026-03-18", "yyyy-MM-dd")->secondsSince1970, shanghai(2026, 3, 18));
    // Parsing is strict here: an impossible day fails, unlike in convertYMDFormatToDate, which
    // rolls it over.
    EXPECT_EQ(dateWithString("2026-02-30", "yyyy-MM-dd"), std::nullopt);
    EXPECT_EQ(dateWithString("2026-03-18 extra", "yyyy-MM-dd"), std::nullopt);
    // Midnight UTC is already 08:00 in Shanghai.
    EXPECT_EQ(dateWithString("2026-03-18", "yyyy-MM-dd", std::string("UTC"), std::nullopt)
                  ->secondsSince1970,
        shanghai(2026, 3, 18, 8, 0));
    // These two take no date and read the shared clock.
    EXPECT_EQ(stringWithMonthAndDay(), "3月18日");
    EXPECT_EQ(stringWithDetailDate(), "2026-03-18 14:30:00");
}

TEST_F(DateHelpersTest, MessageTimeStampsUseTheCalendarYear)
{
    // In the last days of December the week-based year is already the next one.
    Date lateDecember { shanghai(2025, 12, 29, 10, 0) };
    // 29 December 2025 is in the ISO week that holds 1 January 2026, so a pattern with the
    // week-based year would print 2026.
    EXPECT_EQ(stringWithFormatter(lateDecember, std::nullopt), "2025-12-29 10:00:00");
    EXPECT_EQ(stringWithFormatter(lateDecember, std::string("yy/M/d")), "25/12/29");
    EXPECT_EQ(nowDateStringWithFormatter(std::nullopt), "2026-03-18 14:30:00");
    EXPECT_EQ(nowDateStringWithFormatter(std::nullopt, std::nullopt), "2026-03-18 14:30:00");
    // The first ten of the thirteen digits are whole seconds, 1767196800, which is New Year's
    // midnight in Shanghai; the milliseconds do not show.
    EXPECT_EQ(nowDateStringWithFormatter(std::nullopt, "1767196800123"), "2026-01-01 00:00:00");
    // Short text counts as plain seconds, 12 after the epoch, which is 08:00 in Shanghai.
    EXPECT_EQ(nowDateStringWithFormatter(std::nullopt, "12"), "1970-01-01 08:00:12");
    // Empty text counts as zero.
    EXPECT_EQ(nowDateStringWithFormatter(std::nullopt, ""), "1970-01-01 08:00:00");
}

}  // namespace

namespace {

// Needs only the frozen clock, zone and locale, as no test here touches the week switch.
class HostileDatesTest : public categories_test::ChinaTimeTest { };

// Dates from outside may be NaN, infinite or far out of range: every helper answers something
// and nothing crashes or trips the sanitizers.
TEST_F(HostileDatesTest, NonFiniteAndHugeMomentsAreHarmless)
{
    const double moments[]
        = { std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 8.64e15, -8.64e15 };
    // Most results are discarded: a round passes if every call returns. The trace names the value
    // in use.
    for (double t : moments) {
        SCOPED_TRACE(t);
        foundation::Date d { t };
        (void)year(d);
        (void)nanosecond(d);
        (void)weekOfYear(d);
        (void)isToday(d);
        (void)isYesterday(d);
        (void)dateByAddingDays(d, std::numeric_limits<std::int64_t>::max());
        (void)dateByAddingMonths(d, std::numeric_limits<std::int64_t>::min());
        (void)firstWeekDayInMonth(d);
        (void)numDaysInMonth(d);
        (void)dateStartOfDay(d);
        (void)toChinaComponents(d);
        (void)dateDescription(d);
        (void)dateDescriptionShortVersion(d);
        (void)stringWithFormat(d, "");
        (void)stringWithFormatter(d, std::nullopt);
        // Each value serves once as the target and once as the current time.
        bool fired = false;
        (void)countdownText(t, 0, &fired);
        (void)countdownText(0, t, &fired);
    }
    // A target that is not a number reads as a finished countdown.
    EXPECT_EQ(countdownText(std::nan(""), 0, nullptr), "00:00:00");
    (void)isDoubleEleven(std::numeric_limits<std::int64_t>::max());
    (void)numberOfDayToDoubleEleven(std::numeric_limits<std::int64_t>::min());
    (void)dayOfYear(
        std::numeric_limits<std::int32_t>::max(), 12, std::numeric_limits<std::int32_t>::max());
    (void)nowDateStringWithFormatter(std::nullopt, "-99999999999999999999");
}

}  // namespace

namespace {

class DateThreadsTest : public categories_test::ChinaTimeTest { };

// Formatters are cached per thread: threads formatting at once never share one.
TEST_F(DateThreadsTest, FormattingOnSeveralThreadsAtOnce)
{
    const foundation::Date d { shanghai(2026, 3, 18, 14, 30, 5) };
    // The expected text is used in both directions: as the result of formatting and as input for
    // parsing.
    struct Job {
        const char* format;
        const char* expected;
    } jobs[] = { { "yyyy-MM-dd", "2026-03-18" }, { "HH:mm:ss", "14:30:05" },
        { "M月d日", "3月18日" }, { "EEEE", "星期三" } };
    // Several threads may add to this count at once, so it must be atomic.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (const Job& job : jobs) {
        // Each thread gets its own copy of the job but refers to the other locals, so they must
        // outlive it.
        threads.emplace_back([&, job] {
            for (int i = 0; i < 2000; ++i) {
                if (stringWithFormat(d, job.format) != job.expected)
                    ++wrong;
                // Only success is checked, because a format such as HH:mm:ss drops the date and
                // cannot give the original moment back.
                if (dateFromString(job.expected, job.format) == std::nullopt)
                    ++wrong;
            }
        });
    }
    // All threads must be joined before the count is read and before the vector goes, since
    // destroying a running std::thread ends the process.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

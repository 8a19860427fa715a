/*
 * Checks date formatting, strict parsing, time zones and calendar arithmetic against fixed moments
 * with known texts. The fixture sets the process-wide current locale and zone to zh_CN and
 * Asia/Shanghai before a test and clears them afterwards, so an empty zone or locale in a table
 * means those two. Later tests read counters from LocaleTestApi to see when formatters are built,
 * reused or dropped; they clear the cache first, because other tests in the same process fill it
 * too. The last group covers Calendar: components, day starts, additions and first weekdays.
 */
#include "platform/foundation/Locale.h"

#include "platform/foundation/internal/LocaleTestApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

// 2026-01-01 00:30:15.25 UTC, a Thursday: 08:30 in Shanghai, still 2025 in New York.
constexpr double kNewYearUTC = 1767227415.25;
// A fixed span of 24 hours, not a calendar day; adding it across a daylight saving change shifts
// the wall clock by an hour.
constexpr double kDay = 86400;

// Current locale and zone are static state that outlives a test, so they are set here for each
// test and put back after it.
class LocaleTest : public testing::Test {
protected:
    void SetUp() override
    {
        Locale::setCurrent("zh_CN");
        // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs with the host's
        // zone by accident.
        ASSERT_TRUE(TimeZone::setCurrent("Asia/Shanghai"));
    }
    void TearDown() override
    {
        // Empty names give up the choice made in SetUp or in the body; for the zone that means
        // following the host again.
        Locale::setCurrent({});
        (void)TimeZone::setCurrent({});
    }
};

TEST_F(LocaleTest, FormatsWithPatternZoneAndLocale)
{
    struct Case {
        double seconds;
        const char* pattern;
        const char* zone;
        const char* locale;
        const char* expected;
    };
    // The expected hours follow from 00:30 UTC: Shanghai adds 8 hours, New York takes off 5 and
    // lands on the day before. Six hours later it is 06:30 UTC, so 14:30 in Shanghai, which moves
    // the day period to the afternoon. Three days earlier is Monday 2025-12-29, in the week that
    // holds 1 January, hence 2026 under YYYY.
    const std::vector<Case> cases = {
        { kNewYearUTC, "yyyy-MM-dd HH:mm", "", "", "2026-01-01 08:30" },
        { kNewYearUTC, "yyyy-MM-dd HH:mm:ss", "UTC", "", "2026-01-01 00:30:15" },
        { kNewYearUTC, "yyyy-MM-dd HH:mm", "America/New_York", "", "2025-12-31 19:30" },
        { kNewYearUTC, "a HH:mm", "", "", "上午 08:30" },
        { kNewYearUTC + 6 * 3600, "a HH:mm", "", "", "下午 14:30" },
        { kNewYearUTC, "EEEE HH:mm", "", "", "星期四 08:30" },
        { kNewYearUTC, "EEEE", "", "en_US", "Thursday" },
        { kNewYearUTC, "MM月dd日 HH:mm", "", "", "01月01日 08:30" },
        { kNewYearUTC, "yy/MM/dd/ HH:mm", "", "", "26/01/01/ 08:30" },
        { kNewYearUTC, "M月d日", "", "", "1月1日" },
        // The week-based year differs from the calendar year around New Year.
        { kNewYearUTC - 3 * kDay, "yyyy-MM-dd", "", "", "2025-12-29" },
        { kNewYearUTC - 3 * kDay, "YYYY-MM-dd", "", "", "2026-12-29" },
    };
    for (const Case& c : cases) {
        // Names the failing row, since the expectation below is the same line for the whole table.
        SCOPED_TRACE(std::string(c.pattern) + " " + c.zone + " " + c.locale);
        EXPECT_EQ(formatDate(Date { c.seconds }, c.pattern, c.zone, c.locale), c.expected);
    }
}

TEST_F(LocaleTest, CurrentLocaleAndZoneAreInjectableAndNotCarriedBetweenCalls)
{
    Date date { kNewYearUTC };
    // A locale passed as an argument counts for this call alone; the next call, with none, must
    // answer in Chinese again.
    EXPECT_EQ(formatDate(date, "EEEE", "", "en_US"), "Thursday");
    EXPECT_EQ(formatDate(date, "EEEE"), "星期四");

    Locale::setCurrent("en_US");
    ASSERT_TRUE(TimeZone::setCurrent("UTC"));
    EXPECT_EQ(Locale::current(), "en_US");
    EXPECT_EQ(TimeZone::current(), "UTC");
    EXPECT_EQ(formatDate(date, "EEEE HH:mm"), "Thursday 00:30");
}

// The host zone is kept between calls, so each way it can change must still be seen.
TEST_F(LocaleTest, HostZoneFollowsSetCurrentAndTheEnvironment)
{
    const char* saved = std::getenv("TZ");
    // The text is copied because the pointer from getenv may not survive the setenv calls below.
    // An empty optional records that TZ was not set at all.
    std::optional<std::string> savedTZ = saved ? std::optional<std::string>(saved) : std::nullopt;

    struct Step {
        const char* tz;  // nullptr: leave TZ as it is
        const char* setZone;  // nullptr: no setCurrent(); "" goes back to the host's zone
        const char* expected;
        const char* expectedTime;  // kNewYearUTC in the current zone
    };
    // The steps build on each other. Step 0 drops the zone from SetUp and follows TZ; step 2
    // changes TZ alone and must be noticed without a setCurrent(). Step 3 chooses UTC, so the new
    // TZ of step 4 stays hidden until step 5 returns to the host and finds Berlin. Step 6 checks
    // that TZ is followed once more.
    const std::vector<Step> steps = {
        { "America/New_York", "", "America/New_York", "19:30" },
        { nullptr, nullptr, "America/New_York", "19:30" },
        { "Asia/Tokyo", nullptr, "Asia/Tokyo", "09:30" },
        { nullptr, "UTC", "UTC", "00:30" },
        { "Europe/Berlin", nullptr, "UTC", "00:30" },
        { nullptr, "", "Europe/Berlin", "01:30" },
        { "Asia/Tokyo", nullptr, "Asia/Tokyo", "09:30" },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        // TZ is changed before setCurrent(), so in step 0 the return to the host's zone already
        // finds New York.
        if (step.tz != nullptr)
            ::setenv("TZ", step.tz, 1);
        if (step.setZone != nullptr) {
            ASSERT_TRUE(TimeZone::setCurrent(step.setZone));
        }
        EXPECT_EQ(TimeZone::current(), step.expected);
        EXPECT_EQ(formatDate(Date { kNewYearUTC }, "HH:mm"), step.expectedTime);
        // The Calendar is made anew in each step, so it has to pick up the zone current at that
        // point.
        EXPECT_EQ(Calendar().timeZone(), step.expected);
    }

    // An unset TZ is put back as unset, since an empty TZ is a different setting.
    if (savedTZ)
        ::setenv("TZ", savedTZ->c_str(), 1);
    else
        ::unsetenv("TZ");
}

TEST_F(LocaleTest, UnknownTimeZoneIsRefused)
{
    // A refused name leaves the earlier zone in force, as the next line checks.
    EXPECT_FALSE(TimeZone::setCurrent("Mars/Olympus"));
    EXPECT_EQ(TimeZone::current(), "Asia/Shanghai");
    // The empty name is not a known zone, although setCurrent() accepts it as a return to the
    // host's zone.
    EXPECT_FALSE(TimeZone::isKnown(""));
    EXPECT_TRUE(TimeZone::isKnown("Europe/Berlin"));
}

TEST_F(LocaleTest, OffsetFollowsDaylightSaving)
{
    // Offsets are in seconds and positive east of Greenwich: 28800 for Shanghai.
    EXPECT_EQ(TimeZone::secondsFromGMT(Date { kNewYearUTC }), 8 * 3600);
    EXPECT_EQ(TimeZone::secondsFromGMT(Date { kNewYearUTC }, "America/New_York"), -5 * 3600);
    // 180 days after 1 January is 30 June, when New York is on daylight saving time and one hour
    // closer to UTC.
    EXPECT_EQ(
        TimeZone::secondsFromGMT(Date { kNewYearUTC + 180 * kDay }, "America/New_York"), -4 * 3600);
}

TEST_F(LocaleTest, ParsesOnlyWholeValidTexts)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* zone;
        std::optional<double> expected;
    };
    // Fields the pattern lacks take the values of 1970-01-01 00:00:00: "09:05" in UTC gives 32700
    // seconds, and a bare date gives midnight in its zone, here 1767225600 - 28800 = 1767196800.
    // Impossible dates, left-over text and text shorter than the pattern give nullopt, not a
    // nearby date.
    const std::vector<Case> cases = {
        { "2026-01-01 08:30:15", "yyyy-MM-dd HH:mm:ss", "", 1767227415 },
        { "2026-01-01 00:30:15", "yyyy-MM-dd HH:mm:ss", "UTC", 1767227415 },
        { "20260101083015", "yyyyMMddHHmmss", "", 1767227415 },
        { "2026-01-01", "yyyy-MM-dd", "", 1767196800 },
        { "09:05", "HH:mm", "UTC", 9 * 3600 + 5 * 60 },
        { "2026-02-30", "yyyy-MM-dd", "", std::nullopt },
        { "2026-13-01", "yyyy-MM-dd", "", std::nullopt },
        { "2026-01-01 trailing", "yyyy-MM-dd", "", std::nullopt },
        { "2026-01-01", "yyyy-MM-dd HH:mm:ss", "", std::nullopt },
        { "", "yyyy-MM-dd", "", std::nullopt },
        { "garbage", "yyyy-MM-dd", "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        std::optional<Date> parsed = parseDate(c.text, c.pattern, c.zone);
        // Stops the test on a mismatch, so *c.expected is read below only when it holds a value.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_DOUBLE_EQ(parsed->secondsSince1970, *c.expected);
        }
    }
}

using internal::LocaleTestApi;

TEST_F(LocaleTest, FormattersAreBuiltOncePerPatternLocaleAndZone)
{
    // Without this, formatters left by earlier tests would lower the number of builds counted
    // below.
    LocaleTestApi::clearFormatterCache();
    struct Step {
        const char* pattern;
        const char* zone;
        const char* locale;
        const char* expected;
    };
    // The same pattern in other zones and locales, the current ones given empty and by name.
    const std::vector<Step> steps = {
        { "EEEE HH:mm", "", "", "星期四 08:30" },
        { "EEEE HH:mm", "Asia/Shanghai", "zh_CN", "星期四 08:30" },
        { "EEEE HH:mm", "UTC", "", "星期四 00:30" },
        { "EEEE HH:mm", "", "en_US", "Thursday 08:30" },
        { "EEEE HH:mm", "America/New_York", "en_US", "Wednesday 19:30" },
        { "yyyy-MM-dd", "", "", "2026-01-01" },
        { "yyyy-MM-dd", "America/New_York", "", "2025-12-31" },
    };
    // Seven steps, but the first two name the same zone and locale, once as the current ones and
    // once in full, so they must share one key.
    const std::size_t distinctKeys = 6;
    // Builds are compared as a difference, so the counter need not start from zero.
    std::size_t before = LocaleTestApi::formattersBuilt();
    // Three rounds make 21 calls; the 15 that repeat a key must not build anything.
    for (int round = 0; round < 3; ++round) {
        for (const Step& step : steps) {
            SCOPED_TRACE(
                std::to_string(round) + " " + step.pattern + " " + step.zone + " " + step.locale);
            EXPECT_EQ(formatDate(Date { kNewYearUTC }, step.pattern, step.zone, step.locale),
                step.expected);
        }
    }
    EXPECT_EQ(LocaleTestApi::formattersBuilt() - before, distinctKeys);
    EXPECT_EQ(LocaleTestApi::cachedFormatterKeys(), distinctKeys);

    // A change of the current zone or locale is a new key, never the old formatter.
    ASSERT_TRUE(TimeZone::setCurrent("Asia/Tokyo"));
    // The arguments are those of the first step above, but the key has to hold the zone now in
    // force, so Tokyo's 09:30 appears and not Shanghai's 08:30.
    EXPECT_EQ(formatDate(Date { kNewYearUTC }, "EEEE HH:mm"), "星期四 09:30");
    Locale::setCurrent("de_DE");
    EXPECT_EQ(formatDate(Date { kNewYearUTC }, "EEEE HH:mm"), "Donnerstag 09:30");
}

TEST_F(LocaleTest, ParsingWithACachedFormatterStaysStrict)
{
    LocaleTestApi::clearFormatterCache();
    // Formatting first puts the formatter in the cache; parsing then borrows the same one.
    EXPECT_EQ(formatDate(Date { kNewYearUTC }, "yyyy-MM-dd"), "2026-01-01");
    // Taken after the first format, so any build by a later parse or format shows up in the last
    // check.
    std::size_t built = LocaleTestApi::formattersBuilt();
    // The second round shows that neither a refused text nor a successful parse leaves the shared
    // formatter in a state that alters later results.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A lenient formatter would roll this over to 2 March instead of refusing it.
        EXPECT_EQ(parseDate("2026-02-30", "yyyy-MM-dd"), std::nullopt);
        EXPECT_EQ(parseDate("2026-01-01 extra", "yyyy-MM-dd"), std::nullopt);
        ASSERT_TRUE(parseDate("2026-01-01", "yyyy-MM-dd").has_value());
        EXPECT_DOUBLE_EQ(parseDate("2026-01-01", "yyyy-MM-dd")->secondsSince1970, 1767196800);
        EXPECT_EQ(formatDate(Date { kNewYearUTC }, "yyyy-MM-dd"), "2026-01-01");
    }
    EXPECT_EQ(LocaleTestApi::formattersBuilt(), built);
}

TEST_F(LocaleTest, FormatterCacheIsBoundedAndDropsTheLeastRecentlyUsed)
{
    LocaleTestApi::clearFormatterCache();
    const std::size_t cap = LocaleTestApi::maxCachedFormatterKeys();
    // The quoted part is literal text, so each index gives a distinct pattern, and so a distinct
    // key, whose output names it: index 3 writes "p3 08:30".
    auto pattern = [](std::size_t i) { return "'p" + std::to_string(i) + "' HH:mm"; };
    // Runs 40 keys past the limit. The first one too many, index cap, pushes out index 1, because
    // index 0 was used again after every insertion.
    for (std::size_t i = 0; i < cap + 40; ++i) {
        EXPECT_EQ(formatDate(Date { kNewYearUTC }, pattern(i)), "p" + std::to_string(i) + " 08:30");
        // Keep the first key in use so that it is never the oldest.
        EXPECT_EQ(formatDate(Date { kNewYearUTC }, pattern(0)), "p0 08:30");
    }
    EXPECT_EQ(LocaleTestApi::cachedFormatterKeys(), cap);

    // The two lookups that follow, the key kept in use and the newest one, must be served from the
    // cache and leave this count as it is.
    std::size_t built = LocaleTestApi::formattersBuilt();
    EXPECT_EQ(formatDate(Date { kNewYearUTC }, pattern(0)), "p0 08:30");
    EXPECT_EQ(formatDate(Date { kNewYearUTC }, pattern(cap + 39)),
        "p" + std::to_string(cap + 39) + " 08:30");
    EXPECT_EQ(LocaleTestApi::formattersBuilt(), built);
    EXPECT_EQ(formatDate(Date { kNewYearUTC }, pattern(1)), "p1 08:30");  // dropped long ago
    // Index 1 had to be built again, and its return pushed out another key, so the size below
    // stays at the limit.
    EXPECT_EQ(LocaleTestApi::formattersBuilt(), built + 1);
    EXPECT_EQ(LocaleTestApi::cachedFormatterKeys(), cap);
}

TEST_F(LocaleTest, ThreadsFormatAndParseAtOnce)
{
    LocaleTestApi::clearFormatterCache();
    // The patterns hold everything needed to read the moment back. The third uses the 12-hour hh,
    // so it also needs the day period a.
    const std::vector<std::pair<const char*, const char*>> keys = {
        { "yyyy-MM-dd HH:mm:ss", "" },
        { "yyyy-MM-dd HH:mm:ss", "UTC" },
        { "yyyy-MM-dd EEEE a hh:mm:ss", "America/New_York" },
    };
    // Three threads per key, each with its own moments: every text must match what one thread
    // alone wrote, while the cache lends and takes back formatters under them.
    struct Job {
        const char* pattern;
        const char* zone;
        std::vector<std::pair<double, std::string>> moments;
    };
    std::vector<Job> jobs;
    // Nine jobs over three keys: t % 3 gives threads 0, 3 and 6 the first key, and so on.
    for (int t = 0; t < 9; ++t) {
        const auto& [pattern, zone] = keys[t % keys.size()];
        Job job { pattern, zone, {} };
        for (int i = 0; i < 16; ++i) {
            // Starts from a whole second, because the patterns have no fraction and the parsed
            // value is compared exactly. 3671 seconds is 1 h 1 min 11 s, so hour, minute and
            // second all vary. For t = 1 and i = 2 the shift is 46 days plus 18 * 3671 = 66078
            // seconds.
            double seconds = 1767227415 + t * 40 * kDay + i * 3 * kDay + (t * 16 + i) * 3671;
            // The reference text is written here, before any thread starts.
            job.moments.emplace_back(seconds, formatDate(Date { seconds }, pattern, zone));
        }
        jobs.push_back(std::move(job));
    }
    // Threads only count mismatches; the expectation is made once, after the join.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (const Job& job : jobs) {
        // The job is captured by reference, so jobs must be complete before this loop, as growing
        // the vector would move its elements, and must outlive the threads.
        threads.emplace_back([&job, &wrong] {
            for (int round = 0; round < 40; ++round) {
                for (const auto& [seconds, text] : job.moments) {
                    if (formatDate(Date { seconds }, job.pattern, job.zone) != text)
                        ++wrong;
                    std::optional<Date> back = parseDate(text, job.pattern, job.zone);
                    if (!back || back->secondsSince1970 != seconds)
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Only keys are counted, not builds: several threads on one key must still leave a single
    // entry for it.
    EXPECT_EQ(LocaleTestApi::cachedFormatterKeys(), keys.size());
}

// 14 October 1582 is the last day before the historical switch to the Gregorian calendar, so a
// formatter that honours the switch would give it a Julian date. Formatting and parsing must both
// ignore it, otherwise a text would not lead back to the same moment.
TEST_F(LocaleTest, TextsCountDatesBefore1582AsGregorian)
{
    // 1582-10-14 in the Gregorian calendar is 1582-10-04 in the Julian one.
    const double gregorianOctober14 = -12219379200;
    EXPECT_EQ(formatDate(Date { gregorianOctober14 }, "yyyy-MM-dd", "UTC"), "1582-10-14");
    EXPECT_EQ(formatDate(Date { -30610224000 }, "yyyy-MM-dd EEEE", "UTC", "en_US"),
        "1000-01-01 Wednesday");
    std::optional<Date> parsed = parseDate("1582-10-14", "yyyy-MM-dd", "UTC");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_DOUBLE_EQ(parsed->secondsSince1970, gregorianOctober14);
}

TEST_F(LocaleTest, ComponentsOfAMoment)
{
    DateComponents c = Calendar().components(Date { kNewYearUTC });
    EXPECT_EQ(c.year, 2026);
    EXPECT_EQ(c.month, 1);
    EXPECT_EQ(c.day, 1);
    EXPECT_EQ(c.hour, 8);
    EXPECT_EQ(c.minute, 30);
    EXPECT_EQ(c.second, 15);
    // The .25 of the moment, which a double holds exactly, so no rounding shows up here.
    EXPECT_EQ(c.nanosecond, 250000000);
    // Weekdays count from 1 for Sunday.
    EXPECT_EQ(c.weekday, 5);  // Thursday
    // The first Thursday of its month.
    EXPECT_EQ(c.weekdayOrdinal, 1);
    EXPECT_EQ(c.quarter, 1);
    EXPECT_FALSE(c.isLeapMonth);

    // The same moment is 19:30 on the day before in New York, so year, month, day and quarter all
    // change with the zone.
    DateComponents utc = Calendar("America/New_York").components(Date { kNewYearUTC });
    EXPECT_EQ(utc.year, 2025);
    EXPECT_EQ(utc.month, 12);
    EXPECT_EQ(utc.day, 31);
    EXPECT_EQ(utc.quarter, 4);
}

TEST_F(LocaleTest, StartOfDayIsLocalMidnightEvenOnDaylightSavingDays)
{
    EXPECT_DOUBLE_EQ(Calendar().startOfDay(Date { kNewYearUTC }).secondsSince1970, 1767196800);
    // A moment that is already midnight is its own start of day, not that of the day before.
    EXPECT_DOUBLE_EQ(Calendar().startOfDay(Date { 1767196800 }).secondsSince1970, 1767196800);
    // 2026-03-08 12:00 EDT, the day clocks go forward: midnight was still EST (UTC-5).
    Calendar newYork("America/New_York");
    // The result lies only 11 hours before noon. Using noon's offset of UTC-4 for midnight would
    // be an hour off.
    EXPECT_DOUBLE_EQ(newYork.startOfDay(Date { 1772985600 }).secondsSince1970, 1772946000);
}

TEST_F(LocaleTest, CalendarArithmeticKeepsTheWallClock)
{
    Calendar newYork("America/New_York");
    // 2026-03-07 12:00 EST plus one day is 12:00 EDT: 23 hours later.
    Date before { 1772902800 };
    EXPECT_DOUBLE_EQ(newYork.addingDays(before, 1).secondsSince1970, 1772902800 + 23 * 3600);
    // No clock change lies between 6 and 7 March, so this day has its usual 24 hours.
    EXPECT_DOUBLE_EQ(newYork.addingDays(before, -1).secondsSince1970, 1772902800 - 24 * 3600);

    Calendar shanghai;
    // February has no 31st: adding a month stops at the 28th instead of running on into March, and
    // the hour stays at 9.
    Date january31 = *shanghai.date({ .year = 2026, .month = 1, .day = 31, .hour = 9 });
    DateComponents oneMonth;
    oneMonth.month = 1;
    DateComponents end = shanghai.components(shanghai.adding(oneMonth, january31));
    EXPECT_EQ(end.month, 2);
    EXPECT_EQ(end.day, 28);
    EXPECT_EQ(end.hour, 9);

    // 1767196800 is midnight in Shanghai; one second less already belongs to 31 December.
    EXPECT_TRUE(shanghai.isSameDay(Date { kNewYearUTC }, Date { 1767196800 }));
    EXPECT_FALSE(shanghai.isSameDay(Date { kNewYearUTC }, Date { 1767196799 }));
}

TEST_F(LocaleTest, DatesFromComponentsRollOver)
{
    Calendar utc("UTC");
    // Month 13 of 2025 becomes January 2026. This is deliberately unlike parseDate, which refuses
    // a month 13.
    std::optional<Date> rolled = utc.date({ .year = 2025, .month = 13, .day = 1 });
    ASSERT_TRUE(rolled);
    EXPECT_DOUBLE_EQ(rolled->secondsSince1970, 1767225600);
    // Fields not given default to 1970-01-01 00:00:00, which is second 0 in UTC.
    EXPECT_DOUBLE_EQ(utc.date({})->secondsSince1970, 0);

    EXPECT_EQ(utc.daysInMonth(*utc.date({ .year = 2024, .month = 2, .day = 10 })), 29);
    EXPECT_EQ(utc.daysInMonth(*utc.date({ .year = 2026, .month = 2, .day = 10 })), 28);
    // With no day given the date falls on the first, which is enough to find the month.
    EXPECT_EQ(utc.daysInMonth(*utc.date({ .year = 2026, .month = 12 })), 31);
}

TEST_F(LocaleTest, FirstWeekdayComesFromTheLocaleUnlessGiven)
{
    // Counted as in the weekday component: 1 is Sunday, 2 is Monday. A third argument takes
    // precedence over the locale.
    EXPECT_EQ(Calendar("UTC", "en_US").firstWeekday(), 1);
    EXPECT_EQ(Calendar("UTC", "de_DE").firstWeekday(), 2);
    EXPECT_EQ(Calendar("UTC", "en_US", 2).firstWeekday(), 2);
}

}  // namespace
}  // namespace foundation

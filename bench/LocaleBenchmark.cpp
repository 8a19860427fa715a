// Date texts as message lists and parsers ask for them: one pattern written many times in the
// current zone and locale, a few patterns in turn, the host's zone, reading a date back, and
// calendar fields. Formatter construction dominates unless formatters are kept between calls.
#include "platform/foundation/Locale.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

namespace {

void setChina()
{
    foundation::Locale::setCurrent("zh_CN");
    if (!foundation::TimeZone::setCurrent("Asia/Shanghai"))
        std::abort();
}

void BM_FormatDate(benchmark::State& state)
{
    setChina();
    foundation::Date date { 1773815400.0 };
    for (auto _ : state) {
        benchmark::DoNotOptimize(foundation::formatDate(date, "yyyy-MM-dd HH:mm:ss"));
        date.secondsSince1970 += 61;
    }
}
// Several threads at once: the threads of the shared queue pool format message times too.
BENCHMARK(BM_FormatDate)->ThreadRange(1, 4);

// A message list mixes a handful of patterns and one explicit zone.
void BM_FormatDateMixedPatterns(benchmark::State& state)
{
    setChina();
    static constexpr std::array<const char*, 4> kPatterns
        = { "HH:mm", "MM-dd HH:mm", "yyyy-MM-dd", "EEEE HH:mm" };
    foundation::Date date { 1773815400.0 };
    std::size_t i = 0;
    for (auto _ : state) {
        const char* pattern = kPatterns[i++ % kPatterns.size()];
        benchmark::DoNotOptimize(
            foundation::formatDate(date, pattern, i % 8 == 0 ? "UTC" : std::string_view {}));
        date.secondsSince1970 += 61;
    }
}
BENCHMARK(BM_FormatDateMixedPatterns);

void BM_FormatDateHostZone(benchmark::State& state)
{
    foundation::Locale::setCurrent("zh_CN");
    if (!foundation::TimeZone::setCurrent({}))
        state.SkipWithError("cannot reset the zone");
    foundation::Date date { 1773815400.0 };
    for (auto _ : state)
        benchmark::DoNotOptimize(foundation::formatDate(date, "yyyy-MM-dd HH:mm:ss"));
}
BENCHMARK(BM_FormatDateHostZone);

void BM_ParseDate(benchmark::State& state)
{
    setChina();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            foundation::parseDate("2026-03-18 14:30:05", "yyyy-MM-dd HH:mm:ss"));
}
BENCHMARK(BM_ParseDate);

void BM_CalendarComponents(benchmark::State& state)
{
    setChina();
    foundation::Calendar calendar;
    foundation::Date date { 1773815400.0 };
    for (auto _ : state)
        benchmark::DoNotOptimize(calendar.components(date));
}
BENCHMARK(BM_CalendarComponents);

}  // namespace

// Figures of the Categories helpers that run per character or per row: the pinyin first-letter
// lookup (contact sorting), the safe getters (server JSON) and the time label (message lists).
#include "app/Categories/Encodings.h"
#include "app/Categories/NSUtil.h"
#include "app/Categories/Pinyin.h"
#include "app/Categories/ValueAccess.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TextUnits.h"

#include <benchmark/benchmark.h>

namespace {

// Decoding the UTF-8 text happens before the loop, so the timing holds the lookups alone. One pass
// handles 22 UTF-16 units, 19 Chinese characters and three Latin letters, and the item count is
// based on that.
void BM_FirstPinyinLetter(benchmark::State& state)
{
    std::u16string names = foundation::utf8ToUtf16("张三李四王五赵六钱七孙八周九吴十郑十一abc");
    for (auto _ : state) {
        unsigned sum = 0;
        for (char16_t c : names)
            sum += static_cast<unsigned char>(firstPinyinLetter(c));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(names.size()));
}
BENCHMARK(BM_FirstPinyinLetter);

void BM_IntForKey(benchmark::State& state)
{
    foundation::Dictionary d;
    // Odd numbers are stored as integers and even ones as strings, so the two lookups below meet
    // both kinds: key14 holds the string "14" and key15 the integer 15.
    for (int i = 0; i < 20; ++i)
        d.set("key" + std::to_string(i),
            foundation::Value(i % 2 ? foundation::Value(i) : foundation::Value(std::to_string(i))));
    foundation::Value dict(std::move(d));
    for (auto _ : state)
        benchmark::DoNotOptimize(intForKey(dict, "key14") + intForKey(dict, "key15"));
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_IntForKey);

void BM_TimeStampLabel(benchmark::State& state)
{
    (void)foundation::TimeZone::setCurrent("Asia/Shanghai");
    foundation::Locale::setCurrent("zh_CN");
    double t = 1773815400.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(NSUtil::timeStampLabel(t));
        // Each pass asks for a label one hour earlier than the last, so the input keeps changing
        // instead of repeating one timestamp.
        t -= 3600;
    }
}
BENCHMARK(BM_TimeStampLabel);

void BM_Base64(benchmark::State& state)
{
    // The 64 KiB input is built once outside the loop; the reported byte rate counts these input
    // bytes, not the longer Base64 output.
    foundation::Data data(64 * 1024, 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(base64EncodedString(data));
    state.SetBytesProcessed(state.iterations() * std::int64_t(data.size()));
}
BENCHMARK(BM_Base64);

}  // namespace

BENCHMARK_MAIN();

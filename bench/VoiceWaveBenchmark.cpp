// One tick of the recording indicator's wave as the 0.2-second timer makes it: the level asked
// of the owner (through the indicator's clock), added to the shared ring, the three curves
// worked out and the 375 × 50 indicator drawn again at scale 2 (goal: under 1 ms). Beside it,
// the curves alone, to show where the time goes.
#include "app/UI/chat/JTAudioIndicator.h"
#include "app/UI/chat/JTVoiceWaveViewShape.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Renderer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace {

// A voice that rises and falls between -60 and -10 dB, as a meter would answer.
class Voice : public AudioIndicatorDelegate {
public:
    std::optional<std::int64_t> voicePowerNow() override
    {
        step_ = (step_ + 7) % 50;
        return -10 - step_;
    }

private:
    std::int64_t step_ = 0;
};

void BM_WaveTickAndRedraw(benchmark::State& state)
{
    auto voice = std::make_shared<Voice>();
    auto indicator = JTAudioIndicator::create({ 0, 0, 375, 50 }, 245);
    indicator->setDelegate(voice);
    // No limit: a steady recording, never the time-out.
    indicator->setLimitTime(0);
    ui::ImageContext frame({ 375, 50 }, 2);
    ui::Renderer::render(*indicator, frame.context());
    for (auto _ : state) {
        indicator->voiceIndicator()->updateWave();
        frame.context().clear();
        ui::Renderer::render(*indicator, frame.context());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WaveTickAndRedraw)->Unit(benchmark::kMicrosecond);

void BM_WaveCurvesOnly(benchmark::State& state)
{
    int head = 0;
    int tail = 5;
    std::int64_t level = -10;
    for (auto _ : state) {
        level = level <= -60 ? -10 : level - 7;
        JTVoiceWaveShared::add(head, tail, level);
        auto crests = JTVoiceWaveShared::nextCrests(head, 50);
        for (const auto& line : JTVoiceWaveShape::kLines) {
            auto path = JTVoiceWaveShape::linePath(crests, 245, 50, line.percent);
            benchmark::DoNotOptimize(path);
        }
    }
}
BENCHMARK(BM_WaveCurvesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Voice conversion speed: a 60-second recording (8 kHz mono, speech-like) to AMR, and the AMR
// back to WAV, as the chat screen does before sending and before playing. Goals: WAV→AMR
// under 200 ms, AMR→WAV under 100 ms.
#include "app/Categories/NSUtilVoice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kSeconds = 60;

// A voice at 120 to 220 Hz with harmonics and a syllable-rate envelope, plus a little noise.
foundation::Data speechWav()
{
    std::size_t samples = std::size_t(kRate) * kSeconds;
    std::uint32_t dataBytes = std::uint32_t(samples * 2);
    foundation::Data wav;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(std::uint8_t(t[i]));
    };
    tag("RIFF");
    put(dataBytes + 36, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(kRate, 4);
    put(kRate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    std::uint32_t noise = 12345;
    double phase = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        double t = double(i) / kRate;
        double pitch = 170 + 50 * std::sin(2 * M_PI * 0.7 * t);
        phase += 2 * M_PI * pitch / kRate;
        double envelope = std::max(0.0, std::sin(2 * M_PI * 4 * t));
        double voice
            = 0.6 * std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
        noise = noise * 1664525u + 1013904223u;
        double hiss = (double(noise >> 16) / 65536.0 - 0.5) * 0.05;
        put(std::uint16_t(std::int16_t(std::lround(14000 * (envelope * voice + hiss)))), 2);
    }
    return wav;
}

void BM_Wav2Amr60s(benchmark::State& state)
{
    const foundation::Data wav = speechWav();
    for (auto _ : state) {
        auto amr = NSUtil::convertWav2Amr(wav);
        benchmark::DoNotOptimize(amr);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(wav.size()));
}
BENCHMARK(BM_Wav2Amr60s)->Unit(benchmark::kMillisecond);

void BM_Amr2Wav60s(benchmark::State& state)
{
    const auto amr = NSUtil::convertWav2Amr(speechWav());
    for (auto _ : state) {
        auto wav = NSUtil::convertAmr2Wav(amr);
        benchmark::DoNotOptimize(wav);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(amr->size()));
}
BENCHMARK(BM_Amr2Wav60s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

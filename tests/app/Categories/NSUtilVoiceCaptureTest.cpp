// A voice recording from the capture device to AMR and back: SDL's disk audio driver plays a
// known signal into the microphone, the recording is encoded as a voice message is and decoded
// as a listener's is, and what comes out is the signal within the codec's error. AMR at
// 12.2 kbit/s keeps the waveform, not the bytes: the comparison is by correlation and energy.
#include "app/Categories/NSUtilVoice.h"

#include "platform/device/AudioRecorder.h"
#include "platform/device/AudioSession.h"
#include "platform/device/internal/AudioWav.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "tests/platform/device/AudioTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using foundation::Data;

constexpr int kRate = 8000;

using testsupport::ScopedEnv;

// A voice-like second: three partials of `pitch` Hz under a syllable-rate swell.
std::vector<std::int16_t> voiceLikeSignal(std::size_t count, double pitch = 220)
{
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        double t = double(i) / kRate;
        double swell = 0.55 + 0.45 * std::sin(2 * M_PI * 3 * t);
        double v = 0.35 * std::sin(2 * M_PI * pitch * t)
            + 0.2 * std::sin(2 * M_PI * 3 * pitch * t + 1)
            + 0.1 * std::sin(2 * M_PI * 7 * pitch * t + 2);
        out[i] = std::int16_t(std::lround(32767.0 * swell * v));
    }
    return out;
}

// The samples of a WAV the codec gave back; none when it is no WAV.
std::vector<std::int16_t> samplesOfWav(const Data& wav)
{
    auto audio = device::internal::decodeWav(wav);
    return audio.ok() ? audio.value().samples : std::vector<std::int16_t> {};
}

struct Likeness {
    double correlation = 0;  // normalised, at the best lag
    double energyRatio = 0;  // heard over sent, at that lag
    int lag = 0;
};

// How much `heard` (delayed by up to `maxLag` samples) is `sent`.
Likeness compare(
    const std::vector<std::int16_t>& sent, const std::vector<std::int16_t>& heard, int maxLag)
{
    Likeness best;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i < sent.size() && i + std::size_t(lag) < heard.size(); ++i) {
            double x = sent[i], y = heard[i + std::size_t(lag)];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        double r = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (r > best.correlation)
            best = { r, xx > 0 ? yy / xx : 0, lag };
    }
    return best;
}

class NSUtilVoiceCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        device::AudioSession::resetShared();
        device::AudioSession::shared()->setRecordPermission(device::RecordPermission::Granted);
        device::AudioRecorder::setDefaultInput(device::AudioInput::microphone());
        folder = std::filesystem::temp_directory_path()
            / ("orbalt-voice-capture-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        EXPECT_TRUE(clock->runUntilIdle());
        device::AudioRecorder::setDefaultInput({});
        device::AudioSession::resetShared();
        foundation::Clock::setShared(nullptr);
        std::filesystem::remove_all(folder);
    }

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    std::filesystem::path folder;
};

TEST_F(NSUtilVoiceCaptureTest, TheMicrophonesSignalSurvivesTheAmrRoundTrip)
{
    const std::vector<std::int16_t> signal = voiceLikeSignal(kRate);  // one second
    auto raw = folder / "in.raw";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(signal.data()),
            std::streamsize(signal.size() * sizeof(std::int16_t)));
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv input("SDL_DISKAUDIOFILEIN", raw.string());

    auto path = folder / "voice.wav";
    auto recorder = NSUtil::recordingAudioToPath(path.string());
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(recorder->isCapturing());
    // The driver plays its file in real time; the recorder takes it in on the clock's timer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder->framesRecorded() < std::int64_t(signal.size())) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << recorder->framesRecorded();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clock->runFor(0.25);
    }
    NSUtil::stopRecordingAudioWithRecorder(recorder);

    auto wav = foundation::FileManager::defaultManager().contents(path);
    ASSERT_TRUE(wav);
    auto amr = NSUtil::convertWav2Amr(wav.value());
    ASSERT_TRUE(amr);
    auto decoded = NSUtil::convertAmr2Wav(amr);
    ASSERT_TRUE(decoded);
    std::vector<std::int16_t> heard = samplesOfWav(*decoded);
    ASSERT_GE(heard.size(), signal.size());

    // The codec's own error: the known signal encoded and decoded without the microphone.
    Data direct = device::audio_test::makeWav(kRate, 1, 16, signal);
    auto directAmr = NSUtil::convertWav2Amr(direct);
    ASSERT_TRUE(directAmr);
    auto directDecoded = NSUtil::convertAmr2Wav(directAmr);
    ASSERT_TRUE(directDecoded);
    Likeness codec = compare(signal, samplesOfWav(*directDecoded), 160);

    Likeness got = compare(signal, heard, 160);
    SCOPED_TRACE("lag " + std::to_string(got.lag) + ", correlation "
        + std::to_string(got.correlation) + ", energy " + std::to_string(got.energyRatio)
        + "; the codec alone: lag " + std::to_string(codec.lag) + ", correlation "
        + std::to_string(codec.correlation) + ", energy " + std::to_string(codec.energyRatio));
    EXPECT_EQ(got.lag, codec.lag) << "the recording starts with the signal's first sample";
    EXPECT_GT(got.correlation, codec.correlation - 0.02);
    EXPECT_GT(got.correlation, 0.6);
    EXPECT_NEAR(got.energyRatio, codec.energyRatio, 0.05);
    EXPECT_GT(got.energyRatio, 0.6);
    EXPECT_LT(got.energyRatio, 1.4);
    // The measure tells voices apart: another pitch under the same swell does not match.
    EXPECT_LT(compare(voiceLikeSignal(kRate, 290), heard, 160).correlation, 0.5);
}

}  // namespace

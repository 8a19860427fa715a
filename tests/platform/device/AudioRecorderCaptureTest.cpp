// The recorder's microphone through SDL's disk audio driver, which plays a file of raw samples
// into the capture device in real time: what the file holds is what the WAV holds. Without a
// capture device the recorder hears the fallback tone. The settings that choose the input and
// the permission.
#include "platform/device/AudioRecorder.h"

#include "platform/device/AudioSession.h"
#include "platform/device/internal/AudioWav.h"
#include "tests/platform/device/AudioTestSupport.h"
#include "tests/support/ScopedEnv.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace device {
namespace {

using audio_test::AudioTest;
using audio_test::makeWav;
using audio_test::sine;
using audio_test::writeFile;

using testsupport::ScopedEnv;

// Two tones, the higher one swelling, so that a shifted or resampled copy does not match.
std::vector<std::int16_t> knownSignal(std::size_t count)
{
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        double t = double(i) / 8000;
        double swell = double(i) / double(count);
        out[i] = std::int16_t(std::lround(32767.0
            * (0.4 * std::sin(2 * M_PI * 440 * t) + 0.2 * swell * std::sin(2 * M_PI * 1250 * t))));
    }
    return out;
}

class AudioRecorderCaptureTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        path = folder / "voice.wav";
        AudioSession::shared()->setRecordPermission(RecordPermission::Granted);
        AudioRecorder::setDefaultInput(AudioInput::microphone());
    }
    void TearDown() override
    {
        AudioRecorder::setDefaultInput({});
        foundation::setLogSink(nullptr);
        AudioTest::TearDown();
    }

    // The raw samples the disk driver's capture device plays from its start.
    std::filesystem::path rawInput(const std::vector<std::int16_t>& samples)
    {
        auto raw = folder / "in.raw";
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
        writeFile(raw, foundation::Data(bytes, bytes + samples.size() * sizeof(std::int16_t)));
        return raw;
    }

    std::shared_ptr<AudioRecorder> makeRecorder()
    {
        auto created = AudioRecorder::create(path, { .meteringEnabled = true });
        EXPECT_TRUE(created.ok());
        return created.ok() ? created.value() : nullptr;
    }

    // The device plays in real time: takes what it captured, on the virtual clock's drain
    // timer, until `frames` are in the file; false after 10 s of real time.
    bool recordUntil(
        AudioRecorder& recorder, std::int64_t frames, const std::function<void()>& eachTake = {})
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (recorder.framesRecorded() < frames) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            clock->runFor(0.25);
            if (eachTake)
                eachTake();
        }
        return true;
    }

    internal::PcmAudio recorded()
    {
        auto audio = internal::decodeWav(audio_test::readFile(path));
        EXPECT_TRUE(audio.ok()) << (audio.ok() ? "" : audio.error().description());
        return audio.ok() ? audio.value() : internal::PcmAudio {};
    }

    std::filesystem::path path;
};

TEST_F(AudioRecorderCaptureTest, TheFileHoldsWhatTheCaptureDeviceHeard)
{
    const std::vector<std::int16_t> signal = knownSignal(8000);  // one second
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILEIN", rawInput(signal).string());

    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    ASSERT_TRUE(recorder->isCapturing());
    ASSERT_TRUE(recordUntil(*recorder, std::int64_t(signal.size())));
    recorder->stop();
    EXPECT_FALSE(recorder->isCapturing()) << "the device closes with the recording";

    internal::PcmAudio audio = recorded();
    EXPECT_EQ(audio.sampleRate, 8000);
    EXPECT_EQ(audio.channels, 1);
    ASSERT_GE(audio.samples.size(), signal.size());
    EXPECT_TRUE(std::equal(signal.begin(), signal.end(), audio.samples.begin()))
        << "sample for sample, from the first";
    // The device's file ended: what came after is silence.
    EXPECT_TRUE(std::all_of(audio.samples.begin() + std::ptrdiff_t(signal.size()),
        audio.samples.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(AudioRecorderCaptureTest, TheMetersMeasureTheCapturedSignal)
{
    // Two seconds of a half-scale tone, then the file's end: silence. The first meter reading
    // comes long before the tone ends, even on a loaded machine.
    const std::vector<std::int16_t> tone = sine(8000, 2.0, 400, 0.5);
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILEIN", rawInput(tone).string());

    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    ASSERT_TRUE(recordUntil(*recorder, 2000));
    recorder->updateMeters();
    EXPECT_NEAR(recorder->averagePower(), -9.03f, 0.5f) << "RMS of a half-scale sine";
    EXPECT_NEAR(recorder->peakPower(), -6.02f, 0.1f);

    ASSERT_TRUE(recordUntil(*recorder, 16000, [&] { recorder->updateMeters(); }));
    recorder->updateMeters();
    ASSERT_TRUE(recordUntil(*recorder, 17000));
    recorder->updateMeters();
    EXPECT_EQ(recorder->averagePower(), internal::kSilentPower) << "silence after the tone";
    recorder->stop();
}

TEST_F(AudioRecorderCaptureTest, WithoutACaptureDeviceTheRecorderHearsTheFallbackTone)
{
    struct Case {
        const char* name;
        const char* driver;
        bool missingFile;
    };
    const Case cases[] = {
        { "no such audio driver", "no-such-driver", false },
        { "the device cannot open its input", "disk", true },
    };
    std::vector<std::string> infos;
    foundation::setLogSink(
        [&](foundation::LogLevel level, std::string_view tag, std::string_view message) {
            if (level == foundation::LogLevel::Info && tag == "device.audio")
                infos.emplace_back(message);
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv driver("SDL_AUDIODRIVER", c.driver);
        ScopedEnv file("SDL_DISKAUDIOFILEIN", (folder / "missing.raw").string());

        auto recorder = makeRecorder();
        ASSERT_TRUE(recorder->record());
        EXPECT_FALSE(recorder->isCapturing());
        clock->runFor(0.5);
        recorder->stop();
        EXPECT_EQ(recorded().samples,
            sine(8000, 0.5, AudioRecorder::kFallbackToneHz, AudioRecorder::kFallbackToneAmplitude));
    }
    // Told once per process at most: a test before this one may have been told already.
    EXPECT_LE(infos.size(), 1u);
}

TEST(AudioInputSettingsTest, TheSettingNamesTheInput)
{
    auto folder = std::filesystem::temp_directory_path()
        / ("orbalt-audio-input-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::vector<std::int16_t> clip = { 1000, -1000, 2000, -2000 };
    writeFile(folder / "clip.wav", makeWav(8000, 1, 16, clip));

    struct Case {
        const char* name;
        std::optional<std::string> setting;
        bool microphone;
        std::vector<std::int16_t> heard;  // the first four samples at 8 kHz
    };
    const auto tone = sine(8000, 0.0005, 330, 0.3);
    const Case cases[] = {
        { "unset", std::nullopt, true, { 0, 0, 0, 0 } },
        { "empty", "", true, { 0, 0, 0, 0 } },
        { "microphone", "microphone", true, { 0, 0, 0, 0 } },
        { "tone", "tone", false, tone },
        { "silence", "silence", false, { 0, 0, 0, 0 } },
        { "a WAV file", (folder / "clip.wav").string(), false, clip },
        { "a missing file", (folder / "none.wav").string(), false, tone },
        { "an unknown word", "speaker", false, tone },
    };
    ASSERT_EQ(tone.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv setting("ORBALT_AUDIO_INPUT", c.setting);
        AudioInput input = AudioInput::fromSettings();
        EXPECT_EQ(input.isMicrophone(), c.microphone);
        std::vector<std::int16_t> heard(4);
        input.render(0, 8000, heard);
        EXPECT_EQ(heard, c.heard);
    }
    std::filesystem::remove_all(folder);
}

TEST(AudioSessionSettingsTest, TheSharedSessionStartsWithTheSettingsPermission)
{
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        RecordPermission permission;
    };
    const Case cases[] = {
        { "unset: a desktop asks nobody", std::nullopt, RecordPermission::Granted },
        { "granted", "granted", RecordPermission::Granted },
        { "denied", "denied", RecordPermission::Denied },
        { "ask", "ask", RecordPermission::Undetermined },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv setting("ORBALT_MICROPHONE_PERMISSION", c.setting);
        AudioSession::resetShared();
        EXPECT_EQ(AudioSession::shared()->recordPermission(), c.permission);
    }
    AudioSession::resetShared();
}

}  // namespace
}  // namespace device

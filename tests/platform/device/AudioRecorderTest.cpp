/*
 * Records on a virtual clock through AudioRecorder and checks the WAV file, the meters, the errors
 * and the delegate's report. The fixture grants permission and makes a half-scale 440 Hz tone the
 * default input before a recorder is created, so a test sets an input only when it needs another
 * one. Recorded time moves forward with runFor(), which makes sample counts exact: 8000 for a
 * virtual second. A test stops or drops its recorder before it decodes the file.
 */
#include "platform/device/AudioRecorder.h"

#include "platform/device/internal/AudioWav.h"
#include "tests/platform/device/AudioTestSupport.h"

#include <cmath>
#include <vector>

namespace device {
namespace {

using audio_test::AudioTest;
using audio_test::makeWav;
using audio_test::readFile;
using audio_test::sine;
using audio_test::writeFile;

struct FinishRecorder : AudioRecorderDelegate {
    void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) override
    {
        results.push_back(successfully);
        // Read inside the callback, so the test can tell what position the recorder shows at the
        // moment its end is reported.
        times.push_back(recorder.currentTime());
    }
    std::vector<bool> results;
    std::vector<double> times;
};

class AudioRecorderTest : public AudioTest {
protected:
    void SetUp() override
    {
        AudioTest::SetUp();
        path = folder / "voice.wav";
        // Has to follow the base SetUp(), which resets the shared session: a permission granted
        // earlier would not reach the session used here.
        AudioSession::shared()->setRecordPermission(RecordPermission::Granted);
        AudioRecorder::setDefaultInput(AudioInput::tone(440, 0.5));
    }
    void TearDown() override
    {
        // The default input is static and outlives the fixture, so the tone is replaced here and
        // does not leak into later tests.
        AudioRecorder::setDefaultInput(AudioInput());
        AudioTest::TearDown();
    }

    std::shared_ptr<AudioRecorder> makeRecorder(AudioRecorderSettings settings = {})
    {
        auto created = AudioRecorder::create(path, settings);
        EXPECT_TRUE(created.ok());
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed creation is
        // reported by the expectation above and comes back as null.
        return created.ok() ? created.value() : nullptr;
    }
    internal::PcmAudio recorded()
    {
        auto audio = internal::decodeWav(readFile(path));
        EXPECT_TRUE(audio.ok()) << (audio.ok() ? "" : audio.error().description());
        // A file that does not decode gives a test failure and empty audio, so value() is not
        // called on an error.
        return audio.ok() ? audio.value() : internal::PcmAudio {};
    }

    std::filesystem::path path;
};

TEST_F(AudioRecorderTest, FileHoldsTheSamplesOfTheRecordedTimeWithoutThePauses)
{
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    clock->runFor(1.5);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.5);
    recorder->pause();
    clock->runFor(10);  // paused time is not recorded
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 1.5);
    // Calling record() after pause() continues the same file: the time goes on from 1.5 to 2.0
    // instead of starting again at 0.
    ASSERT_TRUE(recorder->record());
    clock->runFor(0.5);
    EXPECT_DOUBLE_EQ(recorder->currentTime(), 2.0);
    recorder->stop();
    // stop() puts the position back to 0, so a caller who wants the length must read currentTime()
    // before it.
    EXPECT_EQ(recorder->currentTime(), 0.0);
    EXPECT_FALSE(recorder->isRecording());

    internal::PcmAudio audio = recorded();
    EXPECT_EQ(audio.sampleRate, 8000);
    EXPECT_EQ(audio.channels, 1);
    ASSERT_EQ(audio.samples.size(), 16000u);
    EXPECT_EQ(audio.samples, sine(8000, 2.0, 440, 0.5)) << "the tone runs on across the pause";
    // The header takes 44 bytes (12 for RIFF, 24 for the format, 8 for the data chunk's head),
    // then 16000 samples of 2 bytes each.
    EXPECT_EQ(readFile(path).size(), 44u + 32000u);
}

TEST_F(AudioRecorderTest, AWavInputIsRecordedAsItsSamples)
{
    // 0.25 s at 8000 Hz is 2000 samples, while the recording below lasts 0.5 s or 4000 samples, so
    // its second half lies past the input's end.
    auto input = sine(8000, 0.25, 1000, 0.8);
    writeFile(folder / "input.wav", makeWav(8000, 1, 16, input));
    auto source = AudioInput::fromWavFile(folder / "input.wav");
    ASSERT_TRUE(source.ok());

    auto recorder = makeRecorder();
    recorder->setInput(source.value());
    ASSERT_TRUE(recorder->record());
    clock->runFor(0.5);
    recorder->stop();

    internal::PcmAudio audio = recorded();
    ASSERT_EQ(audio.samples.size(), 4000u);
    EXPECT_EQ(std::vector(audio.samples.begin(), audio.samples.begin() + 2000), input);
    EXPECT_EQ(std::vector(audio.samples.begin() + 2000, audio.samples.end()),
        std::vector<std::int16_t>(2000, 0))
        << "after its end the input is silent";
}

TEST_F(AudioRecorderTest, MetersMeasureTheRecentSamples)
{
    struct Case {
        const char* name;
        AudioInput input;
        bool metering;
        float average;
        float peak;
    };
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2) = 0.354, which is -9.03 dB, and a peak
    // of 20 * log10(0.5) = -6.02 dB. At 400 Hz a cycle is 20 samples and the fifth falls on the
    // crest, so the sampled peak is the true one. The floor of -160 dB stands both for silence and
    // for metering that is off.
    const Case cases[] = {
        { "half-scale tone", AudioInput::tone(400, 0.5), true, -9.03f, -6.02f },
        { "full-scale tone", AudioInput::tone(400, 1.0), true, -3.01f, 0.0f },
        { "silence", AudioInput(), true, -160.0f, -160.0f },
        { "metering off", AudioInput::tone(400, 0.5), false, -160.0f, -160.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRecorderSettings settings;
        settings.meteringEnabled = c.metering;
        auto recorder = makeRecorder(settings);
        recorder->setInput(c.input);
        ASSERT_TRUE(recorder->record());
        clock->runFor(0.2);
        recorder->updateMeters();
        EXPECT_NEAR(recorder->averagePower(), c.average, 0.05);
        EXPECT_NEAR(recorder->peakPower(), c.peak, 0.05);
        recorder->stop();
    }
}

TEST_F(AudioRecorderTest, MetersFollowTheInputAsItChanges)
{
    // One second of a loud tone, then silence: the second reading sees only silence.
    writeFile(folder / "input.wav", makeWav(8000, 1, 16, sine(8000, 1.0, 500, 1.0)));
    auto recorder = makeRecorder({ .meteringEnabled = true });
    recorder->setInput(AudioInput::fromWavFile(folder / "input.wav").value());
    ASSERT_TRUE(recorder->record());
    clock->runFor(0.5);
    recorder->updateMeters();
    EXPECT_NEAR(recorder->averagePower(), -3.01, 0.05);
    // This step covers half a second of tone and half a second of silence. Averaged over all of it
    // the level would be about -6 dB, so the expected -160 dB holds only if a reading looks at the
    // latest samples alone.
    clock->runFor(1.0);
    recorder->updateMeters();
    EXPECT_NEAR(recorder->averagePower(), -160.0, 0.01);
    recorder->updateMeters();  // no time passed: nothing to measure
    EXPECT_NEAR(recorder->averagePower(), -160.0, 0.01);
}

TEST_F(AudioRecorderTest, FailsWithoutPermissionOrAWritablePath)
{
    struct Case {
        const char* name;
        RecordPermission permission;
        std::filesystem::path path;
        const char* domain;
    };
    // The error domain tells the causes apart: a missing permission is the recorder's own error,
    // while a path that cannot be opened reports the system's.
    const Case cases[] = {
        { "undecided", RecordPermission::Undetermined, path, kAudioRecorderErrorDomain },
        { "denied", RecordPermission::Denied, path, kAudioRecorderErrorDomain },
        { "missing folder", RecordPermission::Granted, folder / "no" / "such" / "voice.wav",
            foundation::kPOSIXErrorDomain },
        { "a folder", RecordPermission::Granted, folder, foundation::kPOSIXErrorDomain },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSession::shared()->setRecordPermission(c.permission);
        // Creation succeeds even for a path that cannot be written or without permission; the
        // failure shows only when recording is prepared or started.
        auto recorder = AudioRecorder::create(c.path, {}).value();
        EXPECT_FALSE(recorder->prepareToRecord());
        EXPECT_FALSE(recorder->record());
        EXPECT_FALSE(recorder->isRecording());
        ASSERT_TRUE(recorder->lastError().has_value());
        EXPECT_EQ(recorder->lastError()->domain, c.domain);
        // Looks at the fixture's path, not the case's, because in the last case the path is a
        // folder that does exist.
        EXPECT_FALSE(std::filesystem::exists(path)) << "no file without a recording";
    }
}

TEST_F(AudioRecorderTest, CreationRefusesAnEmptyPathAndOtherFormats)
{
    // Each line spoils one argument and leaves the rest at their defaults, so a refusal can come
    // only from that one.
    EXPECT_FALSE(AudioRecorder::create("", {}).ok());
    EXPECT_FALSE(AudioRecorder::create(path, { .bitsPerSample = 8 }).ok());
    EXPECT_FALSE(AudioRecorder::create(path, { .channels = 3 }).ok());
    EXPECT_FALSE(AudioRecorder::create(path, { .sampleRate = 0 }).ok());
}

TEST_F(AudioRecorderTest, DelegateHearsTheEndOnTheMainQueue)
{
    auto delegate = std::make_shared<FinishRecorder>();
    auto recorder = makeRecorder();
    recorder->setDelegate(delegate);
    ASSERT_TRUE(recorder->record());
    clock->runFor(1);
    recorder->stop();
    EXPECT_TRUE(delegate->results.empty()) << "the end is posted, not called inside stop()";
    ASSERT_TRUE(clock->runUntilIdle());
    EXPECT_EQ(delegate->results, std::vector<bool> { true });
    // The position is already 0 when the report arrives, since stop() resets it before the posted
    // call runs.
    EXPECT_EQ(delegate->times, std::vector<double> { 0.0 });

    // A prepared recorder that never recorded, stopped: nothing to report.
    auto idle = makeRecorder();
    idle->setDelegate(delegate);
    ASSERT_TRUE(idle->prepareToRecord());
    idle->stop();
    ASSERT_TRUE(clock->runUntilIdle());
    // The same delegate serves both recorders, so a report from the idle one would raise the count
    // to 2.
    EXPECT_EQ(delegate->results.size(), 1u);
}

TEST_F(AudioRecorderTest, ARecorderDroppedWhileRecordingLeavesACompleteFile)
{
    auto recorder = makeRecorder();
    ASSERT_TRUE(recorder->record());
    clock->runFor(0.75);
    // Gives up the test's reference without a stop(). The file must still be finished by then,
    // with 0.75 * 8000 = 6000 samples that decode.
    recorder.reset();
    EXPECT_EQ(recorded().samples.size(), 6000u);
}

}  // namespace
}  // namespace device

/*
 * Checks a player that decodes WAV data and plays it in the time of a test clock, so that
 * positions, ends and meter windows are exact and no test waits. The tests build their sounds in
 * memory, move the clock with runFor and then read the player, a delegate that records each
 * finish, or a sink that records the samples played. The players made by the fixture share one
 * delegate, so its results add up within a test. The sink and the audio session are global, and
 * tests that install a sink remove it at the end.
 */
#include "platform/device/AudioPlayer.h"

#include "tests/platform/device/AudioTestSupport.h"

#include <cstdlib>
#include <vector>

namespace device {
namespace {

using audio_test::AudioTest;
using audio_test::makeWav;
using audio_test::sine;
using audio_test::writeFile;

struct FinishRecorder : AudioPlayerDelegate {
    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override
    {
        results.push_back(successfully);
        // The clock is read inside the call, so the time is that of the finish itself and not of
        // the end of the runFor that led to it.
        timesAtEnd.push_back(clockAtCall ? clockAtCall->monotonic() : 0);
        // Shows the state as a delegate sees it: a player must already have stopped when it
        // reports its end.
        playingAtEnd.push_back(player.isPlaying());
    }
    // Without a clock the recorded times are 0.
    std::shared_ptr<TestClock> clockAtCall;
    std::vector<bool> results;
    std::vector<double> timesAtEnd;
    std::vector<bool> playingAtEnd;
};

class AudioPlayerTest : public AudioTest {
protected:
    // A 2-second 8 kHz mono tone, like a recorded voice message.
    std::shared_ptr<AudioPlayer> makePlayer(double seconds = 2.0)
    {
        auto player
            = AudioPlayer::createWithData(makeWav(8000, 1, 16, sine(8000, seconds, 440, 0.5)));
        EXPECT_TRUE(player.ok());
        // EXPECT_TRUE doesn't stop the function, so a failed player must not have its value taken.
        if (!player.ok())
            return nullptr;
        player.value()->setDelegate(delegate);
        return player.value();
    }
    // Runs while the fixture is being built, after the base class but before SetUp, so the clock
    // must exist by then. The fixture keeps the delegate alive for the whole test.
    std::shared_ptr<FinishRecorder> delegate = [this] {
        auto d = std::make_shared<FinishRecorder>();
        d->clockAtCall = clock;
        return d;
    }();
};

TEST_F(AudioPlayerTest, DecodesTheWavShapesItMeetsAndTheirDurations)
{
    struct Case {
        const char* name;
        int rate, channels, bits;
        std::size_t samples;
        double duration;
    };
    // The sample count covers all channels: 44100 * 2 samples in stereo at 44100 Hz last 1 s.
    // 11025 / 2 rounds down to 5512 samples, or 0.49995 s, which is why the check allows 1e-4.
    const Case cases[] = {
        { "recorded voice", 8000, 1, 16, 8000, 1.0 },
        { "8-bit mono", 11025, 1, 8, 11025 / 2, 0.5 },
        { "16-bit stereo", 44100, 2, 16, 44100 * 2, 1.0 },
        { "8-bit stereo", 22050, 2, 8, 22050, 0.5 },
        { "empty", 8000, 1, 16, 0, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> samples(c.samples, 0x1200);
        auto player = AudioPlayer::createWithData(makeWav(c.rate, c.channels, c.bits, samples));
        ASSERT_TRUE(player.ok()) << player.error().description();
        EXPECT_NEAR(player.value()->duration(), c.duration, 1e-4);
        EXPECT_EQ(player.value()->numberOfChannels(), c.channels);
    }
}

TEST_F(AudioPlayerTest, UndecodableSoundsGiveAnErrorAndNoPlayer)
{
    // The cases damage one valid sound in different ways, so each fails for its own reason.
    foundation::Data good = makeWav(8000, 1, 16, std::vector<std::int16_t>(100, 1));
    // Changes one byte of a copy of the WAV header. Its numbers are little-endian, so the offset
    // of a field is that of its low byte: 20 is the format, 22 the channel count and 34 the bits
    // per sample.
    auto withFormat = [&](int offset, std::uint8_t value) {
        foundation::Data bytes = good;
        bytes[std::size_t(offset)] = value;
        return bytes;
    };
    struct Case {
        const char* name;
        foundation::Data bytes;
    };
    const Case cases[] = {
        { "no bytes", {} },
        { "not RIFF", foundation::Data(good.begin() + 4, good.end()) },
        { "header only", foundation::Data(good.begin(), good.begin() + 12) },
        { "no data chunk", foundation::Data(good.begin(), good.begin() + 36) },
        { "compressed format", withFormat(20, 2) },
        { "12-bit samples", withFormat(34, 12) },
        { "no channels", withFormat(22, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = AudioPlayer::createWithData(c.bytes);
        ASSERT_FALSE(player.ok());
        EXPECT_TRUE(player.error().is(
            foundation::kFoundationErrorDomain, int(foundation::FoundationError::Corrupt)));
    }
    // A file that can't be opened gives a POSIX error, which tells it from one that was read but
    // can't be decoded.
    auto missing = AudioPlayer::createWithContentsOfFile(folder / "missing.wav");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().domain, foundation::kPOSIXErrorDomain);
}

TEST_F(AudioPlayerTest, PlaysInTimeOnTheClockAndFinishesOnceAtTheEnd)
{
    auto player = makePlayer(2.0);
    double start = clock->monotonic();
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    clock->runFor(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    EXPECT_TRUE(delegate->results.empty());

    // Runs to 2.5 s, past the end, so a second finish or a late one would show in the recorder.
    clock->runFor(2.0);
    EXPECT_EQ(delegate->results, std::vector<bool> { true });
    EXPECT_EQ(delegate->timesAtEnd, std::vector<double> { start + 2.0 });
    EXPECT_EQ(delegate->playingAtEnd, std::vector<bool> { false });
    EXPECT_FALSE(player->isPlaying());
    // A finished player goes back to the beginning, unlike a stopped one, which keeps its
    // position.
    EXPECT_EQ(player->currentTime(), 0.0);
    EXPECT_EQ(clock->pendingCount(), 0u);
}

// The first player plays 0.5 s, pauses for 5 s and needs 1.5 s more, so it ends at 7 s.
TEST_F(AudioPlayerTest, PauseHoldsThePositionAndStopEndsWithoutTheDelegate)
{
    auto player = makePlayer(2.0);
    double start = clock->monotonic();
    player->play();
    clock->runFor(0.5);
    player->pause();
    clock->runFor(5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    EXPECT_TRUE(delegate->results.empty());

    player->play();
    clock->runFor(2);
    EXPECT_EQ(delegate->timesAtEnd, std::vector<double> { start + 7.0 }) << "paused time added";

    // Uses the same recorder as the first player, so the size of 1 at the end is that player's
    // finish and nothing from this one.
    auto stopped = makePlayer(2.0);
    stopped->play();
    clock->runFor(1.25);
    stopped->stop();
    EXPECT_DOUBLE_EQ(stopped->currentTime(), 1.25);
    clock->runFor(5);
    EXPECT_EQ(delegate->results.size(), 1u) << "stop() tells nobody";
}

// Two loops mean three passes, 3 s in all, and the pause of 1 s moves the end to 4 s. After 1.25 s
// the position is 0.25 because it counts within the current pass. The delegate hears of the last
// end only, not of each pass.
TEST_F(AudioPlayerTest, LoopsPlayTheWholeSoundAgainBeforeTheEnd)
{
    auto player = makePlayer(1.0);
    player->setNumberOfLoops(2);
    double start = clock->monotonic();
    player->play();
    clock->runFor(1.25);
    EXPECT_NEAR(player->currentTime(), 0.25, 1e-9);
    player->pause();
    clock->runFor(1);
    player->play();
    clock->runFor(5);
    EXPECT_EQ(delegate->timesAtEnd, std::vector<double> { start + 4.0 });
}

TEST_F(AudioPlayerTest, SeekingWhilePlayingMovesTheEnd)
{
    auto player = makePlayer(2.0);
    double start = clock->monotonic();
    player->play();
    // Leaves 0.5 s of the 2 s sound, so the finish set when playback began has to move from 2 s to
    // 0.5 s.
    player->setCurrentTime(1.5);
    clock->runFor(1);
    EXPECT_EQ(delegate->timesAtEnd, std::vector<double> { start + 0.5 });
}

TEST_F(AudioPlayerTest, APlayerDroppedWhilePlayingNeverCallsBack)
{
    auto player = makePlayer(1.0);
    player->play();
    // Drops the test's reference in mid-play. A timer that kept the player alive would still be
    // pending and would report a finish later.
    player.reset();
    EXPECT_EQ(clock->pendingCount(), 0u) << "its finish timer goes with it";
    clock->runFor(2);
    EXPECT_TRUE(delegate->results.empty());
}

// The delegate releases the test's reference from inside the player's own callback, so the player
// has to last until that call returns.
TEST_F(AudioPlayerTest, ADelegateThatLetsGoOfThePlayerAtTheEndIsSafe)
{
    struct Dropper : AudioPlayerDelegate {
        void audioPlayerDidFinishPlaying(AudioPlayer& player, bool) override
        {
            held.reset();
            ++calls;
        }
        std::shared_ptr<AudioPlayer> held;
        int calls = 0;
    };
    auto dropper = std::make_shared<Dropper>();
    // The dropper holds the player and is also its delegate; the reset in the callback ends that
    // hold.
    dropper->held = makePlayer(0.5);
    dropper->held->setDelegate(dropper);
    dropper->held->play();
    clock->runFor(1);
    EXPECT_EQ(dropper->calls, 1);
    EXPECT_EQ(dropper->held, nullptr);
}

TEST_F(AudioPlayerTest, MetersMeasureWhatWasPlayedSinceTheLastReading)
{
    // Half a second at half scale, then half a second of silence.
    auto samples = sine(8000, 0.5, 440, 0.5);
    // Fills up to 8000 samples, 1 s in all: 4000 of tone and 4000 of silence.
    samples.resize(8000, 0);
    auto player = AudioPlayer::createWithData(makeWav(8000, 1, 16, samples)).value();
    player->setMeteringEnabled(true);
    player->play();
    clock->runFor(0.25);
    player->updateMeters();
    // In decibels relative to full scale, a peak of 0.5 is 20 * log10(0.5) = -6.02. The average
    // uses the root mean square, which for a sine is the peak divided by the square root of 2, so
    // 3.01 lower.
    EXPECT_NEAR(player->averagePower(), -9.03, 0.05);
    EXPECT_NEAR(player->peakPower(), -6.02, 0.05);
    // The second window runs from 0.25 to 0.75 s. Half of it is silence, which halves the power
    // and gives about -12.04, below the limit of -11.53.
    clock->runFor(0.5);
    player->updateMeters();
    EXPECT_LT(player->averagePower(), -9.03 - 2.5) << "half the window is silence";
    // The third window ends at 0.95 s, before the sound does, and holds silence alone, which reads
    // as the floor of -160.
    clock->runFor(0.2);
    player->updateMeters();
    EXPECT_EQ(player->averagePower(), -160.0f);

    // Metering is not enabled on this player, so its meters stay at the floor although it plays a
    // tone.
    auto unmetered = makePlayer();
    unmetered->play();
    clock->runFor(0.25);
    unmetered->updateMeters();
    EXPECT_EQ(unmetered->averagePower(), -160.0f);
    EXPECT_EQ(unmetered->peakPower(1), -160.0f) << "no second channel";
}

// Pausing and playing again continues the same playback and keeps the route of the first play, the
// receiver. Only after stop() does play() look at the session again and take the speaker.
TEST_F(AudioPlayerTest, TheRouteIsTakenFromTheSessionWhenPlaybackStarts)
{
    auto session = AudioSession::shared();
    ASSERT_TRUE(session->setCategory(AudioSessionCategory::PlayAndRecord).ok());
    auto player = makePlayer();
    player->play();
    ASSERT_TRUE(session->setCategory(AudioSessionCategory::Playback).ok());
    player->pause();
    player->play();
    EXPECT_EQ(player->route(), AudioOutputRoute::Receiver)
        << "a change while playing does not move it";
    player->stop();
    player->play();
    EXPECT_EQ(player->route(), AudioOutputRoute::Speaker);
}

TEST_F(AudioPlayerTest, ReachesAnSdlAudioDeviceWhenOneOpens)
{
    // SDL's dummy driver stands in for a sound card; the clock still decides the end.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The driver is chosen through the environment, so it must be set before play() opens the
    // device.
    auto player = makePlayer(0.5);
    player->play();
    EXPECT_TRUE(player->isAudible());
    clock->runFor(1);
    EXPECT_EQ(delegate->results, std::vector<bool> { true });
    EXPECT_FALSE(player->isAudible()) << "the device closes at the end";
    ::unsetenv("SDL_AUDIODRIVER");
}

struct SinkRecorder : AudioSink {
    void audioPlayerDidPlay(const AudioPlayer&, std::span<const std::int16_t> samples,
        int sampleRate, int channels) override
    {
        // Copies the samples, since the span doesn't own them and may not be valid after the call.
        stretches.emplace_back(samples.begin(), samples.end());
        rates.push_back(sampleRate);
        channelCounts.push_back(channels);
    }
    std::vector<std::vector<std::int16_t>> stretches;
    std::vector<int> rates;
    std::vector<int> channelCounts;
};

TEST_F(AudioPlayerTest, TheSinkHearsEachStretchAsTheClockPlaysIt)
{
    // A ramp, so a sample out of place or a repeated stretch shows.
    std::vector<std::int16_t> pcm(8000);
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = std::int16_t(i);
    // Takes sample positions; at 8000 Hz mono, 0.25 s is 2000 samples.
    auto slice = [&](std::size_t from, std::size_t to) {
        return std::vector<std::int16_t>(
            pcm.begin() + std::ptrdiff_t(from), pcm.begin() + std::ptrdiff_t(to));
    };
    auto twice = pcm;
    twice.insert(twice.end(), pcm.begin(), pcm.end());

    // The number paired with a step is in seconds and is used by Run alone; the others carry a 0.
    enum class Step { Play, Pause, Stop, Run, SeekToHalf };
    struct Case {
        const char* name;
        int loops;
        std::vector<std::pair<Step, double>> steps;
        std::vector<std::vector<std::int16_t>> heard;
    };
    // A pause, a stop, a seek or the end closes a stretch and hands it to the sink, while a loop
    // continues the same one. With one loop, stopping at 1.5 s therefore gives a single stretch of
    // 12000 samples: the whole ramp and its first half again. After a seek at 0.25 s to 0.5 s,
    // samples 2000 to 3999 are not heard. A player that never played reports nothing, even when
    // stopped.
    const Case cases[] = {
        { "to the end", 0, { { Step::Play, 0 }, { Step::Run, 2 } }, { pcm } },
        { "paused and resumed", 0,
            { { Step::Play, 0 }, { Step::Run, 0.25 }, { Step::Pause, 0 }, { Step::Run, 5 },
                { Step::Play, 0 }, { Step::Run, 2 } },
            { slice(0, 2000), slice(2000, 8000) } },
        { "stopped midway", 0,
            { { Step::Play, 0 }, { Step::Run, 0.5 }, { Step::Stop, 0 }, { Step::Run, 2 } },
            { slice(0, 4000) } },
        { "one loop", 1, { { Step::Play, 0 }, { Step::Run, 3 } }, { twice } },
        { "stopped in the second pass", 1,
            { { Step::Play, 0 }, { Step::Run, 1.5 }, { Step::Stop, 0 } },
            { std::vector<std::int16_t>(twice.begin(), twice.begin() + 12000) } },
        { "seek while playing", 0,
            { { Step::Play, 0 }, { Step::Run, 0.25 }, { Step::SeekToHalf, 0 }, { Step::Run, 2 } },
            { slice(0, 2000), slice(4000, 8000) } },
        { "never played", 0, { { Step::Run, 2 }, { Step::Stop, 0 } }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case replaces the last one, so stretches from different cases don't
        // mix.
        auto sink = std::make_shared<SinkRecorder>();
        AudioPlayer::setSink(sink);
        auto made = AudioPlayer::createWithData(makeWav(8000, 1, 16, pcm));
        ASSERT_TRUE(made.ok());
        auto player = made.value();
        player->setNumberOfLoops(c.loops);
        for (const auto& [step, seconds] : c.steps) {
            switch (step) {
            case Step::Play:
                player->play();
                break;
            case Step::Pause:
                player->pause();
                break;
            case Step::Stop:
                player->stop();
                break;
            case Step::Run:
                clock->runFor(seconds);
                break;
            case Step::SeekToHalf:
                player->setCurrentTime(0.5);
                break;
            }
        }
        EXPECT_EQ(sink->stretches, c.heard);
        for (std::size_t i = 0; i < sink->stretches.size(); ++i) {
            EXPECT_EQ(sink->rates[i], 8000);
            EXPECT_EQ(sink->channelCounts[i], 1);
        }
    }
    // The sink is set on the class, not on a player, so it would otherwise stay set for the tests
    // that follow.
    AudioPlayer::setSink({});
}

// The player class doesn't keep the sink alive: once the test lets go, the weak pointer has
// expired. Playback then runs to its end without a sink, and the delegate is still told.
TEST_F(AudioPlayerTest, AGoneSinkIsSkipped)
{
    auto sink = std::make_shared<SinkRecorder>();
    AudioPlayer::setSink(sink);
    auto player = makePlayer(1.0);
    std::weak_ptr<SinkRecorder> weak = sink;
    sink.reset();
    ASSERT_TRUE(player->play());
    clock->runFor(2);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(delegate->results, std::vector<bool> { true });
    AudioPlayer::setSink({});
}

}  // namespace
}  // namespace device

// The player's sound, with the real helper: the helper decodes it and the app plays it. Each
// file's sound is heard to its last frame, from the start and from a seek; in real time the
// pictures follow the sound the app played (an output that stalls holds them, a pause holds
// both); without a sound device the pictures still play; and with a sound server of the desktop
// (a private PulseAudio) the sound reaches it from the app alone: the helper holds no connection,
// knows no way to it and cannot read its cookie, and the user's mixer mutes the app's stream;
// the app's other sounds play beside it; when the server ends, the pictures play on.
#include "platform/media/MediaPlayer.h"

#include "platform/device/AudioPlayer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "platform/media/internal/PlayerWire.h"
#include "tests/support/EscapeAttempts.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using media::internal::MediaPlayerTestApi;
using media::internal::wire::kSoundRate;

constexpr double kWaitSeconds = 30;

class Recorder : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidBecomeReady(media::MediaPlayer&) override { ++ready; }
    void mediaPlayerDidShowFrame(media::MediaPlayer& player) override
    {
        ++frames;
        if (onFrame)
            onFrame(player);
    }
    void mediaPlayerDidReachEnd(media::MediaPlayer&) override { ++ends; }
    void mediaPlayerDidStartSound(media::MediaPlayer&) override { ++soundStarts; }
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string& reason) override
    {
        ++failures;
        lastFailure = reason;
    }
    std::function<void(media::MediaPlayer&)> onFrame;
    int ready = 0;
    int frames = 0;
    int ends = 0;
    int soundStarts = 0;
    int failures = 0;
    std::string lastFailure;
};

// Seconds of the latest seek's sound the app heard.
double heardSeconds(const media::MediaPlayer& player)
{
    const auto sound = MediaPlayerTestApi::sound(player);
    return sound ? static_cast<double>(sound->heard) / kSoundRate : -1;
}

class MediaPlayerSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        media::MediaPlayer::setSyncToClock(false);
        foundation::Clock::setShared(clock);
    }
    void TearDown() override
    {
        media::MediaPlayer::endHelpers();
        media::MediaPlayer::setSyncToClock(true);
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        foundation::Clock::setShared(nullptr);
    }

    // A private sound server as the desktop's, the app pointed at it and playing in real time.
    ::testing::AssertionResult useDesktopSound()
    {
        std::string why;
        desktopSound = testsupport::SoundServer::start(why);
        if (!desktopSound)
            return ::testing::AssertionFailure() << why;
        runtimeFolder.emplace("XDG_RUNTIME_DIR", desktopSound->runtimeFolder().string());
        serverAddress.emplace("PULSE_SERVER", desktopSound->address());
        media::MediaPlayer::setSyncToClock(true);
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Default);
        return ::testing::AssertionSuccess();
    }

    bool waitFor(const std::function<bool()>& done, double seconds = kWaitSeconds)
    {
        return foundation::RunLoop::main().runUntil(done, seconds);
    }
    // Runs the main loop for `seconds` of real time.
    void run(double seconds)
    {
        foundation::RunLoop::main().runUntil([] { return false; }, seconds);
    }
    std::filesystem::path made(const std::string& name,
        const std::function<std::string(const std::filesystem::path&)>& make)
    {
        const auto path = home.path() / name;
        EXPECT_EQ(make(path), "");
        return path;
    }
    std::shared_ptr<media::MediaPlayer> open(const std::filesystem::path& path)
    {
        recorder = std::make_shared<Recorder>();
        auto player = media::MediaPlayer::create(path, recorder);
        EXPECT_TRUE(waitFor([&] { return recorder->ready + recorder->failures > 0; }));
        EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
        return player;
    }
    // Plays to the end, pumping the main loop; false when it did not end in time.
    bool playToTheEnd(media::MediaPlayer& player)
    {
        const int before = recorder->ends;
        player.play();
        return waitFor([&] { return recorder->ends > before || recorder->failures > 0; })
            && recorder->failures == 0;
    }

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    testsupport::TempHome home;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<testsupport::SoundServer> desktopSound;
    std::optional<testsupport::ScopedEnv> runtimeFolder;
    std::optional<testsupport::ScopedEnv> serverAddress;
};

// Every frame of a file's sound reaches the app, from the start and from a seek to the middle
// (not one of the old place's), and the end comes after the last: a voice message or an MP3 to
// its last second. (Encoders pad a little at either end: within 60 ms.)
TEST_F(MediaPlayerSoundTest, EachFilesSoundIsHeardToItsLastFrame)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> make;
        // How far from the asked time a seek may land.
        double seekSlack = 0.06;
    };
    const Case cases[] = {
        { "tone.mp3", [](auto& p) { return testsupport::makeMp3Sound(p, 1.5); } },
        { "tone.mp4", [](auto& p) { return testsupport::makeMp4Sound(p, 1.5); } },
        // The ASF demuxer seeks to the packet after the time asked (WMA packs some 0.1 s each).
        { "tone.wma", [](auto& p) { return testsupport::makeWmaSound(p, 1.5); }, 0.15 },
        { "lossless.mov", [](auto& p) { return testsupport::makeAlacMov(p, 1.5); } },
        // AMR at 8 kHz mono, as voice messages are: resampled and made stereo by the helper.
        { "voice.3gp", [](auto& p) { return testsupport::make3gpVideo(p, 20); } },
        { "talk.mov", [](auto& p) { return testsupport::makeMovWithSound(p, 20); } },
        // Pictures whose sound starts a second in: the second before it is silence.
        { "late.mov", [](auto& p) { return testsupport::makeMovWithSoundPart(p, 20, 1.0, 1.0); } },
        // Its sound's time jumps by some 150 ms after the first frames (the AVI muxer's MP3
        // chunks): the gap is silence, as long as the jump. (A seek lands by the jumped times.)
        { "talk.avi", [](auto& p) { return testsupport::makeAviWithSound(p, 2); }, 0.1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = open(made(c.name, c.make));
        ASSERT_TRUE(player->hasAudio());
        ASSERT_TRUE(playToTheEnd(*player)) << recorder->lastFailure;
        const double duration = player->duration();
        EXPECT_NEAR(heardSeconds(*player), duration, 0.06);
        EXPECT_EQ(recorder->soundStarts, 1);

        const double half = duration / 2;
        ASSERT_TRUE(player->seek(half));
        ASSERT_TRUE(playToTheEnd(*player)) << recorder->lastFailure;
        EXPECT_NEAR(heardSeconds(*player), duration - half, c.seekSlack);
        EXPECT_EQ(recorder->ends, 2);
    }
}

// In real time the pictures show with the sound the app plays: while it plays, no frame shows
// ahead of the sound heard by then (a late one is the machine's, not the player's); an output that
// stalls (the helper not told) holds the pictures where its sound stopped, and they go on when it
// does; a pause holds the sound and the pictures together.
TEST_F(MediaPlayerSoundTest, ThePicturesFollowTheSoundTheAppPlays)
{
    media::MediaPlayer::setSyncToClock(true);
    // Six seconds of 320 × 240 pictures, 10 a second, with a tone.
    auto player
        = open(made("talk.mov", [](auto& p) { return testsupport::makeMovWithSound(p, 60); }));
    ASSERT_TRUE(player->hasVideo() && player->hasAudio());
    double ahead = -1;
    // A held output is a stall the helper learns of at the next report (every 40 ms, later on a
    // loaded machine): the frames meanwhile are the next test's business, not lip sync's.
    bool held = false;
    recorder->onFrame = [&](media::MediaPlayer& p) {
        if (p.state() == media::PlaybackState::Playing && !held)
            ahead = std::max(ahead, p.position() - heardSeconds(p));
    };
    player->play();
    ASSERT_TRUE(waitFor([&] { return player->position() >= 0.8 || recorder->failures > 0; }));
    ASSERT_EQ(recorder->failures, 0) << recorder->lastFailure;

    // The output stalls: the helper plays on, but its pictures wait for the sound.
    held = true;
    MediaPlayerTestApi::setSoundHeld(*player, true);
    run(0.2);
    const double stalledAt = player->position();
    const double heardAt = heardSeconds(*player);
    run(1.0);
    EXPECT_LT(player->position() - stalledAt, 0.15);
    EXPECT_DOUBLE_EQ(heardSeconds(*player), heardAt);
    MediaPlayerTestApi::setSoundHeld(*player, false);
    held = false;
    run(1.0);
    EXPECT_GT(player->position() - stalledAt, 0.5);

    // A pause holds both.
    player->pause();
    run(0.2);
    const double pausedAt = player->position();
    const double pausedHeard = heardSeconds(*player);
    run(0.6);
    EXPECT_DOUBLE_EQ(player->position(), pausedAt);
    EXPECT_DOUBLE_EQ(heardSeconds(*player), pausedHeard);
    EXPECT_LT(std::abs(pausedAt - pausedHeard), 0.15);
    ASSERT_TRUE(playToTheEnd(*player)) << recorder->lastFailure;
    EXPECT_GT(recorder->frames, 40);
    // Never ahead of the sound by more than lip sync allows.
    EXPECT_LE(ahead, 0.04);
    EXPECT_NEAR(heardSeconds(*player), player->duration(), 0.1);
}

// Pictures that go on after their sound ended play on by the clock to their end; pictures whose
// sound starts late are shown from the first, not skipped to where the sound starts.
TEST_F(MediaPlayerSoundTest, PicturesBeyondTheirSoundPlayOn)
{
    media::MediaPlayer::setSyncToClock(true);
    struct Case {
        const char* name;
        double soundSeconds;
        double soundFrom;
    };
    for (const Case& c : { Case { "short.mov", 0.5, 0 }, Case { "late.mov", 1.0, 1.0 } }) {
        SCOPED_TRACE(c.name);
        // Two seconds of pictures, 10 a second.
        auto player = open(made(c.name, [&](auto& p) {
            return testsupport::makeMovWithSoundPart(p, 20, c.soundSeconds, c.soundFrom);
        }));
        ASSERT_TRUE(player->hasAudio());
        int earlyFrames = 0;
        recorder->onFrame = [&](media::MediaPlayer& p) {
            earlyFrames += p.state() == media::PlaybackState::Playing && p.position() < 0.9;
        };
        const auto started = std::chrono::steady_clock::now();
        player->play();
        run(1.6);
        EXPECT_GT(player->position(), 1.2);
        ASSERT_TRUE(waitFor([&] { return recorder->ends + recorder->failures > 0; }));
        EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            player->duration() - 0.1);
        // Each of the first second's pictures, or all but one or two a busy machine drops late.
        EXPECT_GE(earlyFrames, 6);
    }
}

// Without a sound device the sound keeps its time on the app's own, and the pictures play with
// it to the end: nothing fails.
TEST_F(MediaPlayerSoundTest, WithoutASoundDeviceThePicturesStillPlay)
{
    media::MediaPlayer::setSyncToClock(true);
    media::MediaPlayer::setAudioOutput(media::AudioOutput::Default);
    // SDL knows no such audio driver: no device opens.
    testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "orbalt-no-such-driver");
    auto player
        = open(made("talk.mov", [](auto& p) { return testsupport::makeMovWithSound(p, 15); }));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(playToTheEnd(*player)) << recorder->lastFailure;
    const double took
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(took, player->duration() - 0.05);
    EXPECT_GT(recorder->frames, 8);
    EXPECT_EQ(recorder->soundStarts, 1);
    ASSERT_TRUE(MediaPlayerTestApi::sound(*player));
    EXPECT_FALSE(MediaPlayerTestApi::sound(*player)->device);
    EXPECT_NEAR(heardSeconds(*player), player->duration(), 0.06);
}

// What `pid` was started with, NAME=value each.
std::vector<std::string> environmentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::vector<std::string> variables;
    std::string variable;
    while (std::getline(in, variable, '\0'))
        variables.push_back(variable);
    return variables;
}

// Opens `path` for reading inside the process `pid` (as a decoder taken over there would), from
// a tracer process of its own: the call's result (a descriptor, or -errno), or a problem.
std::string openFromInside(pid_t pid, const std::vector<std::string>& paths)
{
    int results[2];
    if (::pipe2(results, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t tracer = ::fork();
    if (tracer == 0) {
        std::string problem;
        std::ostringstream line;
        if (auto traced = testsupport::TracedCalls::attach(pid, problem)) {
            for (const auto& path : paths) {
                const unsigned long at = traced->place(path.c_str(), path.size() + 1);
                const long fd = traced->call(SYS_openat,
                    { static_cast<unsigned long>(AT_FDCWD), at, O_RDONLY | O_CLOEXEC, 0, 0, 0 });
                if (fd >= 0)
                    traced->call(SYS_close, { static_cast<unsigned long>(fd), 0, 0, 0, 0, 0 });
                line << (fd >= 0 ? "opened " : "refused ") << path << "\n";
            }
        } else {
            line << "not traced: " << problem;
        }
        const std::string text = line.str();
        [[maybe_unused]] const ssize_t written = ::write(results[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(results[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(results[0]);
    ::waitpid(tracer, nullptr, 0);
    return text;
}

// With the desktop's sound server (a private PulseAudio), a clip's sound reaches it, from the
// app's own connection: every client the server has is this process, none the helper. The
// helper was given no address of the server, and cannot read its folder or the user's cookie by
// name. The user's mixer mutes the app's stream, and the server hears nothing of it then. The
// sound plays through the device to its end, and a closed player's stream goes at once.
TEST_F(MediaPlayerSoundTest, TheSoundReachesTheDesktopFromTheAppAlone)
{
    std::string why;
    auto server = testsupport::SoundServer::start(why);
    ASSERT_TRUE(server) << why;
    // The user's pulse files, where the helper was once let read them.
    const auto userHome = home.path() / "user";
    std::filesystem::create_directories(userHome / ".config" / "pulse");
    std::ofstream(userHome / ".config" / "pulse" / "cookie") << std::string(256, 'c');
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string realCache = cache
        ? cache
        : std::string(std::getenv("HOME") ? std::getenv("HOME") : "/root") + "/.cache";
    // The helper keeps its plug-in registry where it was.
    testsupport::ScopedEnv keepCache("XDG_CACHE_HOME", realCache);
    testsupport::ScopedEnv userHomeVariable("HOME", userHome.string());
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", server->runtimeFolder().string());
    testsupport::ScopedEnv address("PULSE_SERVER", server->address());
    media::MediaPlayer::endHelpers();
    media::MediaPlayer::setSyncToClock(true);
    media::MediaPlayer::setAudioOutput(media::AudioOutput::Default);

    // Long enough to be playing still when the mixer's checks come, however slow the machine:
    // it is paused while the helper is looked at.
    auto player = open(made("tone.mp4", [](auto& p) { return testsupport::makeMp4Sound(p, 6); }));
    player->play();
    ASSERT_TRUE(waitFor([&] { return recorder->soundStarts > 0 || recorder->failures > 0; }));
    ASSERT_EQ(recorder->failures, 0) << recorder->lastFailure;
    ASSERT_TRUE(MediaPlayerTestApi::sound(*player)->device);
    run(0.3);
    EXPECT_GT(testsupport::SoundServer::peak(server->record(0.5)), 1000);
    player->pause();

    const pid_t helper = MediaPlayerTestApi::helperPid(*player);
    ASSERT_GT(helper, 0);
    int ours = 0;
    for (const auto& client : server->clients()) {
        SCOPED_TRACE(client.name);
        if (client.name == "pactl")
            continue;
        EXPECT_EQ(client.process, ::getpid());
        ours += client.process == ::getpid();
    }
    EXPECT_GE(ours, 1);
    for (const auto& variable : environmentOf(helper)) {
        SCOPED_TRACE(variable);
        for (const char* name : { "XDG_RUNTIME_DIR=", "PULSE_SERVER=", "DBUS_SESSION_BUS_ADDRESS=",
                 "DISPLAY=", "WAYLAND_DISPLAY=" })
            EXPECT_NE(variable.rfind(name, 0), 0u);
    }
    EXPECT_EQ(openFromInside(helper,
                  { (server->runtimeFolder() / "pulse").string(),
                      (userHome / ".config" / "pulse" / "cookie").string() }),
        "refused " + (server->runtimeFolder() / "pulse").string() + "\nrefused "
            + (userHome / ".config" / "pulse" / "cookie").string() + "\n");

    // The mixer's mute reaches the app's stream.
    player->play();
    run(0.2);
    std::vector<testsupport::SoundServer::Stream> streams = server->streams();
    ASSERT_EQ(streams.size(), 1u);
    ASSERT_TRUE(server->setMuted(streams[0].index, true));
    run(0.2);
    // The speaker plays a little ahead: the last half of what it played is after the mute.
    auto muted = server->record(0.4);
    muted.erase(muted.begin(), muted.begin() + static_cast<std::ptrdiff_t>(muted.size() / 2));
    EXPECT_GT(muted.size(), 4000u);
    EXPECT_EQ(testsupport::SoundServer::peak(muted), 0);
    ASSERT_TRUE(server->setMuted(streams[0].index, false));
    run(0.2);
    EXPECT_GT(testsupport::SoundServer::peak(server->record(0.4)), 1000);

    // Played through the device to its last frame, and then the end.
    ASSERT_TRUE(waitFor([&] { return recorder->ends + recorder->failures > 0; }));
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    EXPECT_NEAR(heardSeconds(*player), player->duration(), 0.06);
    ASSERT_TRUE(MediaPlayerTestApi::sound(*player)->device);

    // Closed, its sound stops at once: the server has no stream of it.
    player.reset();
    const auto closed = std::chrono::steady_clock::now();
    while (!server->streams().empty()
        && std::chrono::steady_clock::now() - closed < std::chrono::seconds(1)) { }
    EXPECT_TRUE(server->streams().empty());
}

// The sound server ends while a video plays: the player keeps the sound's time without it, and
// the pictures play on to the end in real time; nothing fails.
TEST_F(MediaPlayerSoundTest, WhenTheSoundServerEndsThePicturesPlayOn)
{
    ASSERT_TRUE(useDesktopSound());
    auto player
        = open(made("talk.mov", [](auto& p) { return testsupport::makeMovWithSound(p, 30); }));
    const auto started = std::chrono::steady_clock::now();
    player->play();
    ASSERT_TRUE(waitFor([&] { return player->position() >= 0.5 || recorder->failures > 0; }));
    ASSERT_TRUE(MediaPlayerTestApi::sound(*player)->device);
    const int framesBefore = recorder->frames;
    desktopSound.reset();
    ASSERT_TRUE(waitFor([&] { return recorder->ends + recorder->failures > 0; }));
    const double took
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_GE(took, player->duration() - 0.1);
    EXPECT_GT(recorder->frames - framesBefore, 10);
    EXPECT_FALSE(MediaPlayerTestApi::sound(*player)->device);
}

// The app's other sounds play beside the player's (a voice message's WAV through the device's
// audio player): each a stream of the app's own, both heard.
TEST_F(MediaPlayerSoundTest, TheAppsOtherSoundsPlayBesideIt)
{
    ASSERT_TRUE(useDesktopSound());
    auto player = open(made("tone.mp4", [](auto& p) { return testsupport::makeMp4Sound(p, 3); }));
    player->play();
    ASSERT_TRUE(waitFor([&] { return recorder->soundStarts > 0 || recorder->failures > 0; }));
    auto voice = device::AudioPlayer::createWithContentsOfFile(
        made("voice.wav", [](auto& p) { return testsupport::makeWavSound(p, 2); }));
    ASSERT_TRUE(voice.ok());
    ASSERT_TRUE(voice.value()->play());
    ASSERT_TRUE(voice.value()->isAudible());
    run(0.3);
    EXPECT_GT(testsupport::SoundServer::peak(desktopSound->record(0.5)), 1000);
    const auto streams = desktopSound->streams();
    EXPECT_EQ(streams.size(), 2u);
    int ours = 0;
    for (const auto& client : desktopSound->clients())
        ours += client.process == ::getpid();
    EXPECT_GE(ours, 2);
    voice.value()->stop();
    ASSERT_TRUE(waitFor([&] { return recorder->ends + recorder->failures > 0; }));
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    EXPECT_NEAR(heardSeconds(*player), player->duration(), 0.06);
}

}  // namespace

// Probe (attack on the sound path): a video whose sound track ends before its pictures, as many
// recordings do. Once the sound runs dry the app keeps telling the helper the same frames heard,
// and the helper steers the pictures' clock back to the sound's end on each report: the pictures
// must still play on to their end, and the end must come.
TEST_F(MediaPlayerSoundTest, ProbeAShortSoundTrackDoesNotHoldThePicturesForever)
{
    media::MediaPlayer::setSyncToClock(true);
    // Four seconds of pictures, 10 a second, with one second of tone.
    const auto path = home.path() / "short-sound.mov";
    ASSERT_EQ(testsupport::runPipeline("videotestsrc num-buffers=40 pattern=smpte ! "
                                       "video/x-raw,width=320,height=240,framerate=10/1 ! "
                                       "videoconvert ! jpegenc ! mux. audiotestsrc num-buffers=100 "
                                       "samplesperbuffer=441 ! audioconvert ! avenc_aac ! mux. "
                                       "qtmux name=mux ! filesink location=\""
                  + path.string() + "\""),
        "");
    auto player = open(path);
    ASSERT_TRUE(player->hasVideo() && player->hasAudio());
    EXPECT_NEAR(player->duration(), 4.0, 0.1);
    const auto started = std::chrono::steady_clock::now();
    player->play();
    EXPECT_TRUE(waitFor([&] { return recorder->ends + recorder->failures > 0; }, 12))
        << "after "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
        << " s the pictures stand at " << player->position() << " s, the sound heard at "
        << heardSeconds(*player) << " s";
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_GT(recorder->frames, 30);
}

// Probe (attack on the sound path): the user drags the position slider, a seek storm from the main
// thread while the honest helper sends sound. Each seek gives the helper a fresh credit for its
// own sound, and what it sends before it hears of the next seek is stale to the app: an honest
// helper must not be cut off for it, and the player plays on from the last place.
TEST_F(MediaPlayerSoundTest, ProbeASeekStormDoesNotCutOffAnHonestHelper)
{
    media::MediaPlayer::setSyncToClock(true);
    auto player = open(made("tone.mp4", [](auto& p) { return testsupport::makeMp4Sound(p, 10); }));
    player->play();
    ASSERT_TRUE(waitFor([&] { return recorder->soundStarts > 0 || recorder->failures > 0; }));
    for (const double gap : { 0.005, 0.001, 0.0 }) {
        SCOPED_TRACE(gap);
        // One slider drag: a seek every few milliseconds, the main loop turning in between.
        for (int i = 0; i < 40 && recorder->failures == 0; ++i) {
            ASSERT_TRUE(player->seek(0.2 * i) || recorder->failures > 0);
            if (gap > 0)
                run(gap);
        }
        run(0.3);
    }
    run(0.5);
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    EXPECT_EQ(player->state(), media::PlaybackState::Playing);
}

// Probe (attack on the sound path): a video whose sound starts two seconds after its pictures (a
// muted intro, a track cut in late). The gap before the first sound is as much a gap in the
// sound's time as one between samples: the pictures play from the start in real time, and do not
// jump to where the sound starts.
TEST_F(MediaPlayerSoundTest, ProbeSoundThatStartsLateDoesNotSkipThePicturesBeforeIt)
{
    media::MediaPlayer::setSyncToClock(true);
    const auto path = home.path() / "late-sound.mov";
    ASSERT_EQ(testsupport::runPipeline(
                  "videotestsrc num-buffers=50 pattern=smpte ! "
                  "video/x-raw,width=320,height=240,framerate=10/1 ! videoconvert ! jpegenc ! "
                  "mux. audiotestsrc timestamp-offset=2000000000 num-buffers=300 "
                  "samplesperbuffer=441 ! audioconvert ! avenc_aac ! mux. qtmux "
                  "name=mux ! filesink location=\""
                  + path.string() + "\""),
        "");
    auto player = open(path);
    ASSERT_TRUE(player->hasVideo() && player->hasAudio());
    std::vector<double> shown;
    recorder->onFrame = [&](media::MediaPlayer& p) { shown.push_back(p.position()); };
    const auto started = std::chrono::steady_clock::now();
    player->play();
    run(2.5);
    const double played
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    std::string seen;
    for (const double at : shown)
        seen += std::to_string(at).substr(0, 4) + " ";
    // The pictures of the first two seconds were shown, and none is ahead of the time played.
    EXPECT_GE(std::count_if(shown.begin(), shown.end(), [](double at) { return at < 2.0; }), 15)
        << "shown: " << seen;
    EXPECT_LT(player->position(), played + 0.2) << "after " << played << " s of play";
}

// Probe (attack on the sound path): a song or a voice message plays in real time; the position the
// player shows (its progress bar) moves with it. The helper tells the position when its poll has
// waited kPositionMilliseconds (100 ms) for nothing; the app's reports of what was heard come
// every 40 ms while it plays.
TEST_F(MediaPlayerSoundTest, ProbeTheShownPositionMovesWhileASongPlays)
{
    media::MediaPlayer::setSyncToClock(true);
    auto player = open(made("tone.mp3", [](auto& p) { return testsupport::makeMp3Sound(p, 4); }));
    ASSERT_FALSE(player->hasVideo());
    player->play();
    ASSERT_TRUE(waitFor([&] { return recorder->soundStarts > 0 || recorder->failures > 0; }));
    run(1.5);
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    EXPECT_GT(heardSeconds(*player), 1.2);
    EXPECT_GT(player->position(), 1.2);
}

// Probe (attack on the sound path): sound of any rate and channel count arrives as the wire's one
// format, also when a stream changes its rate and channels midway (two MP3s of different rates
// one after the other, as a cut-together voice message is): every file is heard to its end. (WAV
// plays on the app's own path, not the helper's.)
TEST_F(MediaPlayerSoundTest, ProbeEveryRateAndChannelCountIsHeardToTheEnd)
{
    struct Case {
        const char* name;
        std::vector<std::string> parts;  // pipelines written one after the other into the file
        double seconds;
    };
    auto tone = [](int rate, int channels, double seconds, const std::string& encoder) {
        return "audiotestsrc num-buffers=" + std::to_string(static_cast<int>(seconds * 50))
            + " samplesperbuffer=" + std::to_string(rate / 50)
            + " ! audio/x-raw,format=S16LE,rate=" + std::to_string(rate)
            + ",channels=" + std::to_string(channels) + " ! audioconvert ! " + encoder;
    };
    const Case cases[] = {
        { "mono-8k.mp3", { tone(8000, 1, 1.0, "lamemp3enc") }, 1.0 },
        { "six-96k.mp4", { tone(96000, 6, 1.0, "avenc_aac ! mp4mux") }, 1.0 },
        { "mono-11k.mov", { tone(11025, 1, 1.0, "avenc_alac ! qtmux") }, 1.0 },
        { "rates.mp3",
            { tone(8000, 1, 1.0, "lamemp3enc"), tone(48000, 2, 1.0, "lamemp3enc"),
                tone(22050, 1, 1.0, "lamemp3enc") },
            3.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = home.path() / c.name;
        std::string bytes;
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            const auto part = home.path() / ("part" + std::to_string(i));
            ASSERT_EQ(testsupport::runPipeline(
                          c.parts[i] + " ! filesink location=\"" + part.string() + "\""),
                "");
            std::ifstream in(part, std::ios::binary);
            bytes += std::string(std::istreambuf_iterator<char>(in), {});
        }
        std::ofstream(path, std::ios::binary) << bytes;
        recorder = std::make_shared<Recorder>();
        auto player = open(path);
        ASSERT_TRUE(player->hasAudio());
        ASSERT_TRUE(playToTheEnd(*player)) << recorder->lastFailure;
        // Encoders pad each part a little (an MP3 at 8 kHz some 0.15 s).
        EXPECT_NEAR(heardSeconds(*player), c.seconds, 0.2 * c.parts.size());
        EXPECT_NEAR(heardSeconds(*player), player->duration(), 0.06);
    }
}

// Probe (attack on the sound path): the app quits while the desktop's sound server is stalled
// (here stopped for 6 s, then let go) and a player is opening its output at its first sound. The
// quit ends every helper within kEndHelpersSeconds, whatever they do; the sound server must not
// hold it longer.
TEST_F(MediaPlayerSoundTest, ProbeAStalledSoundServerDoesNotHoldTheQuit)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(useDesktopSound());
    auto player = open(made("tone.mp3", [](auto& p) { return testsupport::makeMp3Sound(p, 3); }));
    ASSERT_EQ(::kill(desktopSound->pid(), SIGSTOP), 0);
    player->play();
    // Real time for the first sound to reach the reader, which opens the output then.
    run(1.0);
    std::atomic<bool> quit { false };
    std::thread resumer([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(6);
        while (!quit && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(desktopSound->pid(), SIGCONT);
    });
    const auto quitting = Clock::now();
    media::MediaPlayer::endHelpers();
    quit = true;
    const double took = std::chrono::duration<double>(Clock::now() - quitting).count();
    resumer.join();
    EXPECT_LT(took, media::MediaPlayer::kEndHelpersSeconds + 0.5)
        << "the quit waited " << took << " s";
}

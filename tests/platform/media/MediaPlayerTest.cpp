// The player, with its helper process, against files made by GStreamer's own encoders: what it
// learns of a file, the first frame's colours, seeking, the end, and files no codec reads to the
// end; against files a sender could craft: playlists and manifests that name other addresses,
// pictures too large to allocate, and files that crash a library's demuxer or emulator or make
// it eat memory; and against a helper that is killed or stops answering. Waits pump the main
// run loop until the delegate's event arrived, then assert exact values.
#include "platform/media/MediaPlayer.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "tests/support/FileWatch.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/QuietListener.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MEDIA_PLAYER_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEDIA_PLAYER_TEST_SANITIZED 1
#endif
#endif

namespace {

constexpr double kWaitSeconds = 30;
// The helper bounds no address space under the sanitizers, whose shadow memory needs terabytes.
#ifdef MEDIA_PLAYER_TEST_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class Recorder : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidBecomeReady(media::MediaPlayer&) override { note(ready); }
    void mediaPlayerDidShowFrame(media::MediaPlayer&) override { note(frames); }
    void mediaPlayerDidReachEnd(media::MediaPlayer&) override { note(ends); }
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string& reason) override
    {
        note(failures);
        lastFailure = reason;
    }
    void note(int& counter)
    {
        ++counter;
        if (std::this_thread::get_id() != mainThread)
            ++offMainCalls;
    }
    std::thread::id mainThread = std::this_thread::get_id();
    int ready = 0;
    int frames = 0;
    int ends = 0;
    int failures = 0;
    int offMainCalls = 0;
    std::string lastFailure;
};

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        media::MediaPlayer::setSyncToClock(false);
        foundation::Clock::setShared(clock);
    }
    void TearDown() override
    {
        media::MediaPlayer::setSyncToClock(true);
        foundation::Clock::setShared(nullptr);
    }

    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, kWaitSeconds);
    }
    std::filesystem::path file(const std::string& name) { return home.path() / name; }
    std::shared_ptr<media::MediaPlayer> open(const std::filesystem::path& path)
    {
        auto player = media::MediaPlayer::create(path, recorder);
        EXPECT_TRUE(waitFor([&] { return recorder->ready + recorder->failures > 0; }));
        return player;
    }
    // Opens with a fresh recorder and waits until it is ready or failed; a demuxer that stops
    // silently is ended by the open time-out. The main queue is drained afterwards, so the
    // counts are final.
    std::shared_ptr<media::MediaPlayer> openToTheEnd(const std::filesystem::path& path)
    {
        recorder = std::make_shared<Recorder>();
        auto player = media::MediaPlayer::create(path, recorder);
        auto& loop = foundation::RunLoop::main();
        auto settled = [&] { return recorder->ready + recorder->failures > 0; };
        // The file's own time starts once a helper has it: one started on a busy machine, under
        // the sanitizers, may still be loading its plug-ins.
        loop.runUntil(
            [&] {
                return settled()
                    || media::internal::MediaPlayerTestApi::helperConfinement(*player).has_value();
            },
            kWaitSeconds);
        if (!loop.runUntil(settled, 20))
            clock->runFor(media::MediaPlayer::kOpenSeconds);
        foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        return player;
    }

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    testsupport::TempHome home;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(MediaPlayerTest, LearnsStreamsAndDurationOfEachKindOfFile)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> make;
        double duration;
        bool video;
        bool audio;
        // FFmpeg's RealMedia muxer writes no index, without which GStreamer's demuxer cannot seek.
        bool seekable = true;
    };
    const Case cases[] = {
        { "clip.avi", [](auto& p) { return testsupport::makeAviVideo(p, 30); }, 3.0, true, false },
        { "talk.mov", [](auto& p) { return testsupport::makeMovWithSound(p, 20); }, 2.0, true,
            true },
        { "clip.mp4", [](auto& p) { return testsupport::makeMp4Video(p, 25); }, 2.5, true, false },
        { "tone.wma", [](auto& p) { return testsupport::makeWmaSound(p, 1.5); }, 1.5, false, true },
        { "tone.mp4", [](auto& p) { return testsupport::makeMp4Sound(p, 1.5); }, 1.5, false, true },
        { "clip.ogg", [](auto& p) { return testsupport::makeOggVideo(p, 15); }, 1.5, true, true },
        { "tone.mp3", [](auto& p) { return testsupport::makeMp3Sound(p, 1.5); }, 1.5, false, true },
        { "clip.mpg", [](auto& p) { return testsupport::makeMpegProgramStream(p, 50); }, 2.0, true,
            true },
        { "tone.rm", [](auto& p) { return testsupport::makeRealMediaSound(p, 1.5); }, 1.5, false,
            true, false },
        { "clip.3gp", [](auto& p) { return testsupport::make3gpVideo(p, 20); }, 2.0, true, true },
        // What phones record: HEVC (most cameras' default) in MP4 and in QuickTime, ProRes.
        { "phone.mp4", [](auto& p) { return testsupport::makeHevcVideo(p, 20, "mp4"); }, 2.0, true,
            true },
        { "phone.mov", [](auto& p) { return testsupport::makeHevcVideo(p, 20, "mov"); }, 2.0, true,
            true },
        { "prores.mov", [](auto& p) { return testsupport::makeProResMov(p, 20); }, 2.0, true,
            true },
        { "camcorder.avi", [](auto& p) { return testsupport::makeDvAvi(p, 25); }, 1.0, true,
            false },
        { "camcorder.dv", [](auto& p) { return testsupport::makeRawDv(p, 25); }, 1.0, true, false },
        { "lossless.mov", [](auto& p) { return testsupport::makeAlacMov(p, 1.5); }, 1.5, false,
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        ASSERT_EQ(c.make(file(c.name)), "");
        auto player = open(file(c.name));
        ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
        EXPECT_EQ(player->state(), media::PlaybackState::Paused);
        // A plain MP3 has no length in its header: it is known once played.
        if (player->duration() == 0 && std::string_view(c.name).ends_with(".mp3")) {
            player->play();
            ASSERT_TRUE(waitFor([&] { return recorder->ends > 0 || recorder->failures > 0; }));
            player->seek(0);
            ASSERT_TRUE(waitFor([&] { return player->position() == 0; }));
        }
        EXPECT_NEAR(player->duration(), c.duration, 0.1);
        EXPECT_EQ(player->hasVideo(), c.video);
        EXPECT_EQ(player->hasAudio(), c.audio);
        EXPECT_DOUBLE_EQ(player->position(), 0);
        // A video's first frame is in before it is called ready; a sound has none.
        EXPECT_EQ(player->latestFrame() != nullptr, c.video);

        // It seeks to the middle, says so at once, and plays from there to the end.
        const double half = player->duration() / 2;
        if (c.seekable) {
            ASSERT_TRUE(player->seek(half));
            EXPECT_DOUBLE_EQ(player->position(), half);
        }
        const int endsBefore = recorder->ends;
        player->play();
        ASSERT_TRUE(waitFor([&] { return recorder->ends > endsBefore || recorder->failures > 0; }));
        EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
        EXPECT_EQ(player->state(), media::PlaybackState::Ended);
        EXPECT_NEAR(player->duration(), c.duration, 0.1);
        EXPECT_DOUBLE_EQ(player->position(), player->duration());
        EXPECT_EQ(recorder->offMainCalls, 0);
    }
}

// The helper says, before it reads the file, that every confinement step held on this machine
// (the address space is not bounded under the sanitizers, and the log says so), and the app logs
// no other warning (but, once, that the session has no user manager to bound its memory, where
// it has none).
TEST_F(MediaPlayerTest, TheHelperIsConfinedBeforeItReadsTheFile)
{
    using media::internal::wire::kHeldAddressSpace;
    using media::internal::wire::kHeldAll;
    std::mutex mutex;
    std::vector<std::string> warnings;
    foundation::setLogSink([&](foundation::LogLevel level, std::string_view tag,
                               std::string_view message) {
        std::lock_guard lock(mutex);
        if (level >= foundation::LogLevel::Warning && tag == "media"
            && message.rfind("the player's helpers run without the kernel's memory bound", 0) != 0)
            warnings.emplace_back(message);
    });
    ASSERT_EQ(testsupport::makeMp3Sound(file("tone.mp3"), 0.5), "");
    auto player = open(file("tone.mp3"));
    foundation::setLogSink(nullptr);
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    const auto said = media::internal::MediaPlayerTestApi::helperConfinement(*player);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->held, kSanitized ? kHeldAll & ~kHeldAddressSpace : kHeldAll) << said->skipped;
    EXPECT_EQ(said->skipped, kSanitized ? "address space: not bounded under the sanitizers" : "");
    const std::vector<std::string> expected = kSanitized
        ? std::vector<std::string> { "the player's helper runs without its address-space bound "
                                     "(address space: not bounded under the sanitizers)" }
        : std::vector<std::string> {};
    std::lock_guard lock(mutex);
    EXPECT_EQ(warnings, expected);
}

// The first frame of each kind of video shows the bars where the encoder drew them: MPEG-4 in
// AVI, HEVC as phones record it in MP4 and QuickTime, ProRes, DV.
TEST_F(MediaPlayerTest, FirstFrameShowsTheColourBars)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> make;
        int width;
        int height;
    };
    const Case cases[] = {
        { "bars.avi", [](auto& p) { return testsupport::makeAviVideo(p, 10, 320, 240); }, 320,
            240 },
        { "bars.mp4", [](auto& p) { return testsupport::makeHevcVideo(p, 10, "mp4"); }, 320, 240 },
        { "bars.mov", [](auto& p) { return testsupport::makeHevcVideo(p, 10, "mov"); }, 320, 240 },
        { "prores.mov", [](auto& p) { return testsupport::makeProResMov(p, 10); }, 320, 240 },
        { "camcorder.avi", [](auto& p) { return testsupport::makeDvAvi(p, 10); }, 720, 576 },
        { "camcorder.dv", [](auto& p) { return testsupport::makeRawDv(p, 10); }, 720, 576 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        ASSERT_EQ(c.make(file(c.name)), "");
        auto player = open(file(c.name));
        ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
        EXPECT_TRUE(player->hasVideo());
        auto frame = player->latestFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->pixelWidth(), c.width);
        EXPECT_EQ(frame->pixelHeight(), c.height);
        for (int bar = 0; bar < 7; ++bar) {
            SCOPED_TRACE(bar);
            const int x = static_cast<int>((bar + 0.5) * c.width / 7);
            const ui::Color colour = frame->pixelColor(x, c.height / 4);
            const auto& want = testsupport::kSmpteBars[bar];
            EXPECT_NEAR(colour.red * 255, want.r, 24);
            EXPECT_NEAR(colour.green * 255, want.g, 24);
            EXPECT_NEAR(colour.blue * 255, want.b, 24);
            EXPECT_DOUBLE_EQ(colour.alpha, 1.0);
        }
    }
}

// A video whose pictures none of the player's decoders reads fails with that reason, naming the
// codec: it does not play its sound alone as if it were a song, without a word. A file whose
// container none of its demuxers reads fails naming the container, not as if that were a codec.
TEST_F(MediaPlayerTest, AVideoNoDecoderReadsFailsInsteadOfPlayingAsSound)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        { "clip.avi", [](auto& p) { return testsupport::makeVp8Avi(p, 20); },
            "no decoder of the player's reads the video (video/x-vp8)" },
        { "clip.webm", [](auto& p) { return testsupport::makeVp8Webm(p, 20); },
            "no demuxer of the player's reads the file (video/webm)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.make(file(c.name)), "");
        auto player = openToTheEnd(file(c.name));
        EXPECT_EQ(recorder->ready, 0);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->lastFailure, c.reason);
        EXPECT_EQ(recorder->frames, 0);
        EXPECT_EQ(player->state(), media::PlaybackState::Failed);
        EXPECT_FALSE(player->hasAudio());
    }
}

TEST_F(MediaPlayerTest, PlaysToTheEndOnceAndAgainFromTheStart)
{
    ASSERT_EQ(testsupport::makeMovWithSound(file("clip.mov"), 20), "");
    auto player = open(file("clip.mov"));
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    player->play();
    EXPECT_EQ(player->state(), media::PlaybackState::Playing);
    ASSERT_TRUE(waitFor([&] { return recorder->ends > 0 || recorder->failures > 0; }));
    foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(recorder->failures, 0);
    EXPECT_EQ(player->state(), media::PlaybackState::Ended);
    EXPECT_DOUBLE_EQ(player->position(), player->duration());
    EXPECT_GE(player->framesShown(), 1u);
    // Play after the end starts over and reaches the end a second time.
    player->play();
    EXPECT_EQ(player->state(), media::PlaybackState::Playing);
    ASSERT_TRUE(waitFor([&] { return recorder->ends > 1 || recorder->failures > 0; }));
    EXPECT_EQ(recorder->ends, 2);
    EXPECT_EQ(recorder->offMainCalls, 0);
}

TEST_F(MediaPlayerTest, SeekWhilePausedLandsOnTheAskedTimeWithItsFrame)
{
    ASSERT_EQ(testsupport::makeMovWithSound(file("clip.mov"), 40), "");
    auto player = open(file("clip.mov"));
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    const int framesBefore = recorder->frames;
    ASSERT_TRUE(player->seek(2.5));
    ASSERT_TRUE(waitFor([&] { return recorder->frames > framesBefore; }));
    EXPECT_EQ(player->state(), media::PlaybackState::Paused);
    EXPECT_NEAR(player->position(), 2.5, 0.001);
    // Past the end it is held at the end; before ready or after a failure it is refused.
    ASSERT_TRUE(player->seek(99));
    ASSERT_TRUE(waitFor([&] { return player->position() > 3.8; }));
    EXPECT_LE(player->position(), player->duration());
}

TEST_F(MediaPlayerTest, WhatNoCodecReadsToTheEndIsReportedOnce)
{
    ASSERT_EQ(testsupport::makeMovWithSound(file("whole.mov"), 30), "");
    auto& files = foundation::FileManager::defaultManager();
    auto whole = files.contents(file("whole.mov"));
    ASSERT_TRUE(whole.ok());
    const foundation::Data half(whole.value().begin(),
        whole.value().begin() + static_cast<std::ptrdiff_t>(whole.value().size() / 2));
    struct Case {
        const char* name;
        foundation::Data bytes;
    };
    const Case cases[] = {
        { "cut.mov", half },
        { "noise.mp4", foundation::Data(4096, 0x5A) },
        { "empty.mp4", {} },
        { "letter.avi", { 'D', 'e', 'a', 'r', ' ', 'B', 'o', 'b', '\n' } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        ASSERT_TRUE(files.writeAtomically(file(c.name), c.bytes).ok());
        auto player = media::MediaPlayer::create(file(c.name), recorder);
        // The demuxer reports most cut files; on some it stops silently, and the open
        // time-out reports those.
        if (!foundation::RunLoop::main().runUntil(
                [&] { return recorder->ready + recorder->failures > 0; }, 3))
            clock->runFor(media::MediaPlayer::kOpenSeconds);
        foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->ready, 0);
        EXPECT_FALSE(recorder->lastFailure.empty());
        EXPECT_EQ(player->state(), media::PlaybackState::Failed);
        EXPECT_FALSE(player->seek(1));
        player->play();
        EXPECT_EQ(player->state(), media::PlaybackState::Failed);
    }
}

TEST_F(MediaPlayerTest, AMissingFileFails)
{
    auto player = open(file("gone.mp4"));
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(player->state(), media::PlaybackState::Failed);
}

TEST_F(MediaPlayerTest, APlayerDroppedWhileDecodingCallsNobody)
{
    ASSERT_EQ(testsupport::makeAviVideo(file("clip.avi"), 30), "");
    for (int i = 0; i < 5; ++i) {
        auto player = media::MediaPlayer::create(file("clip.avi"), recorder);
        player->play();
    }
    // Whatever the dropped players had posted finds no one.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_EQ(recorder->ready + recorder->frames + recorder->ends + recorder->failures, 0);
}

// A file from a sender may be a playlist or a manifest under a video's or a song's name. The
// demuxers that read them fetch what they name: from the sender's server, which would learn
// when the file was opened, or from files beside it. The player refuses them before anything
// is fetched, and nothing connects to the address named.
TEST_F(MediaPlayerTest, APlaylistOrManifestReachesNoOtherAddress)
{
    testsupport::QuietListener listener;
    ASSERT_TRUE(listener.ok());
    const std::string sender = listener.httpBase() + "/opened";
    ASSERT_EQ(testsupport::makeTransportStreamSound(file("segment.ts"), 1), "");
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> write;
    };
    const Case cases[] = {
        { "clip.mp4",
            [&](auto& p) {
                return testsupport::writeHlsPlaylist(p, sender + "/hls-segment.ts?reader=bob");
            } },
        { "song.mp3",
            [&](auto& p) {
                return testsupport::writeHlsPlaylist(p, sender + "/hls-segment.ts?reader=bob");
            } },
        { "beside.mp4", [](auto& p) { return testsupport::writeHlsPlaylist(p, "segment.ts"); } },
        { "talk.mp4",
            [&](auto& p) {
                return testsupport::writeDashManifest(p, sender + "/dash.mp4?reader=bob");
            } },
        { "smooth.mp4",
            [](auto& p) {
                return testsupport::writeSmoothStreamingManifest(
                    p, "QualityLevels({bitrate})/Fragments(audio={start time})");
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.write(file(c.name)), "");
        auto player = openToTheEnd(file(c.name));
        EXPECT_EQ(recorder->ready, 0);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_THAT(recorder->lastFailure, ::testing::StartsWith("refused: "));
        EXPECT_EQ(player->state(), media::PlaybackState::Failed);
        // Dropping the player stops and joins its threads: whatever they would have sent is
        // sent by now.
        player.reset();
        EXPECT_EQ(listener.connections(), 0);
    }
}

// A QuickTime reference movie names another movie to open instead: the sender's server, or a
// file beside it by address, by name, or as a descriptor of the helper's. Through the confined
// helper it fails as refused, and neither the address nor the file is reached.
TEST_F(MediaPlayerTest, AReferenceMovieReachesNeitherItsAddressNorAFileBesideIt)
{
    testsupport::QuietListener sender;
    ASSERT_TRUE(sender.ok());
    const std::filesystem::path beside = file("beside.mov");
    ASSERT_EQ(testsupport::makeMovWithSound(beside, 10), "");
    struct Case {
        const char* name;
        std::string reference;
    };
    const Case cases[] = {
        { "the sender's server", sender.httpBase() + "/opened.mov?reader=bob" },
        { "a file beside it", "file://" + beside.string() },
        { "a file beside it by name", "beside.mov" },
        { "the helper's socket", "orbalt-fd://3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testsupport::writeReferenceMovie(file("clip.mov"), c.reference), "");
        testsupport::FileWatch watch(beside);
        ASSERT_TRUE(watch.ok());
        auto player = openToTheEnd(file("clip.mov"));
        EXPECT_EQ(recorder->ready, 0);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_THAT(recorder->lastFailure, ::testing::StartsWith("refused: "));
        EXPECT_EQ(recorder->frames, 0);
        // Dropping the player ends its helper: whatever it would have reached is reached by now.
        player.reset();
        EXPECT_EQ(sender.connections(), 0);
        EXPECT_EQ(watch.touches(), 0);
    }
}

// The file is handed to the helper open, whatever characters its name holds: an ordinary mp4 or
// mp3 plays to its end as before.
TEST_F(MediaPlayerTest, OrdinaryFilesPlayUnderAnyName)
{
    ASSERT_EQ(testsupport::makeMp4Video(file("made.mp4"), 10), "");
    ASSERT_EQ(testsupport::makeMp3Sound(file("made.mp3"), 0.5), "");
    struct Case {
        const char* made;
        const char* name;
        bool video;
    };
    const Case cases[] = {
        { "made.mp4", "会议 录像 (1).mp4", true },
        { "made.mp4", "100% #2?;&=.mp4", true },
        { "made.mp3", "歌 'a\"b'.mp3", false },
        { "made.mp3", "song%20.mp3", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(file(c.made), file(c.name));
        auto player = openToTheEnd(file(c.name));
        ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
        EXPECT_EQ(player->hasVideo(), c.video);
        EXPECT_EQ(player->hasAudio(), !c.video);
        player->play();
        ASSERT_TRUE(waitFor([&] { return recorder->ends + recorder->failures > 0; }));
        foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(recorder->ends, 1);
        EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    }
}

// The bound holds whoever states the size: the container (a MOV whose track says it), or only
// the decoder, when the container says less than the truth. A picture at the bound plays.
TEST_F(MediaPlayerTest, PicturesLargerThanTheBoundAreRefused)
{
    constexpr int kBound = media::MediaPlayer::kMaxPictureSide;
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> write;
        bool plays;
    };
    const Case cases[] = {
        { "wide.mov", [](auto& p) { return testsupport::makeMovStatingItsSize(p, kBound, 16); },
            true },
        { "tall.mov", [](auto& p) { return testsupport::makeMovStatingItsSize(p, 16, kBound); },
            true },
        { "wider.mov",
            [](auto& p) { return testsupport::makeMovStatingItsSize(p, kBound + 1, 16); }, false },
        { "taller.mov",
            [](auto& p) { return testsupport::makeMovStatingItsSize(p, 16, kBound + 1); }, false },
        { "hidden.mov",
            [](auto& p) { return testsupport::makeMovHidingItsSize(p, kBound + 8, 16); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.write(file(c.name)), "");
        auto player = openToTheEnd(file(c.name));
        if (c.plays) {
            ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
            ASSERT_TRUE(player->latestFrame());
            EXPECT_EQ(
                std::max(player->latestFrame()->pixelWidth(), player->latestFrame()->pixelHeight()),
                kBound);
            continue;
        }
        EXPECT_EQ(recorder->ready, 0);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_THAT(recorder->lastFailure, ::testing::StartsWith("refused: "));
        EXPECT_EQ(recorder->frames, 0);
        EXPECT_FALSE(player->latestFrame());
    }
}

long statusKiB(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

std::filesystem::path fixture(const char* name)
{
    return std::filesystem::path(ORBALT_SOURCE_DIR) / "tests/fixtures/platform/media" / name;
}

bool processExists(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

// Files that end or swamp a library's decoder, under the names a sender would give them
// (tests/fixtures/platform/media/README.md): each ends in the helper, the player fails once and
// says so, the helper is gone, and this process neither died nor grew. The chiptune is not
// even decoded: its emulator is not one of the player's elements, so its helper lives to report
// the missing plug-in.
TEST_F(MediaPlayerTest, FilesThatCrashOrSwampADecoderEndInTheHelper)
{
    struct Case {
        const char* fixture;
        std::vector<const char*> names;
        bool helperDies;
        bool endsByItself;  // else the open time-out ends it
    };
    const Case cases[] = {
        { "realmedia-stream-header-cut.rm",
            { "clip.mp4", "song.mp3", "talk.rm", "movie.rmvb", "clip.avi", "song.wma",
                "clip.mpeg" },
            true, true },
        { "ay-track-list-past-end.ay", { "clip.mp4", "song.mp3" }, false, true },
        { "realmedia-zero-packet-size.rm", { "clip.mp4", "talk.rm" }, false, false },
    };
    const long before = statusKiB("VmHWM:");
    for (const Case& c : cases)
        for (const char* name : c.names) {
            SCOPED_TRACE(std::string(c.fixture) + " as " + name);
            std::filesystem::copy_file(
                fixture(c.fixture), file(name), std::filesystem::copy_options::overwrite_existing);
            recorder = std::make_shared<Recorder>();
            auto player = media::MediaPlayer::create(file(name), recorder);
            const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
            ASSERT_GT(helper, 0);
            // The demuxer that reads zero bytes for ever never decodes: the open time-out ends it
            // (after a second of real time, for the memory it eats meanwhile).
            if (c.endsByItself)
                waitFor([&] { return recorder->failures > 0; });
            else
                foundation::RunLoop::main().runUntil([] { return false; }, 1);
            clock->runFor(media::MediaPlayer::kOpenSeconds);
            foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
            EXPECT_EQ(recorder->failures, 1);
            EXPECT_EQ(recorder->ready, 0);
            EXPECT_EQ(player->state(), media::PlaybackState::Failed);
            EXPECT_EQ(recorder->lastFailure.rfind("the player process ", 0) == 0, c.helperDies)
                << recorder->lastFailure;
            EXPECT_FALSE(processExists(helper));
        }
    EXPECT_LT(statusKiB("VmHWM:") - before, 64 * 1024);
    // The next file plays as ever.
    ASSERT_EQ(testsupport::makeMp3Sound(file("after.mp3"), 0.5), "");
    auto player = openToTheEnd(file("after.mp3"));
    EXPECT_EQ(recorder->ready, 1) << recorder->lastFailure;
}

// A file whose demuxer eats memory is ended at the helper's bound, not at the app's: here a bound
// of 192 MB, which the demuxer passes within seconds.
TEST_F(MediaPlayerTest, AHelperPastItsMemoryBoundIsKilled)
{
    media::internal::MediaPlayerTestApi::setHelperMemoryBound(192LL * 1024 * 1024);
    std::filesystem::copy_file(fixture("realmedia-zero-packet-size.rm"), file("talk.rm"));
    const long before = statusKiB("VmHWM:");
    auto player = media::MediaPlayer::create(file("talk.rm"), recorder);
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
    const bool failed = waitFor([&] { return recorder->failures > 0; });
    media::internal::MediaPlayerTestApi::setHelperMemoryBound(0);
    ASSERT_TRUE(failed);
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(recorder->lastFailure, "the player process passed its memory bound");
    EXPECT_FALSE(processExists(helper));
    EXPECT_LT(statusKiB("VmHWM:") - before, 32 * 1024);
}

// The frame memory the app maps for a helper counts against the helper's memory bound: a stand-in
// helper that keeps its 64 MB frame buffer without mapping it (its own resident memory shows none
// of it) is killed at a bound of 48 MB, as one that grew that much itself would be.
TEST_F(MediaPlayerTest, AFrameBufferTheHelperDoesNotMapCountsAgainstItsBound)
{
    testsupport::ScopedEnv standIn(
        media::internal::PlayerProcess::kHelperVariable, ORBALT_STAND_IN_HELPER);
    testsupport::ScopedEnv side("ORBALT_TEST_FRAME_SIDE", "4096");
    media::internal::MediaPlayerTestApi::setHelperMemoryBound(48LL * 1024 * 1024);
    std::ofstream(file("clip.mp4")) << "what the stand-in does not read";
    auto player = media::MediaPlayer::create(file("clip.mp4"), recorder);
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
    const bool failed = waitFor([&] { return recorder->failures > 0; });
    media::internal::MediaPlayerTestApi::setHelperMemoryBound(0);
    ASSERT_TRUE(failed);
    foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(recorder->lastFailure, "the player process passed its memory bound");
    EXPECT_FALSE(processExists(helper));
}

// Shared memory the helper fills and holds without mapping it (a memfd: in neither its resident
// memory nor the app's) counts against its bound too: a stand-in that holds 96 MB of it is killed
// at a bound of 48 MB (its end frees that memory: the app never held it).
TEST_F(MediaPlayerTest, SharedMemoryTheHelperHoldsUnmappedCountsAgainstItsBound)
{
    testsupport::ScopedEnv standIn(
        media::internal::PlayerProcess::kHelperVariable, ORBALT_STAND_IN_HELPER);
    testsupport::ScopedEnv side("ORBALT_TEST_FRAME_SIDE", "16");
    testsupport::ScopedEnv hoard("ORBALT_TEST_HOARD_MIB", "96");
    media::internal::MediaPlayerTestApi::setHelperMemoryBound(48LL * 1024 * 1024);
    std::ofstream(file("clip.mp4")) << "what the stand-in does not read";
    auto player = media::MediaPlayer::create(file("clip.mp4"), recorder);
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
    const bool failed = waitFor([&] { return recorder->failures > 0; });
    media::internal::MediaPlayerTestApi::setHelperMemoryBound(0);
    ASSERT_TRUE(failed);
    foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(recorder->lastFailure, "the player process passed its memory bound");
    EXPECT_FALSE(processExists(helper));
}

// What counts against the bound: the helper's resident memory, and of its frame buffer or the
// shared memory it holds what the helper's own mapping does not count already.
TEST(PlayerProcessTest, FrameMemoryIsChargedOnceToTheHelper)
{
    constexpr long long kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        long long resident;
        long long residentShared;
        std::size_t frame;
        long long charged;
        long long held = 0;
        long long chargedWithHeld = -1;  // -1: as `charged`
    };
    const Case cases[] = {
        { "the helper maps its buffer", 100 * kMiB, 70 * kMiB, 64 * kMiB, 100 * kMiB },
        { "the helper keeps its buffer unmapped", 10 * kMiB, 0, 64 * kMiB, 74 * kMiB },
        { "the helper maps less shared memory than the buffer", 20 * kMiB, 8 * kMiB, 64 * kMiB,
            76 * kMiB },
        { "no buffer yet", 30 * kMiB, 5 * kMiB, 0, 30 * kMiB },
        { "a stand-in of no process of its own", 0, 0, 64 * kMiB, 64 * kMiB },
        { "the helper holds more shared memory than it maps", 10 * kMiB, 0, 0, 10 * kMiB,
            500 * kMiB, 510 * kMiB },
        { "the shared memory held is the buffer it maps", 100 * kMiB, 70 * kMiB, 64 * kMiB,
            100 * kMiB, 64 * kMiB, 100 * kMiB },
        { "it holds the app's buffer and more", 20 * kMiB, 8 * kMiB, 64 * kMiB, 76 * kMiB,
            200 * kMiB, 212 * kMiB },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            media::internal::PlayerProcess::chargedBytes(c.resident, c.residentShared, c.frame),
            c.charged);
        EXPECT_EQ(media::internal::PlayerProcess::chargedBytes(
                      c.resident, c.residentShared, c.frame, c.held),
            c.chargedWithHeld < 0 ? c.charged : c.chargedWithHeld);
    }
}

// A helper killed while it plays (by the system's out-of-memory killer, say) fails the player
// once, like a damaged file; a helper that stops answering is killed once a command has waited
// kAnswerSeconds. Either way the next file plays.
TEST_F(MediaPlayerTest, AHelperKilledOrStuckMidPlayFailsThePlayer)
{
    ASSERT_EQ(testsupport::makeMovWithSound(file("long.mov"), 200), "");
    struct Case {
        const char* name;
        int signal;
        const char* reason;
    };
    for (const Case& c : { Case { "killed", SIGKILL, "the player process ended by signal 9" },
             Case { "stopped", SIGSTOP, "the player process stopped answering" } }) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        auto player = open(file("long.mov"));
        ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
        const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
        player->play();
        ASSERT_TRUE(waitFor([&] { return player->position() > 0.2; }));
        ASSERT_EQ(::kill(helper, c.signal), 0);
        if (c.signal == SIGSTOP) {
            // A command it cannot answer: a seek, which is sent whether it still plays or
            // reached the end meanwhile (it plays as fast as it decodes; pause at the end sends
            // nothing).
            ASSERT_TRUE(player->seek(0.1));
            // Real time for an answer that cannot come, then the virtual time-out.
            foundation::RunLoop::main().runUntil([] { return false; }, 0.3);
            clock->runFor(media::MediaPlayer::kAnswerSeconds - 0.5);
            EXPECT_EQ(recorder->failures, 0);
            clock->runFor(1);
        } else {
            ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; }));
        }
        foundation::RunLoop::main().runUntil([] { return false; }, 0.05);
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_THAT(recorder->lastFailure, ::testing::StartsWith(c.reason));
        EXPECT_EQ(player->state(), media::PlaybackState::Failed);
        EXPECT_FALSE(processExists(helper));
        EXPECT_FALSE(player->seek(1));
        EXPECT_EQ(recorder->offMainCalls, 0);
    }
    recorder = std::make_shared<Recorder>();
    auto next = openToTheEnd(file("long.mov"));
    EXPECT_EQ(recorder->ready, 1) << recorder->lastFailure;
}

}  // namespace

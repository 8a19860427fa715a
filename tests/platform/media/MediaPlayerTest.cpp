// The player against files made by GStreamer's own encoders: what it learns of a file, the
// first frame's colours, seeking, the end, and files no codec reads to the end. Waits pump the
// main run loop until the delegate's event arrived, then assert exact values.
#include "platform/media/MediaPlayer.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <thread>

namespace {

constexpr double kWaitSeconds = 30;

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
        EXPECT_EQ(recorder->offMainCalls, 0);
    }
}

TEST_F(MediaPlayerTest, FirstFrameShowsTheColourBars)
{
    ASSERT_EQ(testsupport::makeAviVideo(file("bars.avi"), 10, 320, 240), "");
    auto player = open(file("bars.avi"));
    ASSERT_EQ(recorder->ready, 1) << recorder->lastFailure;
    auto frame = player->latestFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 320);
    EXPECT_EQ(frame->pixelHeight(), 240);
    for (int bar = 0; bar < 7; ++bar) {
        SCOPED_TRACE(bar);
        const int x = static_cast<int>((bar + 0.5) * 320 / 7);
        const ui::Color c = frame->pixelColor(x, 60);
        const auto& want = testsupport::kSmpteBars[bar];
        EXPECT_NEAR(c.red * 255, want.r, 24);
        EXPECT_NEAR(c.green * 255, want.g, 24);
        EXPECT_NEAR(c.blue * 255, want.b, 24);
        EXPECT_DOUBLE_EQ(c.alpha, 1.0);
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

}  // namespace

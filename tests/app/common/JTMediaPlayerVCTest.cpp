// The player without a display: WAV and AMR play through the device's audio player (heard
// through a sink on the virtual clock); video and other sound play through the media player,
// whose frames land in the picture view; what no codec reads says "无法播放此文件" under its
// name, and so does a playlist under a video's or a song's name, which fetches nothing, and so
// do attachments that crash or swamp a decoder, and a player whose helper process is killed:
// the app goes on and the next file plays.
#include "app/common/JTMediaPlayerVC.h"

#include "app/Categories/NSUtilVoice.h"
#include "app/common/JTAttachmentOpener.h"
#include "platform/device/AudioPlayer.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/AudioEar.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/QuietListener.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// `seconds` of a square tone, 8 kHz mono 16-bit.
foundation::Data toneWav(double seconds)
{
    // The sample count sizes the whole file and is the number the tests expect the sink to hear:
    // 1.0 gives 8000 samples, 2.0 gives 16000. A fraction of a sample is dropped.
    const auto samples = static_cast<std::uint32_t>(8000 * seconds);
    foundation::Data out;
    // Writes the low `bytes` bytes of v, least significant first, as WAV needs: put(16000, 4)
    // appends 80 3E 00 00.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    };
    // Copies exactly four characters and no terminating zero, so each tag must be four long; hence
    // the space in "fmt ".
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own first eight bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36, then two bytes a sample. One second gives 16036.
    put(36 + samples * 2, 4);
    tag("WAVE");
    tag("fmt ");
    // The format chunk's body is 16 bytes: format 1 is plain PCM, and the second 1 is the channel
    // count.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(8000, 4);
    // Bytes a second must agree with the other fields: 8000 samples of one 2-byte channel make
    // 16000, and the block size after it is 2.
    put(16000, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(samples * 2, 4);
    // The sign flips every 9 samples, so a full wave takes 18 and the tone is about 444 Hz.
    // Samples 0 to 8 are -8000, which the casts turn into 0xE0C0 so that the shifts in put work on
    // an unsigned value.
    for (std::uint32_t i = 0; i < samples; ++i)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>((i / 9) % 2 ? 8000 : -8000)), 2);
    return out;
}

using Ear = testsupport::AudioEar;

// Presents the player from a root controller inside a window, with both sound paths replaced: the
// audio player feeds `ear`, the media player is silent. Two kinds of time are in play. The virtual
// `clock` moves when a test calls runFor, while decoding runs in real time and is awaited on the
// main run loop through waitFor.
class JTMediaPlayerVCTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        // The display variables go before the base set-up, so nothing started from here on can
        // find a screen. Those that were set are remembered; one that was absent is not, so
        // TearDown does not create it.
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
            if (const char* value = std::getenv(name)) {
                // The value is copied into a string first, because the pointer from getenv may not
                // outlive unsetenv.
                saved.emplace_back(name, value);
                unsetenv(name);
            }
        UiTest::SetUp();
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        // The sink is set for the whole process, not for one player, so it must be in place before
        // a test opens a file and be taken away in TearDown.
        device::AudioPlayer::setSink(ear);
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        window->setRootViewController(navigation);
        folder = home.path() / "Documents" / "attachments";
        ASSERT_TRUE(foundation::FileManager::defaultManager().createDirectory(folder).ok());
    }
    void TearDown() override
    {
        // These settings are static and would carry over into the next test. Clock syncing is
        // restored here because PauseSeekAndPlayToTheEnd turns it off, and TearDown runs even when
        // an ASSERT ends that test early.
        device::AudioPlayer::setSink({});
        media::MediaPlayer::setSyncToClock(true);
        navigation.reset();
        window.reset();
        UiTest::TearDown();
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
    }
    // Stores the bytes and presents the player, but does not wait for loading to end: a caller
    // whose file goes to the media player must wait for the state itself. The checks are EXPECT
    // because gtest's ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<JTMediaPlayerVC> open(const std::string& name, const foundation::Data& bytes)
    {
        auto path = folder / name;
        EXPECT_TRUE(foundation::FileManager::defaultManager().writeAtomically(path, bytes).ok());
        auto player = std::make_shared<JTMediaPlayerVC>(path.string(), name);
        root->presentViewController(player, false);
        clock->runFor(0.01);
        return player;
    }
    // Like open, for files a generator writes straight to the path. `make` returns an error text,
    // empty on success, so a failed generator shows its reason in the test output. On return the
    // player has left Loading, or the wait has been reported as a failure; the state may still be
    // Failed, so callers check it.
    std::shared_ptr<JTMediaPlayerVC> openMade(const std::string& name,
        const std::function<std::string(const std::filesystem::path&)>& make)
    {
        auto path = folder / name;
        EXPECT_EQ(make(path), "");
        auto player = std::make_shared<JTMediaPlayerVC>(path.string(), name);
        root->presentViewController(player, false);
        clock->runFor(0.01);
        EXPECT_TRUE(waitFor([&] { return player->state() != JTMediaPlayerVC::State::Loading; }));
        return player;
    }
    // Turns the main loop until `done` holds, for up to 30 seconds of real time. The result must
    // be checked, since a time-out gives false and does not fail the test by itself.
    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, 30);
    }

    std::vector<std::pair<std::string, std::string>> saved;
    testsupport::TempHome home;
    std::filesystem::path folder;
    // Shared with the audio player, which fills it while the test reads its counts. gtest builds a
    // new fixture for each test, so `heard` starts from zero each time.
    std::shared_ptr<Ear> ear = std::make_shared<Ear>();
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(JTMediaPlayerVCTest, AWavPlaysToItsEnd)
{
    auto player = open("voice.wav", toneWav(1.0));
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    // Exactly one of the two players exists for a file; this pair of checks shows which path was
    // chosen.
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_FALSE(player->mediaPlayer());
    EXPECT_TRUE(player->messageLabel()->isHidden());
    EXPECT_EQ(player->fileNameLabel()->text(), "voice.wav");
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "暂停");
    // One and a half virtual seconds outlast the one-second tone, so the count of 8000 means all
    // of it was heard and nothing was repeated.
    clock->runFor(1.5);
    EXPECT_EQ(ear->heard, 8000u);
    EXPECT_EQ(ear->rate, 8000);
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "播放");
}

TEST_F(JTMediaPlayerVCTest, PauseHoldsTheSound)
{
    auto player = open("voice.wav", toneWav(2.0));
    clock->runFor(0.5);
    // The same button pauses and resumes; its title names what the next tap will do.
    player->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(player->audioPlayer()->isPlaying());
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "播放");
    // The count is taken after the pause, then five virtual seconds must add nothing to it.
    const std::size_t heard = ear->heard;
    clock->runFor(5);
    EXPECT_EQ(ear->heard, heard);
    player->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    clock->runFor(5);
    // Two seconds at 8000 a second: the exact total shows that resuming went on from the pause,
    // neither skipping samples nor starting over.
    EXPECT_EQ(ear->heard, 16000u);
}

TEST_F(JTMediaPlayerVCTest, AnAmrRecordingPlaysFromItsWavCopy)
{
    // The recording is made from the tone by the app's own converter, so the test needs no stored
    // AMR file. An empty result stops the test before it is dereferenced.
    auto amr = NSUtil::convertWav2Amr(toneWav(1.0));
    ASSERT_TRUE(amr);
    auto player = open("memo.amr", *amr);
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    // The path played must not be the attachment's own: the sound comes from a WAV decoded beside
    // it.
    EXPECT_NE(player->playedPath(), (folder / "memo.amr").string());
    EXPECT_EQ(std::filesystem::path(player->playedPath()).extension(), ".wav");
    clock->runFor(1.5);
    // AMR codes 8 kHz speech in frames of 160 samples, so one second is 50 whole frames and the
    // sample count survives the trip there and back.
    EXPECT_EQ(ear->heard, 8000u);
}

TEST_F(JTMediaPlayerVCTest, WhatCannotPlaySaysSo)
{
    struct Case {
        const char* name;
        foundation::Data bytes;
    };
    // The generated sources are called made.* so that no case below writes over them when open
    // stores its bytes under the case's name.
    auto made = folder / "made.mov";
    ASSERT_EQ(testsupport::makeMovWithSound(made, 20), "");
    auto whole = foundation::FileManager::defaultManager().contents(made);
    ASSERT_TRUE(whole.ok());
    // The first two thirds of a good file: 3000 bytes would leave 2000. Multiplying before
    // dividing keeps the integer rounding small.
    const foundation::Data cut(whole.value().begin(),
        whole.value().begin() + static_cast<std::ptrdiff_t>(whole.value().size() * 2 / 3));
    // A video whose pictures no decoder of the player's reads, beside a sound it does read.
    auto unread = folder / "made.avi";
    ASSERT_EQ(testsupport::makeVp8Avi(unread, 20), "");
    auto unreadBytes = foundation::FileManager::defaultManager().contents(unread);
    ASSERT_TRUE(unreadBytes.ok());
    for (const Case& c : { Case { "clip.mp4", { 0, 0, 0, 0x18, 'f', 't', 'y', 'p' } },
             Case { "cut.mov", cut }, Case { "video.avi", unreadBytes.value() },
             Case { "song.wma", { 'n', 'o', 't', ' ', 'w', 'm', 'a' } },
             Case { "noise.wav", { 'n', 'o', 't', ' ', 'w', 'a', 'v' } },
             Case { "memo.amr", { 'n', 'o', 't', ' ', 'a', 'm', 'r' } } }) {
        SCOPED_TRACE(c.name);
        // open returns while the file may still be loading. The wait below gives the decoder three
        // real seconds to report failure; after that, moving the virtual clock by kLoadSeconds
        // sets off the load time-out without really waiting for it.
        auto player = open(c.name, c.bytes);
        // Most cut files are reported by the demuxer; the open time-out reports the rest.
        if (!foundation::RunLoop::main().runUntil(
                [&] { return player->state() != JTMediaPlayerVC::State::Loading; }, 3))
            clock->runFor(JTMediaPlayerVC::kLoadSeconds);
        EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Failed);
        EXPECT_TRUE(player->pictureView()->isHidden());
        EXPECT_TRUE(player->playButton()->isHidden());
        EXPECT_FALSE(player->messageLabel()->isHidden());
        EXPECT_EQ(player->messageLabel()->text(), "无法播放此文件");
        EXPECT_EQ(player->fileNameLabel()->text(), c.name);
        EXPECT_FALSE(player->fileNameLabel()->isHidden());
        // The ear is shared by all the cases, so zero here also covers the files before this one.
        EXPECT_EQ(ear->heard, 0u);
        // The screen is closed as a user would close it, and the clock then runs a second so that
        // the dismissal is over before root presents the next player.
        player->closeButton()->sendActions(ui::ControlEvent::TouchUpInside);
        clock->runFor(1);
        EXPECT_FALSE(root->presentedViewController());
    }
}

// An attachment named as a video or a song that is an HLS playlist naming the sender's server:
// the screen says it cannot play, and nothing reaches the server (which would learn when the
// file was opened).
TEST_F(JTMediaPlayerVCTest, APlaylistUnderAMediaNameSaysSoAndFetchesNothing)
{
    // The listener must be up before the playlists are written, since its own address goes into
    // them. It counts connections, so even one that sent no request would show.
    testsupport::QuietListener sender;
    ASSERT_TRUE(sender.ok());
    for (const char* name : { "会议录像.mp4", "song.mp3" }) {
        SCOPED_TRACE(name);
        auto path = folder / name;
        ASSERT_EQ(testsupport::writeHlsPlaylist(
                      path, sender.httpBase() + "/opened/hls-segment.ts?reader=bob"),
            "");
        // Presented by hand, not with openMade, because a player still in Loading after five
        // seconds is acceptable here and is ended by the virtual time-out.
        auto player = std::make_shared<JTMediaPlayerVC>(path.string(), name);
        root->presentViewController(player, false);
        clock->runFor(0.01);
        if (!foundation::RunLoop::main().runUntil(
                [&] { return player->state() != JTMediaPlayerVC::State::Loading; }, 5))
            clock->runFor(JTMediaPlayerVC::kLoadSeconds);
        EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Failed);
        EXPECT_FALSE(player->messageLabel()->isHidden());
        EXPECT_EQ(player->messageLabel()->text(), "无法播放此文件");
        EXPECT_FALSE(player->fileNameLabel()->isHidden());
        EXPECT_EQ(player->fileNameLabel()->text(), name);
        EXPECT_TRUE(player->playButton()->isHidden());
        player->closeButton()->sendActions(ui::ControlEvent::TouchUpInside);
        clock->runFor(1);
        EXPECT_FALSE(root->presentedViewController());
        // The screen's player goes with it, and its threads are joined.
        player.reset();
        // Checked after the player is destroyed, when no thread of it can still connect. The count
        // is never reset, so it covers both names.
        EXPECT_EQ(sender.connections(), 0);
    }
}

// MPEG-4 in AVI, and HEVC as phones record it in MP4 and in QuickTime.
TEST_F(JTMediaPlayerVCTest, AVideoDrawsItsFramesIntoThePictureView)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> make;
    };
    // The makers return an error text, like the one openMade takes. The different endings and the
    // mixed case of .MOV are part of what is tested.
    const Case cases[] = {
        { "bars.avi", [](auto& p) { return testsupport::makeAviVideo(p, 30, 320, 240); } },
        { "手机录像.mp4", [](auto& p) { return testsupport::makeHevcVideo(p, 30, "mp4"); } },
        { "IMG_0001.MOV", [](auto& p) { return testsupport::makeHevcVideo(p, 30, "mov"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = openMade(c.name, c.make);
        ASSERT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
        ASSERT_TRUE(player->mediaPlayer());
        EXPECT_FALSE(player->audioPlayer());
        EXPECT_TRUE(player->mediaPlayer()->hasVideo());
        EXPECT_FALSE(player->pictureView()->isHidden());
        EXPECT_TRUE(player->fileNameLabel()->isHidden());
        EXPECT_TRUE(player->messageLabel()->isHidden());
        EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "暂停");
        // Thirty frames last three seconds, so the generated videos run at ten frames a second.
        EXPECT_EQ(player->timeLabel()->text(), "00:00 / 00:03");
        // Playing can be reached before the first frame arrives, so the picture is awaited before
        // the view is rendered.
        ASSERT_TRUE(waitFor([&] { return player->pictureView()->image() != nullptr; }));

        // The 4:3 picture fills the view's width and sits in its middle: sample each colour bar.
        auto shot = ui::Renderer::renderImage(*player->pictureView(), 1.0);
        ASSERT_TRUE(shot);
        // The picture is 320 by 240 scaled to the view's width, and what height is left is split
        // evenly above and below. A view of 320 by 480 would give a scale of 1 and a top of 120.
        const ui::Size size = player->pictureView()->bounds().size;
        const double scale = size.width / 320;
        const double top = (size.height - 240 * scale) / 2;
        // Halfway up the empty strip above the picture, which must be black.
        EXPECT_EQ(shot->pixelColor(static_cast<int>(size.width / 2), static_cast<int>(top / 2)),
            ui::Color::black());
        for (int bar = 0; bar < 7; ++bar) {
            SCOPED_TRACE(bar);
            // Samples the middle of each of the seven equal bars: bar 3 gives 3.5/7, the centre of
            // the view. Row 60 of 240 lies well inside the upper two thirds, where the SMPTE
            // pattern has its seven bars.
            const ui::Color colour = shot->pixelColor(
                static_cast<int>((bar + 0.5) * size.width / 7), static_cast<int>(top + 60 * scale));
            const auto& want = testsupport::kSmpteBars[bar];
            // Colour parts run from 0 to 1 and are scaled to 255 for the comparison. The margin of
            // 24 leaves room for lossy coding and colour conversion.
            EXPECT_NEAR(colour.red * 255, want.r, 24);
            EXPECT_NEAR(colour.green * 255, want.g, 24);
            EXPECT_NEAR(colour.blue * 255, want.b, 24);
        }
        player->closeButton()->sendActions(ui::ControlEvent::TouchUpInside);
        clock->runFor(1);
        EXPECT_FALSE(root->presentedViewController());
    }
}

TEST_F(JTMediaPlayerVCTest, PauseSeekAndPlayToTheEnd)
{
    auto player
        = openMade("talk.mov", [](auto& p) { return testsupport::makeMovWithSound(p, 40); });
    ASSERT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    ASSERT_TRUE(player->mediaPlayer());
    EXPECT_TRUE(player->mediaPlayer()->hasAudio());

    player->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    // The screen's state and the media player's are separate and must change together.
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Paused);
    EXPECT_EQ(player->mediaPlayer()->state(), media::PlaybackState::Paused);
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "播放");

    // A tap at three quarters of the bar seeks to three quarters of the (about) four seconds.
    const double duration = player->mediaPlayer()->duration();
    EXPECT_NEAR(duration, 4.0, 0.1);
    auto strip = player->seekBar()->superview();
    ASSERT_TRUE(strip);
    // Touches are given in window coordinates, so the point is worked out in the strip around the
    // bar and then converted.
    ui::Point at = strip->convertPointTo(
        { strip->bounds().size.width * 0.75, strip->bounds().size.height / 2 }, window.get());
    window->touchDown(1, at);
    window->touchUp(1, at);
    clock->runFor(0.01);
    // The seek finishes some time after the tap, so the position is polled. With a duration of 4.0
    // the target is 3.0, met to within a millisecond.
    ASSERT_TRUE(waitFor([&] {
        return std::abs(player->mediaPlayer()->position() - 0.75 * duration) < 0.001;
    })) << player->mediaPlayer()->position();
    EXPECT_EQ(player->timeLabel()->text(), "00:03 / 00:04");
    EXPECT_DOUBLE_EQ(player->seekBar()->progress(), 0.75);
    // Seeking must not start a paused player.
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Paused);

    // Played as fast as it decodes from there to the end.
    media::MediaPlayer::setSyncToClock(false);
    player->playButton()->sendActions(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    // Waits for any state but Playing, so a failure is reported by the next check at once and not
    // after the full 30 seconds.
    ASSERT_TRUE(waitFor([&] { return player->state() != JTMediaPlayerVC::State::Playing; }));
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Ended);
    EXPECT_EQ(player->playButton()->titleForState(ui::ControlState::Normal), "播放");
    EXPECT_EQ(player->timeLabel()->text(), "00:04 / 00:04");
    EXPECT_DOUBLE_EQ(player->seekBar()->progress(), 1.0);
}

TEST_F(JTMediaPlayerVCTest, ASoundShowsItsNameAndTime)
{
    auto player = openMade("song.mp4", [](auto& p) { return testsupport::makeMp4Sound(p, 2.5); });
    ASSERT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    EXPECT_TRUE(player->pictureView()->isHidden());
    EXPECT_FALSE(player->fileNameLabel()->isHidden());
    EXPECT_EQ(player->fileNameLabel()->text(), "song.mp4");
    // The length is 2.5 seconds and the text drops the fraction, so it reads 00:02.
    EXPECT_EQ(player->timeLabel()->text(), "00:00 / 00:02");
    // The time shows anew on the clock while it plays.
    const auto started = std::chrono::steady_clock::now();
    // Playback began inside openMade, before `started` was taken, so slightly less than a second
    // may remain; the 900 ms below allows for that.
    ASSERT_TRUE(waitFor([&] { return player->mediaPlayer()->position() >= 1.0; }));
    // Silent sound keeps time too: a second of it takes a second.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    // The label is refreshed by a tick on the virtual clock, which the real-time wait above does
    // not move, so one tick is run by hand.
    clock->runFor(JTMediaPlayerVC::kTickSeconds);
    // It plays on in real time: one second or, on a slow turn, two.
    const std::string shown = player->timeLabel()->text();
    EXPECT_TRUE(shown == "00:01 / 00:02" || shown == "00:02 / 00:02") << shown;
}

TEST_F(JTMediaPlayerVCTest, ClosingWhileItDecodesLeavesNothingBehind)
{
    auto path = folder / "clip.avi";
    ASSERT_EQ(testsupport::makeAviVideo(path, 30), "");
    // Watches the player without keeping it alive. The inner scope drops the test's own reference,
    // so whatever still holds the player afterwards is a leftover of closing.
    std::weak_ptr<JTMediaPlayerVC> gone;
    {
        auto player = std::make_shared<JTMediaPlayerVC>(path.string(), "clip.avi");
        gone = player;
        root->presentViewController(player, false);
        clock->runFor(0.01);
        // Closed after 0.01 of virtual time and with no wait for loading, so that work can still
        // be under way.
        player->closeButton()->sendActions(ui::ControlEvent::TouchUpInside);
        clock->runFor(1);
    }
    EXPECT_FALSE(root->presentedViewController());
    // The condition never holds, so this just turns the loop for 0.2 seconds and lets work already
    // queued finish and drop its references.
    foundation::RunLoop::main().runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(gone.expired());
}

// The peak resident memory of this process in KiB, or -1 if the line is not found. The label
// "VmHWM:" is six characters long; stol skips the blanks after it and stops before "kB". The peak
// never falls, so a difference of two readings shows growth even if the memory was freed since.
long peakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Attachments that end or swamp a library's decoder (tests/fixtures/platform/media), opened as
// the mail viewer and the cloud disk open a stored file: each presents the player, which says it
// cannot play under the file's name; the app neither dies nor grows, "关闭" closes the screen, and
// the next attachment plays.
TEST_F(JTMediaPlayerVCTest, HostileAttachmentsSayTheyCannotPlayAndTheNextPlays)
{
    struct Case {
        const char* fixture;
        const char* name;
        bool endsByItself;  // else the load time-out ends it
    };
    const long before = peakKiB();
    for (const Case& c : { Case { "realmedia-stream-header-cut.rm", "会议录像.mp4", true },
             Case { "realmedia-stream-header-cut.rm", "talk.rm", true },
             Case { "realmedia-stream-header-cut.rm", "song.wma", true },
             Case { "ay-track-list-past-end.ay", "song.mp3", true },
             Case { "realmedia-zero-packet-size.rm", "clip.mp4", false } }) {
        SCOPED_TRACE(std::string(c.fixture) + " as " + c.name);
        // One fixture is opened under several names, since the name's ending is part of what
        // selects the viewer and the demuxer must cope whatever the file is called.
        const auto path = folder / c.name;
        std::filesystem::copy_file(
            std::filesystem::path(ORBALT_SOURCE_DIR) / "tests/fixtures/platform/media" / c.fixture,
            path, std::filesystem::copy_options::overwrite_existing);
        bool opened = false;
        EXPECT_EQ(
            attachmentopen::openStoredFile(*root, path.string(), c.name, folder, nullptr, &opened),
            attachmentopen::Viewer::MediaPlayer);
        EXPECT_TRUE(opened);
        clock->runFor(0.01);
        // The opener makes the player itself, so the test fetches it from root; the cast gives
        // null if some other screen was presented.
        auto player = std::dynamic_pointer_cast<JTMediaPlayerVC>(root->presentedViewController());
        ASSERT_TRUE(player);
        // The demuxer that reads zero bytes for ever never decodes: the load time-out ends it
        // (after a second of real time, for the memory it eats meanwhile).
        if (c.endsByItself)
            waitFor([&] { return player->state() != JTMediaPlayerVC::State::Loading; });
        else
            foundation::RunLoop::main().runUntil([] { return false; }, 1);
        // For the file that never ends by itself this sets off the load time-out. For the others
        // it shows that a time-out falling due later does not change the failed screen.
        clock->runFor(JTMediaPlayerVC::kLoadSeconds);
        EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Failed);
        EXPECT_FALSE(player->messageLabel()->isHidden());
        EXPECT_EQ(player->messageLabel()->text(), "无法播放此文件");
        EXPECT_FALSE(player->fileNameLabel()->isHidden());
        EXPECT_EQ(player->fileNameLabel()->text(), c.name);
        EXPECT_TRUE(player->playButton()->isHidden());
        EXPECT_TRUE(player->pictureView()->isHidden());
        player->closeButton()->sendActions(ui::ControlEvent::TouchUpInside);
        clock->runFor(1);
        EXPECT_FALSE(root->presentedViewController());
    }
    // At most 64 MiB of growth over all the cases together. The figures come from /proc/self, so
    // memory used by a helper process is not in them.
    EXPECT_LT(peakKiB() - before, 64 * 1024);

    auto next
        = openMade("next.avi", [](auto& p) { return testsupport::makeAviVideo(p, 30, 320, 240); });
    EXPECT_EQ(next->state(), JTMediaPlayerVC::State::Playing);
    EXPECT_TRUE(waitFor([&] { return next->pictureView()->image() != nullptr; }));
}

// The helper process killed while a video plays: the screen says it cannot play, its close
// button still works, and the same file opened again plays.
TEST_F(JTMediaPlayerVCTest, AHelperKilledMidPlaySaysItCannotPlay)
{
    // At ten frames a second, 200 frames last about 20 seconds, so the video is still running when
    // the helper is killed.
    auto player
        = openMade("long.mov", [](auto& p) { return testsupport::makeMovWithSound(p, 200); });
    ASSERT_EQ(player->state(), JTMediaPlayerVC::State::Playing);
    ASSERT_TRUE(player->mediaPlayer());
    ASSERT_TRUE(waitFor([&] { return player->pictureView()->image() != nullptr; }));
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player->mediaPlayer());
    // This must hold before the kill: a pid of 0 would signal the test's own process group, and -1
    // every process it may signal.
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return player->state() != JTMediaPlayerVC::State::Playing; }));
    // Failed and not Ended: losing the helper must not pass for the end of the video.
    EXPECT_EQ(player->state(), JTMediaPlayerVC::State::Failed);
    EXPECT_EQ(player->messageLabel()->text(), "无法播放此文件");
    EXPECT_FALSE(player->messageLabel()->isHidden());
    EXPECT_TRUE(player->pictureView()->isHidden());
    EXPECT_TRUE(player->playButton()->isHidden());
    saveArtifact(*window, "media-player-helper-killed", "common");
    player->closeButton()->sendActions(ui::ControlEvent::TouchUpInside);
    clock->runFor(1);
    EXPECT_FALSE(root->presentedViewController());

    // The file is still there from openMade, so only the player is new; it has to work although
    // the earlier one lost its helper.
    auto again = std::make_shared<JTMediaPlayerVC>((folder / "long.mov").string(), "long.mov");
    root->presentViewController(again, false);
    clock->runFor(0.01);
    ASSERT_TRUE(waitFor([&] { return again->state() != JTMediaPlayerVC::State::Loading; }));
    EXPECT_EQ(again->state(), JTMediaPlayerVC::State::Playing);
    EXPECT_TRUE(waitFor([&] { return again->pictureView()->image() != nullptr; }));
}

TEST_F(JTMediaPlayerVCTest, TimeText)
{
    struct Case {
        double position, duration;
        const char* text;
    };
    // Seconds are cut, not rounded (2.99 reads 00:02); minutes run past 59 with no hours (3600
    // reads 60:00); a negative position counts as zero.
    for (const Case& c : { Case { 0, 0, "00:00 / 00:00" }, Case { 2.99, 3.0, "00:02 / 00:03" },
             Case { 61.5, 3600, "01:01 / 60:00" }, Case { -1, 5, "00:00 / 00:05" } })
        EXPECT_EQ(JTMediaPlayerVC::timeText(c.position, c.duration), c.text);
}

}  // namespace

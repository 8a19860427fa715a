// The player against a helper that lies: a stand-in on the other end of the socket pair (a test
// thread of its own writing scripted packets) instead of orbalt-media-helper. What an honest
// helper says reaches the delegate as it was said; anything the wire refuses (a frame past the
// bound, a buffer that could fault under the reader, a descriptor out of place, a time that is
// no number, a packet too long, sound that is not whole frames, more sound than its credit, a
// flood) fails the player once, shows no frame and closes the socket, and a position or sound
// sent before the helper carried out the latest seek is not shown or played. The sound the app
// plays is told back as heard, and an end waits until the sound before it was heard. Each
// descriptor the helper hands over is closed once, whatever becomes of it.
#include "platform/media/MediaPlayer.h"

#include "platform/device/AudioOutput.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "platform/media/internal/PlayerWire.h"
#include "platform/media/internal/SharedFrames.h"
#include "tests/support/Sanitized.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SoundServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using media::internal::wire::Command;
using media::internal::wire::CommandKind;
using media::internal::wire::Event;
using media::internal::wire::EventKind;

class Recorder : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidBecomeReady(media::MediaPlayer&) override { ++ready; }
    void mediaPlayerDidShowFrame(media::MediaPlayer&) override { ++frames; }
    void mediaPlayerDidReachEnd(media::MediaPlayer&) override { ++ends; }
    void mediaPlayerDidStartSound(media::MediaPlayer&) override { ++soundStarts; }
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string& reason) override
    {
        ++failures;
        lastFailure = reason;
    }
    int ready = 0;
    int frames = 0;
    int ends = 0;
    int soundStarts = 0;
    int failures = 0;
    std::string lastFailure;
};

Event event(EventKind kind, double seconds = 0, std::uint32_t answered = 0);

// The helper's end of the socket pair.
class StandIn {
public:
    explicit StandIn(int fd)
        : fd_(fd)
    {
    }
    ~StandIn() { ::close(fd_); }

    // False once the player closed its end.
    bool sendRaw(const std::vector<std::uint8_t>& bytes, const std::vector<int>& fds = {})
    {
        return media::internal::wire::sendPacket(fd_, bytes, fds);
    }
    bool send(const Event& event, const std::vector<int>& fds = {})
    {
        return sendRaw(media::internal::wire::encode(event), fds);
    }

    // The next command within `seconds` of real time; FrameTaken included.
    std::optional<Command> command(double seconds = 5)
    {
        pollfd ready { fd_, POLLIN, 0 };
        if (::poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0)
            return std::nullopt;
        std::uint8_t packet[64];
        const ssize_t size = ::recv(fd_, packet, sizeof packet, 0);
        if (size <= 0)
            return std::nullopt;
        return media::internal::wire::decodeCommand({ packet, static_cast<std::size_t>(size) });
    }
    // The next command that is not a SoundHeard (which a playing player sends every few ms).
    std::optional<Command> commandBesidesSound(double seconds = 5)
    {
        for (;;) {
            auto next = command(seconds);
            if (!next || next->kind != CommandKind::SoundHeard)
                return next;
        }
    }
    // Sound of `frames` frames (in packets of at most kMaxSoundFrames), each sample `value`,
    // sent after `answered` commands.
    bool sendSound(std::size_t frames, std::uint32_t answered, std::int16_t value = 1000)
    {
        for (std::size_t sent = 0; sent < frames;) {
            const std::size_t now = std::min(frames - sent, media::internal::wire::kMaxSoundFrames);
            Event sound = event(EventKind::Sound, 0, answered);
            sound.samples.assign(now * media::internal::wire::kSoundChannels, value);
            if (!send(sound))
                return false;
            sent += now;
        }
        return true;
    }

    // Whether the player closed its end (within a second).
    bool closedByPlayer()
    {
        for (int i = 0; i < 100; ++i) {
            pollfd ready { fd_, POLLIN, 0 };
            if (::poll(&ready, 1, 10) > 0) {
                std::uint8_t packet[64];
                const ssize_t size = ::recv(fd_, packet, sizeof packet, MSG_DONTWAIT);
                if (size == 0 || (size < 0 && errno != EAGAIN))
                    return true;
            }
        }
        return false;
    }

private:
    int fd_;
};

Event event(EventKind kind, double seconds, std::uint32_t answered)
{
    Event e;
    e.kind = kind;
    e.seconds = seconds;
    e.answered = answered;
    return e;
}

Event frameBuffer(int width, int height, int stride)
{
    Event e = event(EventKind::FrameBuffer);
    e.width = width;
    e.height = height;
    e.stride = stride;
    return e;
}

// The seals our helper puts on its buffers: none may be added after them, and it may still
// write.
constexpr int kHelperSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

// A memfd of `bytes` filled with `pixel` (BGRA as it lies), sealed with `seals`.
int memfdOf(std::size_t bytes, std::uint32_t pixel, int seals = kHelperSeals)
{
    const int fd = ::memfd_create("stand-in-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        return -1;
    std::vector<std::uint32_t> pixels(bytes / 4, pixel);
    if (::pwrite(fd, pixels.data(), pixels.size() * 4, 0)
        != static_cast<ssize_t>(pixels.size() * 4))
        return -1;
    if (seals != 0 && ::fcntl(fd, F_ADD_SEALS, seals) != 0)
        return -1;
    return fd;
}

// A sealed memfd of `bytes` that holds no page yet (a helper need not write one to hand it over).
int emptyMemfdOf(std::size_t bytes)
{
    const int fd = ::memfd_create("stand-in-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(bytes)) != 0
        || ::fcntl(fd, F_ADD_SEALS, kHelperSeals) != 0)
        return -1;
    return fd;
}

// The bytes of memory the files behind `fds` hold, whoever made them live.
long long bytesHeldBy(const std::vector<int>& fds)
{
    long long bytes = 0;
    for (const int fd : fds) {
        struct stat about { };
        if (::fstat(fd, &about) == 0)
            bytes += static_cast<long long>(about.st_blocks) * 512;
    }
    return bytes;
}

// The shared memory this process maps and holds (the app's frame buffers among it), in bytes.
long long residentSharedMemory()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    long long kilobytes = 0;
    while (status >> field)
        if (field == "RssShmem:" && status >> kilobytes)
            return kilobytes * 1024;
    return -1;
}

class MediaPlayerHelperWireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundation::Clock::setShared(clock);
        media::internal::MediaPlayerTestApi::setLauncher(
            [this](const std::filesystem::path&, media::internal::PlayerProcess::Handler handler,
                int maxSide,
                std::string& problem) -> std::unique_ptr<media::internal::PlayerProcess> {
                int pair[2];
                if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
                    problem = "no socket pair";
                    return nullptr;
                }
                standIn = std::make_unique<StandIn>(pair[1]);
                appEnd = pair[0];
                return media::internal::PlayerProcess::attach(
                    pair[0], maxSide, std::move(handler), soundMode);
            });
    }
    void TearDown() override
    {
        media::internal::MediaPlayerTestApi::setLauncher(nullptr);
        foundation::Clock::setShared(nullptr);
    }

    std::shared_ptr<media::MediaPlayer> create()
    {
        auto player = media::MediaPlayer::create("/nonexistent/clip.mp4", recorder);
        EXPECT_TRUE(standIn);
        return player;
    }
    bool waitFor(const std::function<bool()>& done)
    {
        return foundation::RunLoop::main().runUntil(done, 10);
    }
    // The stand-in says its file is ready, with sound, `duration` seconds long; true once the
    // player heard it.
    [[nodiscard]] bool readyWithSound(double duration)
    {
        Event ready = event(EventKind::Ready, duration);
        ready.hasAudio = true;
        return standIn->send(ready) && waitFor([&] { return recorder->ready > 0; });
    }
    void settle()
    {
        foundation::RunLoop::main().runUntil([] { return false; }, 0.1);
    }

    std::shared_ptr<foundation::TestClock> clock = std::make_shared<foundation::TestClock>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<StandIn> standIn;
    // The player's end of the latest socket pair (the player's to close).
    int appEnd = -1;
    // How the players made from now on play their sound.
    media::internal::SoundPlayback::Mode soundMode = media::internal::SoundPlayback::Mode::Unsynced;
};

TEST_F(MediaPlayerHelperWireTest, AnHonestHelperIsHeardAsItSpoke)
{
    auto player = create();
    // The first frame before ready, as the helper prerolls it: 3 × 2 pixels in rows of 16 bytes.
    const int fd = memfdOf(16 * 2, 0xFF3366CCu);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(standIn->send(frameBuffer(3, 2, 16), { fd }));
    ::close(fd);
    ASSERT_TRUE(standIn->send(event(EventKind::Frame, 0)));
    Event ready = event(EventKind::Ready, 4.5);
    ready.hasVideo = true;
    ready.hasAudio = true;
    ASSERT_TRUE(standIn->send(ready));
    ASSERT_TRUE(waitFor([&] { return recorder->ready > 0; }));
    auto taken = standIn->command();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind, CommandKind::FrameTaken);

    EXPECT_EQ(recorder->frames, 1);
    ASSERT_TRUE(player->latestFrame());
    EXPECT_EQ(player->latestFrame()->pixelWidth(), 3);
    EXPECT_EQ(player->latestFrame()->pixelHeight(), 2);
    const ui::Color colour = player->latestFrame()->pixelColor(2, 1);
    EXPECT_NEAR(colour.red * 255, 0x33, 0.5);
    EXPECT_NEAR(colour.green * 255, 0x66, 0.5);
    EXPECT_NEAR(colour.blue * 255, 0xCC, 0.5);
    EXPECT_TRUE(player->hasVideo());
    EXPECT_TRUE(player->hasAudio());
    EXPECT_DOUBLE_EQ(player->duration(), 4.5);
    EXPECT_EQ(player->state(), media::PlaybackState::Paused);

    player->play();
    auto play = standIn->command();
    ASSERT_TRUE(play);
    EXPECT_EQ(play->kind, CommandKind::Play);
    ASSERT_TRUE(standIn->send(event(EventKind::Position, 4.0, 1)));
    ASSERT_TRUE(standIn->send(event(EventKind::End, 4.5, 1)));
    ASSERT_TRUE(waitFor([&] { return recorder->ends > 0; }));
    EXPECT_EQ(player->state(), media::PlaybackState::Ended);
    EXPECT_DOUBLE_EQ(player->position(), 4.5);
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
}

// A position said before the helper carried out the latest seek is stale; one said after is
// shown; ten thousand of them fold into the last.
TEST_F(MediaPlayerHelperWireTest, PositionsFromBeforeASeekAreNotShown)
{
    auto player = create();
    ASSERT_TRUE(readyWithSound(10));
    player->play();
    ASSERT_TRUE(standIn->send(event(EventKind::Position, 0.5, 1)));
    ASSERT_TRUE(waitFor([&] { return player->position() == 0.5; }));
    ASSERT_TRUE(player->seek(7));
    EXPECT_DOUBLE_EQ(player->position(), 7);
    ASSERT_TRUE(standIn->send(event(EventKind::Position, 0.6, 1)));
    settle();
    EXPECT_DOUBLE_EQ(player->position(), 7);
    for (int i = 1; i <= 10000; ++i)
        ASSERT_TRUE(standIn->send(event(EventKind::Position, 7 + i * 1e-4, 2)));
    ASSERT_TRUE(waitFor([&] { return player->position() == 8; }));
    settle();
    EXPECT_DOUBLE_EQ(player->position(), 8);
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
}

TEST_F(MediaPlayerHelperWireTest, WhatTheWireRefusesFailsThePlayerOnce)
{
    constexpr int kBound = media::MediaPlayer::kMaxPictureSide;
    constexpr std::size_t kMaxSoundFrames = media::internal::wire::kMaxSoundFrames;
    const std::string malformed = "the player process sent a malformed message";
    const std::string untrusted = "the player process shared a frame buffer the app cannot trust";
    const std::string misplaced = "the player process sent a descriptor out of place";
    struct Case {
        const char* name;
        std::function<bool(StandIn&)> lie;
        std::string reason;
    };
    const Case cases[] = {
        { "a frame wider than the bound",
            [&](StandIn& s) {
                const int fd = memfdOf(static_cast<std::size_t>(kBound + 1) * 4, 0xFFFFFFFFu);
                return s.send(frameBuffer(kBound + 1, 1, (kBound + 1) * 4), { fd });
            },
            malformed },
        { "a frame taller than the bound",
            [&](StandIn& s) {
                const int fd = memfdOf(static_cast<std::size_t>(kBound + 1) * 4, 0xFFFFFFFFu);
                return s.send(frameBuffer(1, kBound + 1, 4), { fd });
            },
            malformed },
        { "rows shorter than the picture",
            [](StandIn& s) { return s.send(frameBuffer(8, 8, 16), { memfdOf(512, 0) }); },
            malformed },
        { "a buffer it could cut short",
            [](StandIn& s) { return s.send(frameBuffer(8, 8, 32), { memfdOf(256, 0, 0) }); },
            untrusted },
        { "a buffer it could seal against writing later",
            [](StandIn& s) {
                return s.send(frameBuffer(8, 8, 32), { memfdOf(256, 0, F_SEAL_SHRINK) });
            },
            untrusted },
        { "a buffer sealed against writing",
            [](StandIn& s) {
                return s.send(
                    frameBuffer(8, 8, 32), { memfdOf(256, 0, kHelperSeals | F_SEAL_WRITE) });
            },
            untrusted },
        { "a buffer handed over read-only",
            [](StandIn& s) {
                const int fd = memfdOf(256, 0);
                const int readOnly
                    = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
                ::close(fd);
                return s.send(frameBuffer(8, 8, 32), { readOnly });
            },
            untrusted },
        { "a buffer smaller than it says",
            [](StandIn& s) { return s.send(frameBuffer(8, 8, 32), { memfdOf(128, 0) }); },
            untrusted },
        { "a pipe for a buffer",
            [](StandIn& s) {
                int pipe[2];
                ::pipe2(pipe, O_CLOEXEC);
                ::close(pipe[1]);
                return s.send(frameBuffer(8, 8, 32), { pipe[0] });
            },
            untrusted },
        { "a buffer without its descriptor",
            [](StandIn& s) { return s.send(frameBuffer(8, 8, 32)); }, misplaced },
        { "two descriptors for a buffer",
            [](StandIn& s) {
                return s.send(frameBuffer(8, 8, 32), { memfdOf(256, 0), memfdOf(256, 0) });
            },
            misplaced },
        { "a descriptor with a position",
            [](StandIn& s) { return s.send(event(EventKind::Position, 1), { memfdOf(64, 0) }); },
            misplaced },
        { "a frame before its buffer",
            [](StandIn& s) { return s.send(event(EventKind::Frame, 1)); },
            "the player process sent a frame before its buffer" },
        { "a time that is no number",
            [](StandIn& s) {
                return s.send(event(EventKind::Position, std::numeric_limits<double>::quiet_NaN()));
            },
            malformed },
        { "a negative duration", [](StandIn& s) { return s.send(event(EventKind::Duration, -3)); },
            malformed },
        { "a kind it does not know",
            [](StandIn& s) {
                return s.sendRaw({ 99, 0, 0, 0, 0 });
            },
            malformed },
        { "a ready with trailing bytes",
            [](StandIn& s) {
                auto bytes = media::internal::wire::encode(event(EventKind::Ready, 1));
                bytes.push_back(0);
                return s.sendRaw(bytes);
            },
            malformed },
        { "a packet past the bound",
            [](StandIn& s) {
                std::vector<std::uint8_t> bytes(media::internal::wire::kMaxPacketBytes + 100, 0);
                bytes[0] = static_cast<std::uint8_t>(EventKind::Sound);
                return s.sendRaw(bytes);
            },
            "the player process sent a packet past the bound" },
        { "a flood of durations",
            [](StandIn& s) {
                for (int i = 0; i < 10000; ++i)
                    if (!s.send(event(EventKind::Duration, 1 + i)))
                        return true;
                return true;
            },
            "the player process sent more than the player takes" },
        { "confinement steps it does not know",
            [](StandIn& s) {
                Event confined = event(EventKind::Confined);
                confined.held = 0x20;
                return s.send(confined);
            },
            malformed },
        { "its confinement said twice",
            [](StandIn& s) {
                Event confined = event(EventKind::Confined);
                confined.held = media::internal::wire::kHeldAll;
                return s.send(confined) && s.send(confined);
            },
            malformed },
        { "a ready with neither sound nor picture",
            [](StandIn& s) { return s.send(event(EventKind::Ready, 1)); },
            "the file holds no sound or picture" },
        { "sound that is no whole frame",
            [](StandIn& s) {
                return s.sendRaw(
                    { static_cast<std::uint8_t>(EventKind::Sound), 0, 0, 0, 0, 1, 2, 3, 4, 5, 6 });
            },
            malformed },
        { "sound of no frame",
            [](StandIn& s) {
                return s.sendRaw({ static_cast<std::uint8_t>(EventKind::Sound), 0, 0, 0, 0 });
            },
            malformed },
        { "one frame more than a packet takes",
            [](StandIn& s) {
                std::vector<std::uint8_t> bytes(
                    5 + (kMaxSoundFrames + 1) * media::internal::wire::kSoundFrameBytes, 0);
                bytes[0] = static_cast<std::uint8_t>(EventKind::Sound);
                return s.sendRaw(bytes);
            },
            "the player process sent a packet past the bound" },
        { "sound with a descriptor",
            [](StandIn& s) {
                Event sound = event(EventKind::Sound);
                sound.samples.assign(8, 0);
                return s.send(sound, { memfdOf(64, 0) });
            },
            misplaced },
        // The player is paused and has heard nothing: the credit is kSoundAheadFrames.
        { "more sound than its credit",
            [](StandIn& s) {
                for (std::uint64_t sent = 0;
                     sent <= media::internal::wire::kSoundAheadFrames + kMaxSoundFrames;
                     sent += kMaxSoundFrames)
                    if (!s.sendSound(kMaxSoundFrames, 0))
                        return true;
                return true;
            },
            "the player process sent more sound than the player takes" },
    };
    // Played in real time, as the desktop's output would take it (here nowhere), so that the
    // credit counts.
    soundMode = media::internal::SoundPlayback::Mode::Silence;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        standIn.reset();
        auto player = create();
        ASSERT_TRUE(c.lie(*standIn));
        ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; }));
        settle();
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->lastFailure, c.reason);
        EXPECT_EQ(recorder->frames, 0);
        EXPECT_FALSE(player->latestFrame());
        EXPECT_EQ(player->state(), media::PlaybackState::Failed);
        EXPECT_TRUE(standIn->closedByPlayer());
    }
}

// A helper that keeps every frame buffer it hands over (a taken-over one could, holding the
// machine's memory in pages the app's mapping made live) fails the player at the bound on
// buffers. One buffer handed again for another shape counts once. Each buffer the app lets go of
// is emptied: while the player plays, the stand-in's buffers hold one frame's pages, and once it
// failed none, although the stand-in still holds every buffer; what the app maps is back to where
// it was.
TEST_F(MediaPlayerHelperWireTest, AHelperKeepingItsBuffersFailsAtTheBoundAndTheirPagesGo)
{
    constexpr int kMaxBuffers = media::internal::SharedFrames::kMaxBuffers;
    constexpr int kSide = 2048;
    constexpr long long kFrameBytes = 4LL * kSide * kSide;  // 16 MB
    const long long mappedBefore = residentSharedMemory();
    ASSERT_GE(mappedBefore, 0);
    auto player = create();
    std::vector<int> kept;
    double at = 0;
    auto showFrame = [&](int fd, int width, int height) {
        ASSERT_TRUE(standIn->send(frameBuffer(width, height, width * 4), { fd }));
        ASSERT_TRUE(standIn->send(event(EventKind::Frame, at += 0.04)));
        // Taken: the reader adopted the buffer and copied its frame.
        const auto taken = standIn->command();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->kind, CommandKind::FrameTaken);
    };
    // The first buffer, handed again for smaller and larger shapes that fit in it.
    kept.push_back(emptyMemfdOf(kFrameBytes));
    ASSERT_GE(kept.back(), 0);
    for (int round = 0; round < 2 * kMaxBuffers; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(showFrame(kept.front(), round % 2 ? kSide : kSide / 2, kSide));
    }
    EXPECT_EQ(bytesHeldBy(kept), kFrameBytes);
    // Then a new buffer each frame, the old ones kept, up to the bound.
    for (int buffer = 2; buffer <= kMaxBuffers; ++buffer) {
        SCOPED_TRACE(buffer);
        kept.push_back(emptyMemfdOf(kFrameBytes));
        ASSERT_GE(kept.back(), 0);
        ASSERT_NO_FATAL_FAILURE(showFrame(kept.back(), kSide, kSide));
        EXPECT_EQ(bytesHeldBy(kept), kFrameBytes);
    }
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    // One more.
    kept.push_back(emptyMemfdOf(kFrameBytes));
    ASSERT_TRUE(standIn->send(frameBuffer(kSide, kSide, kSide * 4), { kept.back() }));
    ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; }));
    settle();
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(recorder->lastFailure,
        "the player process shared more frame buffers than the player takes");
    EXPECT_EQ(player->state(), media::PlaybackState::Failed);
    EXPECT_TRUE(standIn->closedByPlayer());
    EXPECT_EQ(bytesHeldBy(kept), 0);
    // Within a page table's worth of what it was (the buffers are 16 MB each).
    EXPECT_LT(residentSharedMemory() - mappedBefore, 1 << 20);
    for (const int fd : kept)
        ::close(fd);
}

// Why the helper says it cannot play reaches the log and the delegate as one line, whatever
// bytes it sent: a line break cannot forge a line of the log, and no escape sequence reaches the
// terminal the app logs to (control characters are shown as '?').
TEST_F(MediaPlayerHelperWireTest, AHelpersReasonIsOneLineWhateverItsBytes)
{
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        { "plain words", "no decoder for video/x-h265", "no decoder for video/x-h265" },
        { "a forged line of the log", "no decoder\nW [media] the file played",
            "no decoder?W [media] the file played" },
        { "a terminal's title and its clipboard",
            "bad file\x1b]0;owned\x07\x1b]52;c;dG91Y2ggfi9vd25lZAo=\x07\r",
            "bad file?]0;owned??]52;c;dG91Y2ggfi9vd25lZAo=??" },
        { "a tab, a delete and a nul",
            std::string("a\tb\x7f"
                        "c\0d",
                7),
            "a?b?c?d" },
        { "letters past ASCII",
            "pas de d\xC3\xA9"
            "codeur",
            "pas de d\xC3\xA9"
            "codeur" },
    };
    std::mutex mutex;
    std::vector<std::string> logged;
    foundation::setLogSink(
        [&](foundation::LogLevel, std::string_view tag, std::string_view message) {
            std::lock_guard lock(mutex);
            if (tag == "media")
                logged.emplace_back(message);
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        standIn.reset();
        {
            std::lock_guard lock(mutex);
            logged.clear();
        }
        auto player = create();
        Event error = event(EventKind::Error);
        error.text = c.text;
        ASSERT_TRUE(standIn->send(error));
        ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; }));
        settle();
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->lastFailure, c.shown);
        EXPECT_EQ(player->failureReason(), c.shown);
        std::lock_guard lock(mutex);
        EXPECT_EQ(logged, std::vector<std::string> { "cannot play: " + c.shown });
    }
    foundation::setLogSink(nullptr);
}

// What the helper says of its confinement is kept, and the steps that did not hold are logged at
// the default level, named; a helper confined in part still plays.
TEST_F(MediaPlayerHelperWireTest, ConfinementThatDidNotHoldIsLogged)
{
    using media::internal::wire::kHeldAll;
    using media::internal::wire::kHeldNetwork;
    using media::internal::wire::kHeldPaths;
    struct Case {
        const char* name;
        std::uint8_t held;
        std::string skipped;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        { "all held", kHeldAll, "", {} },
        { "no network namespace", kHeldAll & ~kHeldNetwork,
            "network namespace: Operation not permitted",
            { "the player's helper runs without its network namespace (network namespace: "
              "Operation not permitted)" } },
        { "neither namespace nor Landlock", kHeldAll & ~kHeldNetwork & ~kHeldPaths,
            "network namespace: Operation not permitted; Landlock: Function not implemented",
            { "the player's helper runs without its network namespace, Landlock (network "
              "namespace: Operation not permitted; Landlock: Function not implemented)" } },
        { "a reason that would forge a line of the log", kHeldAll & ~kHeldPaths,
            "Landlock: refused\nI [media] all held",
            { "the player's helper runs without its Landlock (Landlock: refused?I [media] all "
              "held)" } },
        { "nothing held", 0, "",
            { "the player's helper runs without its address-space bound, network namespace, "
              "Landlock, seccomp filter, PID namespace" } },
    };
    std::mutex mutex;
    std::vector<std::string> warnings;
    foundation::setLogSink(
        [&](foundation::LogLevel level, std::string_view tag, std::string_view message) {
            std::lock_guard lock(mutex);
            if (level >= foundation::LogLevel::Warning && tag == "media")
                warnings.emplace_back(message);
        });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        standIn.reset();
        {
            std::lock_guard lock(mutex);
            warnings.clear();
        }
        auto player = create();
        Event confined = event(EventKind::Confined);
        confined.held = c.held;
        confined.text = c.skipped;
        ASSERT_TRUE(standIn->send(confined));
        Event ready = event(EventKind::Ready, 2);
        ready.hasAudio = true;
        ASSERT_TRUE(standIn->send(ready));
        ASSERT_TRUE(waitFor([&] { return recorder->ready + recorder->failures > 0; }));
        settle();
        EXPECT_EQ(recorder->ready, 1);
        EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
        const auto said = media::internal::MediaPlayerTestApi::helperConfinement(*player);
        ASSERT_TRUE(said);
        EXPECT_EQ(said->held, c.held);
        EXPECT_EQ(said->skipped, c.skipped);
        std::lock_guard lock(mutex);
        EXPECT_EQ(warnings, c.warnings);
    }
    foundation::setLogSink(nullptr);
}

// A thread of the app that opens files all along (a database, a socket) while helpers hand over
// buffers the player refuses: each refused descriptor is closed once, and none of that thread's
// is closed under it. (A second close of a refused buffer's number closed whatever the thread
// had opened under that number meanwhile.)
TEST_F(MediaPlayerHelperWireTest, ARefusedBufferClosesNoDescriptorOfAnotherThread)
{
    struct stat null { };
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    std::atomic<bool> stop { false };
    std::atomic<int> opened { 0 };
    std::atomic<int> lost { 0 };
    std::thread opener([&] {
        while (!stop) {
            int fds[8];
            for (int& fd : fds)
                fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            for (int fd : fds) {
                struct stat about { };
                const bool ours = fd >= 0 && ::fstat(fd, &about) == 0 && S_ISCHR(about.st_mode)
                    && about.st_rdev == null.st_rdev;
                if (fd >= 0)
                    ++opened;
                if (ours)
                    ::close(fd);
                else if (fd >= 0)
                    ++lost;  // closed by someone else, or the number is another's by now
            }
        }
    });
    constexpr int kRounds = 400;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        recorder = std::make_shared<Recorder>();
        standIn.reset();
        auto player = create();
        // A buffer it could cut short under the reader: refused.
        const int fd = memfdOf(256, 0, 0);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(standIn->send(frameBuffer(8, 8, 32), { fd }));
        ::close(fd);
        ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; }));
        failed += recorder->failures;
        EXPECT_EQ(
            recorder->lastFailure, "the player process shared a frame buffer the app cannot trust");
    }
    stop = true;
    opener.join();
    EXPECT_EQ(failed, kRounds);
    EXPECT_GT(opened.load(), kRounds);
    EXPECT_EQ(lost.load(), 0);
}

// The sound an honest helper sends is played, and what was heard goes back to it: taken as it
// comes (unsynced), each packet is told as heard at once, which is the helper's credit for more.
// The sound of the place before a seek is dropped, not told; the new place's is told under the
// seek's number. The first sound is announced once.
TEST_F(MediaPlayerHelperWireTest, TheSoundIsToldBackAsHeardUnderItsSeek)
{
    auto player = create();
    ASSERT_TRUE(readyWithSound(10));
    player->play();
    auto play = standIn->command();
    ASSERT_TRUE(play);
    EXPECT_EQ(play->kind, CommandKind::Play);
    for (std::uint64_t sent = 1000; sent <= 3000; sent += 1000) {
        SCOPED_TRACE(sent);
        ASSERT_TRUE(standIn->sendSound(1000, 1));
        auto heard = standIn->command();
        ASSERT_TRUE(heard);
        EXPECT_EQ(heard->kind, CommandKind::SoundHeard);
        EXPECT_EQ(heard->generation, 0u);
        EXPECT_EQ(heard->frames, sent);
    }
    ASSERT_TRUE(player->seek(5));
    auto seek = standIn->command();
    ASSERT_TRUE(seek);
    EXPECT_EQ(seek->kind, CommandKind::Seek);
    // Sent before the helper carried out the seek (command 2): the old place's, dropped.
    ASSERT_TRUE(standIn->sendSound(500, 1));
    EXPECT_FALSE(standIn->command(0.3));
    ASSERT_TRUE(standIn->sendSound(2000, 2));
    auto heard = standIn->command();
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->kind, CommandKind::SoundHeard);
    EXPECT_EQ(heard->generation, 2u);
    EXPECT_EQ(heard->frames, 2000u);
    settle();
    EXPECT_EQ(recorder->soundStarts, 1);
    EXPECT_EQ(media::internal::MediaPlayerTestApi::sound(*player)->heard, 2000u);
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
}

// The sound of the place before a seek is dropped, but only as much of it as the helper may have
// sent before it heard of the seek: a helper that goes on sending the old place's sound is cut off
// as one that sends past its credit is.
TEST_F(MediaPlayerHelperWireTest, SoundFromBeforeASeekIsBoundedByTheCredit)
{
    using media::internal::wire::kMaxSoundFrames;
    using media::internal::wire::kSoundAheadFrames;
    soundMode = media::internal::SoundPlayback::Mode::Silence;
    auto player = create();
    ASSERT_TRUE(readyWithSound(10));
    ASSERT_TRUE(player->seek(5));
    // As much as the credit allowed: dropped without a word.
    for (std::uint64_t sent = 0; sent + kMaxSoundFrames <= kSoundAheadFrames;
         sent += kMaxSoundFrames)
        ASSERT_TRUE(standIn->sendSound(kMaxSoundFrames, 0));
    settle();
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    for (int packet = 0; packet < 3; ++packet)
        if (!standIn->sendSound(kMaxSoundFrames, 0))
            break;
    ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; }));
    settle();
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(recorder->lastFailure, "the player process sent more sound than the player takes");
    EXPECT_TRUE(standIn->closedByPlayer());
}

// The reader, not the main thread, holds the helper to its credit: with the main thread stalled
// (nothing of the player's runs on it), a helper that floods the player with sound is cut off all
// the same, and the failure is told once the main thread runs again.
TEST_F(MediaPlayerHelperWireTest, AStalledMainThreadIsNoRoomForAFlood)
{
    soundMode = media::internal::SoundPlayback::Mode::Silence;
    auto player = create();
    ASSERT_TRUE(readyWithSound(10));
    // From here the main queue does not run until the socket is closed.
    int sent = 0;
    while (sent < 1000 && standIn->sendSound(media::internal::wire::kMaxSoundFrames, 0))
        ++sent;
    EXPECT_TRUE(standIn->closedByPlayer());
    EXPECT_LT(sent, 1000);
    EXPECT_EQ(recorder->failures, 0);
    ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; }));
    settle();
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(recorder->lastFailure, "the player process sent more sound than the player takes");
}

// An end comes after the sound before it was heard, played in real time: a voice message to its
// last second. A seek before then drops that end: it was the old place's.
TEST_F(MediaPlayerHelperWireTest, TheEndWaitsForTheSoundBeforeIt)
{
    using Clock = std::chrono::steady_clock;
    constexpr double kSoundSeconds = 0.4;
    constexpr auto kFrames
        = static_cast<std::size_t>(kSoundSeconds * media::internal::wire::kSoundRate);
    soundMode = media::internal::SoundPlayback::Mode::Silence;
    auto player = create();
    ASSERT_TRUE(readyWithSound(kSoundSeconds));
    const auto started = Clock::now();
    player->play();
    for (std::size_t sent = 0; sent < kFrames; sent += 1600)
        ASSERT_TRUE(standIn->sendSound(1600, 0));
    ASSERT_TRUE(standIn->send(event(EventKind::End, kSoundSeconds, 1)));
    ASSERT_TRUE(waitFor([&] { return recorder->ends > 0; }));
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), kSoundSeconds);
    EXPECT_EQ(media::internal::MediaPlayerTestApi::sound(*player)->heard, kFrames);
    EXPECT_EQ(player->state(), media::PlaybackState::Ended);

    // Again from the start; a seek comes before its sound was heard.
    player->play();
    for (std::size_t sent = 0; sent < kFrames; sent += 1600)
        ASSERT_TRUE(standIn->sendSound(1600, 2));
    ASSERT_TRUE(standIn->send(event(EventKind::End, kSoundSeconds, 3)));
    ASSERT_TRUE(player->seek(0.1));
    foundation::RunLoop::main().runUntil([] { return false; }, kSoundSeconds + 0.3);
    EXPECT_EQ(recorder->ends, 1);
    EXPECT_EQ(player->state(), media::PlaybackState::Playing);
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
}

}  // namespace

// Probe (attack on the sound path): a helper that hangs while it plays (a decoder stuck in a loop,
// a stopped process) reads no command. Its player tells it what was heard every 40 ms, which fills
// the socket; the user's next command then cannot be sent, and must still fail the player once it
// waited kAnswerSeconds, as a command the helper does not answer does.
TEST_F(MediaPlayerHelperWireTest, ProbeAHungHelperStillFailsThePlayerOnceItsSocketIsFull)
{
    soundMode = media::internal::SoundPlayback::Mode::Silence;
    auto player = create();
    ASSERT_TRUE(readyWithSound(100));
    player->play();
    auto play = standIn->commandBesidesSound();
    ASSERT_TRUE(play);
    ASSERT_EQ(play->kind, CommandKind::Play);
    ASSERT_TRUE(standIn->send(event(EventKind::Position, 0, 1)));
    ASSERT_TRUE(standIn->sendSound(4800, 1));
    // From here the stand-in reads nothing: the reports fill what the socket holds.
    int bufferBytes = 0;
    socklen_t length = sizeof bufferBytes;
    ASSERT_EQ(::getsockopt(appEnd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, &length), 0);
    const auto started = std::chrono::steady_clock::now();
    auto queued = [&] {
        int bytes = 0;
        return ::ioctl(appEnd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
    };
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return queued() >= bufferBytes; }, 60))
        << queued() << " of " << bufferBytes << " bytes queued";
    std::printf("the socket was full after %.1f s of reports (%d bytes)\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
        queued());
    EXPECT_EQ(player->state(), media::PlaybackState::Playing);
    player->pause();
    settle();
    clock->runFor(media::MediaPlayer::kAnswerSeconds + 1);
    settle();
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(recorder->lastFailure, "the player process stopped answering");
    EXPECT_EQ(player->state(), media::PlaybackState::Failed);
}

// Probe (attack on the sound path): the desktop's sound server stalls (stopped, swapped out, hung
// on a device) before the player's first sound, or while it plays. Closing the player is the main
// thread's, and must not wait for the server: here it is held stopped for 5 s, then let go.
TEST_F(MediaPlayerHelperWireTest, ProbeAStalledSoundServerDoesNotHoldTheMainThread)
{
    using Clock = std::chrono::steady_clock;
    std::string why;
    for (const bool beforeTheSound : { true, false }) {
        SCOPED_TRACE(beforeTheSound ? "stopped before the first sound" : "stopped while playing");
        auto server = testsupport::SoundServer::start(why);
        ASSERT_TRUE(server) << why;
        testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", server->runtimeFolder().string());
        testsupport::ScopedEnv address("PULSE_SERVER", server->address());
        soundMode = media::internal::SoundPlayback::Mode::Device;
        recorder = std::make_shared<Recorder>();
        standIn.reset();
        auto player = create();
        ASSERT_TRUE(readyWithSound(100));
        player->play();
        ASSERT_TRUE(standIn->commandBesidesSound());
        if (beforeTheSound) {
            ASSERT_EQ(::kill(server->pid(), SIGSTOP), 0);
        }
        ASSERT_TRUE(standIn->sendSound(9600, 1));
        if (!beforeTheSound) {
            // More as it is heard, as a helper sends it: on a loaded machine the device may open
            // after the stand-in that keeps the time meanwhile has played all there was, and the
            // sound starts with what the device takes first.
            auto sent = Clock::now();
            ASSERT_TRUE(waitFor([&] {
                if (recorder->soundStarts > 0)
                    return true;
                if (Clock::now() - sent >= std::chrono::milliseconds(100)) {
                    sent = Clock::now();
                    (void)standIn->sendSound(4800, 1);
                }
                return false;
            }));
            ASSERT_TRUE(media::internal::MediaPlayerTestApi::sound(*player)->device);
            ASSERT_EQ(::kill(server->pid(), SIGSTOP), 0);
        }
        // Real time for the reader to reach the server (opening its output, or feeding it).
        foundation::RunLoop::main().runUntil([] { return false; }, 1.0);
        std::atomic<bool> closed { false };
        std::thread resumer([&] {
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            while (!closed && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(server->pid(), SIGCONT);
        });
        const auto closing = Clock::now();
        player.reset();
        closed = true;
        const double took = std::chrono::duration<double>(Clock::now() - closing).count();
        resumer.join();
        EXPECT_LT(took, 1.0) << "closing the player held the main thread " << took << " s";
        // As the app's end does: the server answers again, and the sound outputs end with the
        // audio system (its device list included). Under the sanitizers on a loaded machine the
        // woken server's answers took past 2 s.
        EXPECT_TRUE(device::AudioOutput::endAll(testsupport::kSanitized ? 10.0 : 2.0));
    }
}

// Probe (attack on the sound path): seeks that come faster than the helper carries them out (a
// slider dragged on a busy machine). The helper's rules give each seek a fresh credit
// (SoundSender::restart: kSoundAheadFrames for the new place before anything was heard of it), so
// an honest helper carrying out seeks 2 and 3 after the app made seek 4 may send that much of
// each; to the app both are stale. An honest helper must not be cut off for it.
TEST_F(MediaPlayerHelperWireTest, ProbeSeeksFasterThanTheHelperDoNotCutOffAnHonestHelper)
{
    using media::internal::wire::kSoundAheadFrames;
    soundMode = media::internal::SoundPlayback::Mode::Silence;
    auto player = create();
    ASSERT_TRUE(readyWithSound(100));
    player->play();
    ASSERT_TRUE(standIn->commandBesidesSound());
    ASSERT_TRUE(standIn->send(event(EventKind::Position, 0, 1)));
    for (const double at : { 10.0, 20.0, 30.0 })
        ASSERT_TRUE(player->seek(at));
    // Carried out in turn, each with the credit the helper's sender gives a new place.
    for (std::uint32_t seek = 2; seek <= 4; ++seek) {
        SCOPED_TRACE(seek);
        auto command = standIn->commandBesidesSound();
        ASSERT_TRUE(command);
        ASSERT_EQ(command->kind, CommandKind::Seek);
        ASSERT_TRUE(standIn->send(event(EventKind::Position, command->seconds, seek)));
        ASSERT_TRUE(standIn->sendSound(kSoundAheadFrames, seek));
    }
    settle();
    EXPECT_EQ(recorder->failures, 0) << recorder->lastFailure;
    EXPECT_EQ(player->state(), media::PlaybackState::Playing);
}

// Probe (attack on the sound path; holds): a helper that lies in `answered` (more commands than
// were sent, stale and current in turn) or sends sound before it is ready or after its end gets
// no more credit than an honest one: past kSoundAheadFrames (and a packet) of unheard sound the
// player fails, whatever the sound says it follows.
TEST_F(MediaPlayerHelperWireTest, ProbeLiesInAnsweredOrOrderDoNotWidenTheCredit)
{
    using media::internal::wire::kMaxSoundFrames;
    using media::internal::wire::kSoundAheadFrames;
    constexpr std::uint64_t kPast = kSoundAheadFrames + 2 * kMaxSoundFrames;
    const std::string flood = "the player process sent more sound than the player takes";
    struct Case {
        const char* name;
        // Readies the player (not playing, nothing heard) and floods; false when it could not.
        std::function<bool(StandIn&, media::MediaPlayer&)> lie;
    };
    auto ready = [&](StandIn& s) {
        Event e = event(EventKind::Ready, 100);
        e.hasAudio = true;
        return s.send(e) && waitFor([&] { return recorder->ready > 0; });
    };
    // Sound in packets of kMaxSoundFrames, `answered` as `lie` says for each.
    auto sendAll
        = [](StandIn& s, const std::function<std::uint32_t(int)>& answered, std::uint64_t frames) {
              for (int packet = 0; packet * kMaxSoundFrames <= frames; ++packet)
                  if (!s.sendSound(kMaxSoundFrames, answered(packet)))
                      return true;  // cut off on the way
              return true;
          };
    const Case cases[] = {
        { "before it is ready",
            [&](StandIn& s, media::MediaPlayer&) {
                return sendAll(
                    s, [](int) { return 0u; }, kPast);
            } },
        { "answering more commands than were sent",
            [&](StandIn& s, media::MediaPlayer&) {
                return ready(s)
                    && sendAll(
                        s, [](int) { return 1000u; }, kPast);
            } },
        { "old and new place in turn",
            [&](StandIn& s, media::MediaPlayer& p) {
                return ready(s) && p.seek(5)
                    && sendAll(
                        s, [](int i) { return i % 2 ? 1u : 0u; }, 2 * kPast);
            } },
        { "after its end",
            [&](StandIn& s, media::MediaPlayer& p) {
                if (!ready(s))
                    return false;
                p.play();
                return s.send(event(EventKind::End, 100, 1))
                    && waitFor([&] { return recorder->ends > 0; })
                    && sendAll(
                        s, [](int) { return 1u; }, kPast);
            } },
    };
    soundMode = media::internal::SoundPlayback::Mode::Silence;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        standIn.reset();
        auto player = create();
        ASSERT_TRUE(c.lie(*standIn, *player));
        ASSERT_TRUE(waitFor([&] { return recorder->failures > 0; }));
        settle();
        EXPECT_EQ(recorder->failures, 1);
        EXPECT_EQ(recorder->lastFailure, flood);
    }
}

// Probe (attack on the sound path; holds): the player is closed while its helper floods it with
// sound within its credit and with positions, from a thread of its own: the close returns at once
// and nothing of the player runs after it.
TEST_F(MediaPlayerHelperWireTest, ProbeAPlayerClosedMidFloodClosesAtOnce)
{
    for (const auto mode : { media::internal::SoundPlayback::Mode::Silence,
             media::internal::SoundPlayback::Mode::Unsynced }) {
        SCOPED_TRACE(static_cast<int>(mode));
        soundMode = mode;
        recorder = std::make_shared<Recorder>();
        standIn.reset();
        auto player = create();
        ASSERT_TRUE(readyWithSound(100));
        player->play();
        ASSERT_TRUE(standIn->commandBesidesSound());
        std::atomic<long> sent { 0 };
        std::thread flood([&, stand = standIn.get()] {
            Event sound = event(EventKind::Sound, 0, 1);
            sound.samples.assign(2 * 64, 1);
            // Within the credit in real time: 64 frames a packet, 750 packets a second.
            const auto started = std::chrono::steady_clock::now();
            for (long i = 0;; ++i) {
                const double due = i * 64.0 / media::internal::wire::kSoundRate;
                while (std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                           .count()
                    < due - 0.5) {
                    if (!stand->send(event(EventKind::Position, 1, 1)))
                        return;
                }
                if (!stand->send(sound))
                    return;
                ++sent;
            }
        });
        foundation::RunLoop::main().runUntil([] { return false; }, 0.5);
        const auto closing = std::chrono::steady_clock::now();
        player.reset();
        const double took
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
        flood.join();
        EXPECT_LT(took, 0.2);
        EXPECT_GT(sent.load(), 100);
        const int failures = recorder->failures;
        settle();
        EXPECT_EQ(recorder->failures, failures);
    }
}

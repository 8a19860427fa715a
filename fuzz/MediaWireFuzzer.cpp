// What a lying or broken helper process could send the media player: packets of any bytes (sound
// among them), with or without a shared frame buffer of any size or seal, written by a stand-in
// on the other end of a socket pair, between the player's own commands (play, pause, seek) and
// turns of the main queue. What must hold: no fault in the player's reader, wire decoder, frame
// copy, sound playing or state; no frame past the picture bound reaches the view; and the player
// ends, failed or not, once the stand-in closes its end.
//
// The input is a list of records, each starting with an operation byte (its low two bits):
//   0: a packet: a 16-bit little-endian length, then that many bytes (cut at the input's end)
//   1: a packet with a memfd: a shape byte (0 the size the packet's FrameBuffer says, 1 smaller,
//      2 larger, each sealed as the helper seals its buffers; 3 that size but not sealed), then a
//      packet as in 0
//   2: a command of the player: a byte (play, pause, seek to byte / 8 seconds)
//   3: a turn of the main queue
#include "fuzz/MediaFuzzChecks.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "platform/media/internal/PlayerWire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kMaxBufferBytes = 16 * 1024 * 1024;

class Recorder : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string&) override { failed = true; }
    bool failed = false;
};

int g_standIn = -1;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    [[nodiscard]] bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::vector<std::uint8_t> packet()
    {
        std::size_t length = byte();
        length |= static_cast<std::size_t>(byte()) << 8;
        // A little past the longest packet the wire takes (a Sound's), to be seen as cut.
        length = std::min(
            { length, size_ - std::min(at_, size_), media::internal::wire::kMaxPacketBytes + 8 });
        std::vector<std::uint8_t> bytes(data_ + at_, data_ + at_ + length);
        at_ += length;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

int memfdFor(const std::vector<std::uint8_t>& packet, int shape)
{
    std::size_t bytes = 4096;
    if (auto event
        = media::internal::wire::decodeEvent(packet, media::MediaPlayer::kMaxPictureSide);
        event && event->kind == media::internal::wire::EventKind::FrameBuffer)
        bytes = static_cast<std::size_t>(event->stride) * static_cast<std::size_t>(event->height);
    if (shape == 1)
        bytes /= 2;
    else if (shape == 2)
        bytes += 4096;
    bytes = std::min(bytes, kMaxBufferBytes);
    const int fd = ::memfd_create("fuzz-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0
        || (shape != 3
            && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendPacket(const std::vector<std::uint8_t>& bytes, int fd)
{
    // The player may have closed its end already: that is one of the outcomes.
    (void)media::internal::wire::sendPacket(
        g_standIn, bytes, fd >= 0 ? std::span(&fd, 1) : std::span<const int> {}, MSG_DONTWAIT);
}

}  // namespace

extern "C" const char* __asan_default_options()
{
    return mediafuzz::kAsanOptions;
}

extern "C" const char* __lsan_default_suppressions()
{
    return mediafuzz::kGlibCacheLeaks;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        foundation::Clock::setShared(std::make_shared<foundation::TestClock>());
        media::internal::MediaPlayerTestApi::setLauncher(
            [](const std::filesystem::path&, media::internal::PlayerProcess::Handler handler,
                int maxSide,
                std::string& problem) -> std::unique_ptr<media::internal::PlayerProcess> {
                int pair[2];
                if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
                    problem = "no socket pair";
                    return nullptr;
                }
                g_standIn = pair[1];
                // Its sound played in real time, nowhere: the credit counts.
                return media::internal::PlayerProcess::attach(pair[0], maxSide, std::move(handler),
                    media::internal::SoundPlayback::Mode::Silence);
            });
        return true;
    }();
    (void)once;
    auto recorder = std::make_shared<Recorder>();
    auto player = media::MediaPlayer::create("/nonexistent/attachment.mp4", recorder);
    if (g_standIn < 0)
        return 0;
    auto& loop = foundation::RunLoop::main();
    Input input(data, size);
    while (!input.empty()) {
        const std::uint8_t operation = input.byte();
        switch (operation & 3) {
        case 0:
            sendPacket(input.packet(), -1);
            break;
        case 1: {
            const int shape = input.byte() & 3;
            const auto packet = input.packet();
            const int fd = memfdFor(packet, shape);
            sendPacket(packet, fd);
            if (fd >= 0)
                ::close(fd);
            break;
        }
        case 2: {
            const std::uint8_t command = input.byte();
            if (command % 3 == 0)
                player->play();
            else if (command % 3 == 1)
                player->pause();
            else
                player->seek(command / 8.0);
            break;
        }
        default:
            loop.runOnce(0.001);
            mediafuzz::checkFrame(*player);
            break;
        }
    }
    ::close(g_standIn);
    g_standIn = -1;
    // The closed end reaches the reader, and its Gone the player.
    loop.runUntil([&] { return recorder->failed; }, 1.0);
    mediafuzz::checkFrame(*player);
    if (!recorder->failed) {
        std::fprintf(stderr, "the player did not end when its helper did\n");
        std::abort();
    }
    player.reset();
    loop.drain();
    return 0;
}

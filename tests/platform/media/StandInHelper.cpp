// A stand-in for orbalt-media-helper in the player's tests, started by the player as its helper
// (ORBALT_MEDIA_HELPER): it speaks the wire as the helper does, but shares a frame buffer that it
// keeps without mapping it, as a taken-over helper could, so that its own resident memory shows
// none of the pages the app's mapping of the buffer makes live. It says it waits, takes the
// file, hands over one buffer of ORBALT_TEST_FRAME_SIDE² pixels (the side 1…8192) with its
// frame, says it is ready (a video of 10 s), answers each command with its position and ends
// when the app closes its end. With ORBALT_TEST_HOARD_MIB it first fills a memfd of that many
// MiB that it holds and never maps, as a taken-over helper could.
//
//   media-stand-in-helper --socket FD --max-side N --parent PID
#include "platform/media/internal/PlayerWire.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using media::internal::wire::CommandKind;
using media::internal::wire::Event;
using media::internal::wire::EventKind;

int g_socket = -1;
std::uint32_t g_answered = 0;

void send(Event event, int fd = -1)
{
    event.answered = g_answered;
    const auto bytes = media::internal::wire::encode(event);
    if (!media::internal::wire::sendPacket(
            g_socket, bytes, fd >= 0 ? std::span(&fd, 1) : std::span<const int> {}))
        ::_exit(0);
}

Event eventOf(EventKind kind, double seconds = 0)
{
    Event event;
    event.kind = kind;
    event.seconds = seconds;
    return event;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string_view(argv[i]) == "--socket")
            g_socket = std::atoi(argv[i + 1]);
    const char* sideText = std::getenv("ORBALT_TEST_FRAME_SIDE");
    const int side = sideText ? std::atoi(sideText) : 0;
    if (g_socket < 0 || side < 1 || side > 8192)
        return 64;
    if (const char* hoard = std::getenv("ORBALT_TEST_HOARD_MIB")) {
        const int held = ::memfd_create("stand-in-hoard", MFD_CLOEXEC);
        if (held < 0 || ::fallocate(held, 0, 0, static_cast<off_t>(std::atoi(hoard)) << 20) != 0)
            return 1;
    }
    send(eventOf(EventKind::Idle));

    std::uint8_t packet[media::internal::wire::kMaxPacketBytes + 1];
    auto open = media::internal::wire::receivePacket(g_socket, packet, 0);
    if (open.size <= 0)
        return 0;

    // Sized and sealed as the helper makes its buffer, but never mapped here.
    const int buffer = ::memfd_create("stand-in-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    const auto bytes = static_cast<off_t>(side) * side * 4;
    if (buffer < 0 || ::ftruncate(buffer, bytes) != 0
        || ::fcntl(buffer, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return 1;
    Event shape = eventOf(EventKind::FrameBuffer);
    shape.width = side;
    shape.height = side;
    shape.stride = side * 4;
    send(shape, buffer);
    send(eventOf(EventKind::Frame));
    Event ready = eventOf(EventKind::Ready, 10);
    ready.hasVideo = true;
    send(ready);

    for (;;) {
        const auto received = media::internal::wire::receivePacket(g_socket, packet, 0);
        if (received.size <= 0)
            return 0;
        const auto command = media::internal::wire::decodeCommand(
            { packet, static_cast<std::size_t>(received.size) });
        if (!command || command->kind == CommandKind::FrameTaken)
            continue;
        ++g_answered;
        send(eventOf(EventKind::Position, command->seconds));
    }
}

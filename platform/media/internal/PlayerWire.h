// The messages between the app's media player and its helper process (orbalt-media-helper), one
// message per packet of a SOCK_SEQPACKET socket pair. The helper decodes a file from a stranger,
// so everything it sends is checked here before the app acts on it: a packet of the wrong length,
// an unknown kind, a time that is not a finite number of seconds in range, a picture past the
// size bound, sound that is not whole frames of the one format or a text past its length is
// refused whole (decode returns nothing). Pixels travel apart from the packets, in a sealed memfd
// the helper hands over with a FrameBuffer message (platform/media/internal/SharedFrames.h);
// sound travels in the packets, as 16-bit stereo at kSoundRate, which the app plays itself and
// says how much of it was heard (SoundHeard). No state, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace media::internal::wire {

// The one sound format: interleaved signed 16-bit little-endian stereo at this rate. A frame is
// one sample of each channel.
inline constexpr int kSoundRate = 48000;
inline constexpr int kSoundChannels = 2;
inline constexpr std::size_t kSoundFrameBytes = kSoundChannels * sizeof(std::int16_t);
// The most frames one Sound packet carries (about 43 ms).
inline constexpr std::size_t kMaxSoundFrames = 2048;
// The most frames of one seek's sound the helper may have sent beyond what the app said it
// heard (three quarters of a second): what the app holds unplayed, whatever the helper does.
inline constexpr std::uint64_t kSoundAheadFrames = kSoundRate * 3 / 4;
// No packet is longer; the receiver's buffer is one byte more, so a longer one shows as cut.
inline constexpr std::size_t kMaxPacketBytes = 5 + kMaxSoundFrames * kSoundFrameBytes;
// Of an error text, in bytes (longer ones are cut by the sender).
inline constexpr std::size_t kMaxTextBytes = 512;
// The descriptors the helper may hold, and so the most the app looks through for the shared
// memory it holds (a helper playing a video holds some 20). They also bound what the helper can
// hold in flight in local socket pairs of its own, whose buffers it may not grow: 256 of the
// system's default (net.core.wmem_default, 208 KiB on Debian), some 55 MB.
inline constexpr int kHelperDescriptors = 256;
// The longest time either side states, in seconds (a bit over 115 days): a bound, not a guess.
inline constexpr double kMaxSeconds = 1.0e7;

// From the helper. Every event carries `answered`, the number of commands (Play, Pause, Seek)
// the helper had carried out when it sent it.
enum class EventKind : std::uint8_t {
    Ready = 1,  // streams known: hasVideo, hasAudio, seconds = duration (0 unknown)
    Duration = 2,  // seconds = duration
    Position = 3,  // seconds = position; also the answer to each command
    FrameBuffer = 4,  // a new shared buffer (its descriptor with the packet) for frames of
                      // width × height, rows of stride bytes
    Frame = 5,  // the buffer holds a new frame; seconds = its position
    Sound = 6,  // samples: whole frames of sound (1 to kMaxSoundFrames) following the last; a
                // new seek's sound starts with `answered` at the seek's number
    End = 7,  // the end; seconds = the duration as measured (0 unknown)
    Error = 8,  // text = why it cannot play
    Idle = 9,  // started, plug-ins loaded: waits for Open (sent once, before anything else)
    Confined = 10,  // held = the confinement steps that held (kHeld*), text = why the others
                    // were skipped; once, after Open and before the file is read
};

// The helper's confinement steps (platform/media/helper/Confinement.h), as Confined says them.
inline constexpr std::uint8_t kHeldAddressSpace = 1 << 0;
inline constexpr std::uint8_t kHeldNetwork = 1 << 1;  // user, network and IPC namespaces
inline constexpr std::uint8_t kHeldPaths = 1 << 2;
inline constexpr std::uint8_t kHeldSystemCalls = 1 << 3;
inline constexpr std::uint8_t kHeldProcesses = 1 << 4;  // a PID namespace
inline constexpr std::uint8_t kHeldAll
    = kHeldAddressSpace | kHeldNetwork | kHeldPaths | kHeldSystemCalls | kHeldProcesses;

struct Event {
    EventKind kind = EventKind::Position;
    std::uint32_t answered = 0;
    double seconds = 0;
    bool hasVideo = false;
    bool hasAudio = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::uint8_t held = 0;
    std::string text;
    std::vector<std::int16_t> samples;  // Sound
};

// From the app. Open comes first and once, with the file's descriptor (read-only) in the packet;
// the helper reads no path of its own.
enum class CommandKind : std::uint8_t {
    Play = 1,
    Pause = 2,
    Seek = 3,  // seconds = where
    FrameTaken = 4,  // the frame in the buffer was copied; the next may be written (not counted
                     // as a command)
    Open = 5,  // syncToClock (not counted as a command)
    SoundHeard = 6,  // of the sound since the Seek numbered `generation` (0: since the start),
                     // `frames` had been heard at `atNanoseconds` of CLOCK_MONOTONIC; the helper
                     // may send up to kSoundAheadFrames more (not counted as a command)
};

struct Command {
    CommandKind kind = CommandKind::Play;
    double seconds = 0;
    bool syncToClock = true;
    std::uint32_t generation = 0;
    std::uint64_t frames = 0;
    std::int64_t atNanoseconds = 0;
};

// A packet as it goes on the socket, and back. decodeEvent refuses a FrameBuffer whose shape
// isFrameShapeAllowed refuses for `maxSide` (the player's picture bound).
[[nodiscard]] std::vector<std::uint8_t> encode(const Event& event);
[[nodiscard]] std::optional<Event> decodeEvent(std::span<const std::uint8_t> packet, int maxSide);
[[nodiscard]] std::vector<std::uint8_t> encode(const Command& command);
[[nodiscard]] std::optional<Command> decodeCommand(std::span<const std::uint8_t> packet);

// Whether `width` × `height` pixels in rows of `stride` bytes (4 bytes a pixel) is a frame the
// app takes: both sides within 1…maxSide, the stride at least a row and at most a row plus 4 KB.
[[nodiscard]] bool isFrameShapeAllowed(
    std::int32_t width, std::int32_t height, std::int32_t stride, int maxSide);

// One packet on `socket` with `fds` attached, sent with `flags` and MSG_NOSIGNAL (tried again when
// a signal cuts it short): whether the whole packet went.
bool sendPacket(
    int socket, std::span<const std::uint8_t> bytes, std::span<const int> fds = {}, int flags = 0);

// A descriptor that came with a packet, closed once: when it goes, unless released first. The
// number is another thread's to reuse the moment it is closed, so nothing else closes it.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    // The caller's from now on.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }
    void reset();

private:
    int fd_ = -1;
};

// One packet from `socket` into `buffer`, which has room for kMaxPacketBytes + 1 so that a longer
// one shows as cut, with every descriptor that came with it (closed with the Received unless
// released).
struct Received {
    ssize_t size = -1;  // -1 on an error (errno set), 0 once the other end closed
    bool cut = false;  // the packet or its descriptors did not fit
    std::vector<Descriptor> fds;
};
[[nodiscard]] Received receivePacket(int socket, std::span<std::uint8_t> buffer, int flags);

}  // namespace media::internal::wire

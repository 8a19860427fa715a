// Little-endian fixed layouts: byte 0 the kind, bytes 1–4 `answered` (events only), then the
// kind's fields. Each kind has exactly one length; anything else is refused.
#include "platform/media/internal/PlayerWire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace media::internal::wire {
namespace {

// Turns events and commands into packets and back, and moves packets with attached descriptors
// over a socket. The encoders append raw field bytes through Writer; the decoders take them off in
// the same order through Reader, so both sides of a kind must change together. A decoder returns a
// value only when the kind, length and checked fields pass, and otherwise nothing at all. The send
// and receive functions know nothing of that layout and only carry bytes and descriptors. Because
// values are copied as they lie in memory, a big-endian build is stopped here.
static_assert(std::endian::native == std::endian::little, "the wire is written as it lies");

class Writer {
public:
    explicit Writer(std::uint8_t kind) { bytes_.push_back(kind); }
    // T alone decides how many bytes go out, so callers name std::uint8_t for flags: a bare `1 :
    // 0` is an int and would take four bytes.
    template <typename T> Writer& put(T value)
    {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
        bytes_.insert(bytes_.end(), raw, raw + sizeof value);
        return *this;
    }
    // Writes no length and no terminator. The receiver takes whatever is left of the packet as the
    // text, so this must be the last field.
    Writer& text(const std::string& value)
    {
        bytes_.insert(bytes_.end(), value.begin(),
            value.begin() + static_cast<std::ptrdiff_t>(std::min(value.size(), kMaxTextBytes)));
        return *this;
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : bytes_(bytes)
    {
    }
    // Bounds-checked copy; memcpy because fields lie unaligned, such as a double at offset 5. A
    // failed read changes neither `value` nor the position, and since `at_` moves only after the
    // check, the subtraction cannot wrap.
    template <typename T> bool get(T& value)
    {
        if (bytes_.size() - at_ < sizeof value)
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    [[nodiscard]] std::size_t left() const { return bytes_.size() - at_; }
    [[nodiscard]] const std::uint8_t* here() const { return bytes_.data() + at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Both bounds are inclusive. isfinite turns away NaN and the infinities.
bool isTime(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0 && seconds <= kMaxSeconds;
}

// Bytes after `answered` for each fixed-length kind.
std::optional<std::size_t> fixedBodyBytes(EventKind kind)
{
    switch (kind) {
    case EventKind::Ready:
        return 2 + sizeof(double);
    case EventKind::Duration:
    case EventKind::Position:
    case EventKind::Frame:
    case EventKind::End:
        return sizeof(double);
    case EventKind::FrameBuffer:
        return 3 * sizeof(std::int32_t);
    case EventKind::Idle:
        return 0;
    case EventKind::Sound:
    case EventKind::Error:
    case EventKind::Confined:
        return std::nullopt;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new kind is left out.
    return std::nullopt;
}

}  // namespace

bool isFrameShapeAllowed(std::int32_t width, std::int32_t height, std::int32_t stride, int maxSide)
{
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return false;
    // Widened first, so that the product cannot overflow 32 bits under a large `maxSide`. A width
    // of 1920 gives a row of 7680, and strides from 7680 to 11776 pass.
    const std::int64_t row = static_cast<std::int64_t>(width) * 4;
    return stride >= row && stride <= row + 4096;
}

std::vector<std::uint8_t> encode(const Event& event)
{
    Writer out(static_cast<std::uint8_t>(event.kind));
    out.put(event.answered);
    switch (event.kind) {
    case EventKind::Ready:
        out.put<std::uint8_t>(event.hasVideo ? 1 : 0).put<std::uint8_t>(event.hasAudio ? 1 : 0);
        out.put(event.seconds);
        break;
    case EventKind::Duration:
    case EventKind::Position:
    case EventKind::Frame:
    case EventKind::End:
        out.put(event.seconds);
        break;
    case EventKind::FrameBuffer:
        out.put(event.width).put(event.height).put(event.stride);
        break;
    case EventKind::Idle:
        break;
    case EventKind::Sound: {
        // Whole frames, at most a packet's: what the decoder cannot take is the caller's mistake.
        const std::size_t samples = std::min(event.samples.size(), kMaxSoundFrames * kSoundChannels)
            / kSoundChannels * kSoundChannels;
        for (std::size_t i = 0; i < samples; ++i)
            out.put(event.samples[i]);
        break;
    }
    case EventKind::Error:
        out.text(event.text);
        break;
    case EventKind::Confined:
        out.put(event.held).text(event.text);
        break;
    }
    return out.take();
}

std::optional<Event> decodeEvent(std::span<const std::uint8_t> packet, int maxSide)
{
    Reader in(packet);
    std::uint8_t kind = 0;
    Event event;
    if (!in.get(kind) || !in.get(event.answered))
        return std::nullopt;
    // Checked before the cast, so the switches below see only named kinds. This relies on the
    // kinds being numbered without gaps from Ready to Confined; a kind added past the end needs
    // this bound moved.
    if (kind < static_cast<std::uint8_t>(EventKind::Ready)
        || kind > static_cast<std::uint8_t>(EventKind::Confined))
        return std::nullopt;
    event.kind = static_cast<EventKind>(kind);
    // An exact match, so the fixed-length cases below can ignore what get() returns: the bytes are
    // known to be there. Ready, for instance, needs 10 bytes after the header, 15 in all.
    if (const auto body = fixedBodyBytes(event.kind); body && in.left() != *body)
        return std::nullopt;
    switch (event.kind) {
    case EventKind::Ready: {
        std::uint8_t video = 0;
        std::uint8_t audio = 0;
        in.get(video);
        in.get(audio);
        in.get(event.seconds);
        // A flag byte must be exactly 0 or 1; it is read as a number and compared, never copied
        // straight into a bool, for which other bit patterns are invalid.
        if (video > 1 || audio > 1 || !isTime(event.seconds))
            return std::nullopt;
        event.hasVideo = video == 1;
        event.hasAudio = audio == 1;
        break;
    }
    case EventKind::Duration:
    case EventKind::Position:
    case EventKind::Frame:
    case EventKind::End:
        in.get(event.seconds);
        if (!isTime(event.seconds))
            return std::nullopt;
        break;
    case EventKind::FrameBuffer:
        in.get(event.width);
        in.get(event.height);
        in.get(event.stride);
        if (!isFrameShapeAllowed(event.width, event.height, event.stride, maxSide))
            return std::nullopt;
        break;
    case EventKind::Idle:
        break;
    case EventKind::Sound: {
        const std::size_t bytes = in.left();
        // Limits the size before anything is allocated for it. The multiple of four also makes the
        // division into 16-bit samples exact: 8192 bytes, the most allowed, give 4096 samples.
        if (bytes == 0 || bytes % kSoundFrameBytes != 0
            || bytes > kMaxSoundFrames * kSoundFrameBytes)
            return std::nullopt;
        event.samples.resize(bytes / sizeof(std::int16_t));
        std::memcpy(event.samples.data(), in.here(), bytes);
        break;
    }
    case EventKind::Error:
        if (in.left() > kMaxTextBytes)
            return std::nullopt;
        event.text.assign(reinterpret_cast<const char*>(in.here()), in.left());
        break;
    case EventKind::Confined:
        // Bits outside kHeldAll refuse the packet, so a new step must be added to that mask before
        // a helper reports it. An empty text is accepted.
        if (!in.get(event.held) || (event.held & ~kHeldAll) != 0 || in.left() > kMaxTextBytes)
            return std::nullopt;
        event.text.assign(reinterpret_cast<const char*>(in.here()), in.left());
        break;
    }
    return event;
}

// Commands carry no `answered`; fields follow the kind byte directly. Play, Pause and FrameTaken
// are one byte, Open 2, Seek 9 and SoundHeard 21.
std::vector<std::uint8_t> encode(const Command& command)
{
    Writer out(static_cast<std::uint8_t>(command.kind));
    if (command.kind == CommandKind::Seek)
        out.put(command.seconds);
    if (command.kind == CommandKind::Open)
        out.put<std::uint8_t>(command.syncToClock ? 1 : 0);
    if (command.kind == CommandKind::SoundHeard)
        out.put(command.generation).put(command.frames).put(command.atNanoseconds);
    return out.take();
}

std::optional<Command> decodeCommand(std::span<const std::uint8_t> packet)
{
    Reader in(packet);
    std::uint8_t kind = 0;
    Command command;
    if (!in.get(kind) || kind < static_cast<std::uint8_t>(CommandKind::Play)
        || kind > static_cast<std::uint8_t>(CommandKind::SoundHeard))
        return std::nullopt;
    command.kind = static_cast<CommandKind>(kind);
    if (command.kind == CommandKind::Seek) {
        if (!in.get(command.seconds) || !isTime(command.seconds))
            return std::nullopt;
    }
    if (command.kind == CommandKind::Open) {
        std::uint8_t sync = 0;
        if (!in.get(sync) || sync > 1)
            return std::nullopt;
        command.syncToClock = sync == 1;
    }
    if (command.kind == CommandKind::SoundHeard) {
        if (!in.get(command.generation) || !in.get(command.frames) || !in.get(command.atNanoseconds)
            || command.atNanoseconds < 0)
            return std::nullopt;
    }
    // Each branch above consumed its own fields, so anything left means a wrong length. This is
    // also the whole length check for kinds without fields: a two-byte Play is refused.
    if (in.left() != 0)
        return std::nullopt;
    return command;
}

void Descriptor::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Forgetting the number makes a second reset, or the destructor after one, do nothing instead
    // of closing a descriptor that has since reused it.
    fd_ = -1;
}

bool sendPacket(
    int socket, std::span<const std::uint8_t> bytes, std::span<const int> fds, int flags)
{
    // iovec has no const form; sendmsg only reads through the pointer.
    iovec vector { const_cast<std::uint8_t*>(bytes.data()), bytes.size() };
    msghdr message {};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    std::vector<char> control(CMSG_SPACE(sizeof(int) * std::max<std::size_t>(fds.size(), 1)));
    if (!fds.empty()) {
        message.msg_control = control.data();
        // The buffer's length counts the padding (CMSG_SPACE), while the header's own length below
        // does not (CMSG_LEN). On 64-bit Linux one descriptor makes them 24 and 20; the receiver
        // works out the count from the unpadded one.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t sent = -1;
    // An interrupted call has sent nothing, so repeating it cannot duplicate a packet.
    // MSG_NOSIGNAL makes a closed peer a plain failure with EPIPE rather than a SIGPIPE that could
    // end the process. The caller still owns `fds` either way, since the receiver gets duplicates.
    do
        sent = ::sendmsg(socket, &message, flags | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(bytes.size());
}

Received receivePacket(int socket, std::span<std::uint8_t> buffer, int flags)
{
    // Room for a few descriptors, so that a sender attaching more than one is seen doing it.
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
    iovec vector { buffer.data(), buffer.size() };
    msghdr message {};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    Received received;
    // Not repeated after a signal, unlike the send: the caller sees -1 with errno EINTR.
    // MSG_CMSG_CLOEXEC sets close-on-exec as the descriptors arrive, leaving no moment in which
    // another thread's fork and exec could inherit them.
    received.size = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
    if (received.size < 0)
        return received;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            // Taking off the header's length leaves the descriptors' bytes: on 64-bit Linux a
            // length of 28 less 16 is 12, so three descriptors.
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                // Each is owned from here on, so a caller that drops the packet, cut or refused,
                // closes them by letting the Received go.
                received.fds.emplace_back(fd);
            }
        }
    // MSG_TRUNC means the packet was longer than `buffer` and its tail is lost; MSG_CTRUNC means
    // the control data did not fit. Descriptors that did arrive are still in `fds`.
    received.cut = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    return received;
}

}  // namespace media::internal::wire

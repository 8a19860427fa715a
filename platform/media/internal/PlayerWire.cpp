// Little-endian fixed layouts: byte 0 the kind, bytes 1–4 `answered` (events only), then the
// kind's fields. Each kind has exactly one length; anything else is refused.
#include "platform/media/internal/PlayerWire.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace media::internal::wire {
namespace {

static_assert(std::endian::native == std::endian::little, "the wire is written as it lies");

class Writer {
public:
    explicit Writer(std::uint8_t kind) { bytes_.push_back(kind); }
    template <typename T> Writer& put(T value)
    {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
        bytes_.insert(bytes_.end(), raw, raw + sizeof value);
        return *this;
    }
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
    case EventKind::SoundStarted:
    case EventKind::Idle:
        return 0;
    case EventKind::Error:
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

bool isFrameShapeAllowed(std::int32_t width, std::int32_t height, std::int32_t stride, int maxSide)
{
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return false;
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
    case EventKind::SoundStarted:
    case EventKind::Idle:
        break;
    case EventKind::Error:
        out.text(event.text);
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
    if (kind < static_cast<std::uint8_t>(EventKind::Ready)
        || kind > static_cast<std::uint8_t>(EventKind::Idle))
        return std::nullopt;
    event.kind = static_cast<EventKind>(kind);
    if (const auto body = fixedBodyBytes(event.kind); body && in.left() != *body)
        return std::nullopt;
    switch (event.kind) {
    case EventKind::Ready: {
        std::uint8_t video = 0;
        std::uint8_t audio = 0;
        in.get(video);
        in.get(audio);
        in.get(event.seconds);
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
    case EventKind::SoundStarted:
    case EventKind::Idle:
        break;
    case EventKind::Error:
        if (in.left() > kMaxTextBytes)
            return std::nullopt;
        event.text.assign(reinterpret_cast<const char*>(in.here()), in.left());
        break;
    }
    return event;
}

std::vector<std::uint8_t> encode(const Command& command)
{
    Writer out(static_cast<std::uint8_t>(command.kind));
    if (command.kind == CommandKind::Seek)
        out.put(command.seconds);
    if (command.kind == CommandKind::Open)
        out.put<std::uint8_t>(command.silence ? 1 : 0)
            .put<std::uint8_t>(command.syncToClock ? 1 : 0);
    return out.take();
}

std::optional<Command> decodeCommand(std::span<const std::uint8_t> packet)
{
    Reader in(packet);
    std::uint8_t kind = 0;
    Command command;
    if (!in.get(kind) || kind < static_cast<std::uint8_t>(CommandKind::Play)
        || kind > static_cast<std::uint8_t>(CommandKind::Open))
        return std::nullopt;
    command.kind = static_cast<CommandKind>(kind);
    if (command.kind == CommandKind::Seek) {
        if (!in.get(command.seconds) || !isTime(command.seconds))
            return std::nullopt;
    }
    if (command.kind == CommandKind::Open) {
        std::uint8_t silence = 0;
        std::uint8_t sync = 0;
        if (!in.get(silence) || !in.get(sync) || silence > 1 || sync > 1)
            return std::nullopt;
        command.silence = silence == 1;
        command.syncToClock = sync == 1;
    }
    if (in.left() != 0)
        return std::nullopt;
    return command;
}

}  // namespace media::internal::wire

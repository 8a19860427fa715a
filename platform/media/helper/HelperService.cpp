// One thread polls the app's socket and an eventfd that the pipeline's bus handler and sound sink
// ring; the queries playbin answers (streams, duration, position) are made there, never on
// GStreamer's threads, and so is the sound sent (SoundSender), within the app's credit. Frames:
// the streaming thread keeps the newest sample; while the app has not taken the frame in the
// buffer, a newer one replaces the waiting one, so a slow app skips frames and the pipeline never
// waits on it. The end is told once all the sound before it was sent. A failed send means the
// app is gone: the helper ends at once.
#include "platform/media/helper/HelperService.h"

#include "platform/media/helper/SoundSender.h"
#include "platform/media/internal/PlayerWire.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace media::helper {
namespace {

using internal::wire::CommandKind;
using internal::wire::Event;
using internal::wire::EventKind;

constexpr int kPositionMilliseconds = 100;

std::int64_t monotonicNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Times the wire takes: what GStreamer reports for an unknown time (as a huge or negative one)
// counts as 0.
Event eventOf(EventKind kind, double seconds = 0)
{
    Event event;
    event.kind = kind;
    event.seconds = std::isfinite(seconds) && seconds > 0 && seconds <= internal::wire::kMaxSeconds
        ? seconds
        : 0;
    return event;
}

class Channel {
public:
    explicit Channel(int socket)
        : socket_(socket)
    {
    }

    // Sends `event` (with `fd` attached when not -1); ends the process when the app is gone.
    void send(Event event, int fd = -1)
    {
        event.answered = answered.load();
        const auto bytes = internal::wire::encode(event);
        std::lock_guard lock(mutex_);
        if (!internal::wire::sendPacket(
                socket_, bytes, fd >= 0 ? std::span(&fd, 1) : std::span<const int> {}))
            ::_exit(0);
    }

    std::atomic<std::uint32_t> answered { 0 };

private:
    int socket_;
    std::mutex mutex_;
};

// The frame buffer: a sealed memfd that holds one frame. It is made and its pages touched before
// the helper says it is idle, large enough for 1080p, so that the first frame is neither waited
// for by a new buffer nor by its page faults; a larger picture gets a buffer of its own. Each
// new shape is told with the buffer's descriptor (FrameBuffer), then each frame (Frame).
class FrameWriter {
public:
    static constexpr std::size_t kFirstBytes = 1920 * 1088 * 4;

    FrameWriter(Channel& channel, int maxSide)
        : channel_(channel)
        , maxSide_(maxSide)
    {
        allocate(kFirstBytes);
    }
    ~FrameWriter()
    {
        drop();
        release();
    }

    // Streaming thread.
    void offer(GstSample* sample)
    {
        std::lock_guard lock(mutex_);
        if (pending_)
            gst_sample_unref(pending_);
        pending_ = gst_sample_ref(sample);
        if (!inFlight_)
            sendPending();
    }

    // The app copied the frame: the next may be written.
    void taken()
    {
        std::lock_guard lock(mutex_);
        inFlight_ = false;
        if (pending_)
            sendPending();
    }

    // After a seek, a frame from before it is not shown.
    void drop()
    {
        std::lock_guard lock(mutex_);
        if (pending_)
            gst_sample_unref(pending_);
        pending_ = nullptr;
    }

private:
    void sendPending()
    {
        GstSample* sample = std::exchange(pending_, nullptr);
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstVideoInfo info;
        GstVideoFrame frame;
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
            || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
            gst_sample_unref(sample);
            return;
        }
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
        if (width >= 1 && height >= 1 && width <= maxSide_ && height <= maxSide_
            && shape(width, height)) {
            const auto* source
                = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            const auto sourceStride
                = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
            const std::size_t row = static_cast<std::size_t>(width) * 4;
            for (int y = 0; y < height; ++y)
                std::memcpy(map_ + static_cast<std::size_t>(y) * row,
                    source + static_cast<std::size_t>(y) * sourceStride, row);
            inFlight_ = true;
            channel_.send(eventOf(EventKind::Frame, Pipeline::positionOf(sample)));
        }
        gst_video_frame_unmap(&frame);
        gst_sample_unref(sample);
    }

    // Frames of width × height from now on: a larger buffer when they do not fit, and the app
    // told of the shape. False when no buffer could be made.
    bool shape(int width, int height)
    {
        if (width == width_ && height == height_)
            return true;
        const std::size_t bytes
            = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
        if (bytes > size_ && !allocate(bytes))
            return false;
        width_ = width;
        height_ = height;
        Event event = eventOf(EventKind::FrameBuffer);
        event.width = width;
        event.height = height;
        event.stride = width * 4;
        channel_.send(event, fd_);
        return true;
    }

    // A new sealed buffer of `bytes`, its pages touched; the old one goes.
    bool allocate(std::size_t bytes)
    {
        release();
        const int fd = ::memfd_create("orbalt-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0)
            return false;
        void* map = MAP_FAILED;
        if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0)
            map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
        // The app maps it too: sealed, it cannot be cut under the app's reader.
        if (map == MAP_FAILED
            || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
            if (map != MAP_FAILED)
                ::munmap(map, bytes);
            ::close(fd);
            return false;
        }
        fd_ = fd;
        map_ = static_cast<std::uint8_t*>(map);
        size_ = bytes;
        width_ = height_ = 0;
        return true;
    }

    void release()
    {
        if (map_)
            ::munmap(map_, size_);
        if (fd_ >= 0)
            ::close(fd_);
        map_ = nullptr;
        fd_ = -1;
        size_ = 0;
        width_ = height_ = 0;
    }

    Channel& channel_;
    const int maxSide_;
    std::mutex mutex_;
    GstSample* pending_ = nullptr;
    bool inFlight_ = false;
    int fd_ = -1;
    std::uint8_t* map_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// The pipeline's events, from GStreamer's threads to the serving thread.
class EventQueue {
public:
    EventQueue()
        : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    ~EventQueue()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int fd() const { return fd_; }

    void push(Pipeline::Event event, const std::string& text)
    {
        {
            std::lock_guard lock(mutex_);
            events_.emplace_back(event, text);
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
    }

    std::deque<std::pair<Pipeline::Event, std::string>> take()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof count);
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

private:
    int fd_;
    std::mutex mutex_;
    std::deque<std::pair<Pipeline::Event, std::string>> events_;
};

// One command from the app; a descriptor comes with Open alone. Nothing when the app closed its
// end (`closed`) or sent what the wire refuses.
std::optional<internal::wire::Command> receive(int socket, int& file, bool& closed)
{
    std::uint8_t packet[internal::wire::kMaxPacketBytes + 1];
    internal::wire::Received received;
    do
        received = internal::wire::receivePacket(socket, packet, 0);
    while (received.size < 0 && errno == EINTR);
    const ssize_t size = received.size;
    closed = size <= 0;
    auto command = closed || received.cut
        ? std::nullopt
        : internal::wire::decodeCommand({ packet, static_cast<std::size_t>(size) });
    const bool opening = command && command->kind == CommandKind::Open;
    if (opening && received.fds.size() == 1) {
        file = received.fds[0].release();
        return command;
    }
    // Any other descriptor is closed with `received`.
    return opening || !received.fds.empty() ? std::nullopt : command;
}

}  // namespace

int serve(const ServiceOptions& options)
{
    Channel channel(options.socket);
    FrameWriter frames(channel, options.maxSide);
    channel.send(eventOf(EventKind::Idle));
    int file = -1;
    bool closed = false;
    const auto open = receive(options.socket, file, closed);
    if (closed)
        return 0;
    if (!open || open->kind != CommandKind::Open)
        return 2;
    Pipeline::Options settings;
    settings.fd = file;
    settings.maxSide = options.maxSide;
    settings.syncToClock = open->syncToClock;

    EventQueue events;
    std::string problem;
    Pipeline::Callbacks callbacks;
    callbacks.event
        = [&events](Pipeline::Event event, const std::string& text) { events.push(event, text); };
    callbacks.frame = [&frames](GstSample* sample) { frames.offer(sample); };
    auto pipeline = Pipeline::create(settings, std::move(callbacks), problem);
    if (!pipeline) {
        Event error = eventOf(EventKind::Error);
        error.text = problem;
        channel.send(error);
        return 1;
    }
    SoundSender sound([&channel](std::span<const std::int16_t> samples) {
        Event event = eventOf(EventKind::Sound);
        event.samples.assign(samples.begin(), samples.end());
        channel.send(std::move(event));
    });
    // Where the pictures are, when the app has not yet said what it heard (or there is no sound).
    auto position
        = [&] { return sound.heardPosition(monotonicNow()).value_or(pipeline->position()); };
    if (options.beforeReading) {
        const Confinement confinement = options.beforeReading();
        Event confined = eventOf(EventKind::Confined);
        confined.held = static_cast<std::uint8_t>(
            (confinement.addressSpace ? internal::wire::kHeldAddressSpace : 0)
            | (confinement.network ? internal::wire::kHeldNetwork : 0)
            | (confinement.paths ? internal::wire::kHeldPaths : 0)
            | (confinement.systemCalls ? internal::wire::kHeldSystemCalls : 0)
            | (confinement.processes ? internal::wire::kHeldProcesses : 0));
        confined.text = confinement.skipped;
        channel.send(confined);
    }
    pipeline->start();

    bool ready = false;
    bool playing = false;
    // An end waiting for the sound before it to be sent: its duration.
    std::optional<double> endWaiting;
    // Told every kPositionMilliseconds while playing, whatever else comes meanwhile: the app's
    // reports of what was heard come more often than that.
    auto positionDue = std::chrono::steady_clock::now();
    for (;;) {
        pollfd fds[2] = { { options.socket, POLLIN, 0 }, { events.fd(), POLLIN, 0 } };
        const auto untilPosition = std::chrono::duration_cast<std::chrono::milliseconds>(
            positionDue - std::chrono::steady_clock::now());
        const int got = ::poll(fds, 2,
            playing ? static_cast<int>(std::max<long long>(0, untilPosition.count()) + 1) : -1);
        if (got < 0 && errno != EINTR)
            return 0;
        if (playing && std::chrono::steady_clock::now() >= positionDue) {
            channel.send(eventOf(EventKind::Position, position()));
            positionDue = std::chrono::steady_clock::now()
                + std::chrono::milliseconds(kPositionMilliseconds);
        }
        if (got > 0 && (fds[1].revents & POLLIN) != 0) {
            for (auto& [event, text] : events.take()) {
                switch (event) {
                case Pipeline::Event::Error: {
                    Event error = eventOf(EventKind::Error);
                    error.text = text;
                    channel.send(error);
                    break;
                }
                case Pipeline::Event::End: {
                    pipeline->markEnded();
                    playing = false;
                    // A stream without a length in its header (a plain MP3) is measured by
                    // playing it.
                    const double duration = pipeline->duration();
                    endWaiting = duration > 0 ? duration : pipeline->position();
                    break;
                }
                case Pipeline::Event::AsyncDone: {
                    const double duration = pipeline->duration();
                    if (ready) {
                        if (duration > 0)
                            channel.send(eventOf(EventKind::Duration, duration));
                        channel.send(eventOf(EventKind::Position, position()));
                        break;
                    }
                    ready = true;
                    Event opened = eventOf(EventKind::Ready, duration);
                    opened.hasVideo = pipeline->videoStreams() > 0;
                    opened.hasAudio = pipeline->audioStreams() > 0;
                    if (!opened.hasVideo && !opened.hasAudio) {
                        opened = eventOf(EventKind::Error);
                        opened.text = "the file holds no sound or picture";
                    }
                    channel.send(opened);
                    break;
                }
                case Pipeline::Event::DurationChanged:
                    if (const double duration = pipeline->duration(); duration > 0)
                        channel.send(eventOf(EventKind::Duration, duration));
                    break;
                case Pipeline::Event::SoundReady:
                    break;
                }
            }
        }
        if (got > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            int another = -1;
            const auto command = receive(options.socket, another, closed);
            if (closed)
                return 0;
            if (!command || command->kind == CommandKind::Open) {
                if (another >= 0)
                    ::close(another);
                return 2;
            }
            double at = 0;
            switch (command->kind) {
            case CommandKind::Play:
                pipeline->play();
                playing = true;
                positionDue = std::chrono::steady_clock::now()
                    + std::chrono::milliseconds(kPositionMilliseconds);
                sound.setPlaying(true, monotonicNow());
                at = position();
                break;
            case CommandKind::Pause:
                pipeline->pause();
                playing = false;
                sound.setPlaying(false, monotonicNow());
                at = position();
                break;
            case CommandKind::Seek:
                frames.drop();
                endWaiting.reset();
                // Where a demuxer cannot seek (a file without an index), the answer says where
                // the player stays.
                at = pipeline->seek(command->seconds) ? command->seconds : pipeline->position();
                // The sound from here on is this seek's, numbered as the app numbered it.
                sound.restart(channel.answered + 1);
                break;
            case CommandKind::FrameTaken:
                frames.taken();
                break;
            case CommandKind::SoundHeard:
                sound.heard(*command, *pipeline, settings.syncToClock);
                break;
            case CommandKind::Open:
                break;
            }
            // Play, Pause and Seek are counted and answered; the rest are not commands.
            if (command->kind == CommandKind::Play || command->kind == CommandKind::Pause
                || command->kind == CommandKind::Seek) {
                ++channel.answered;
                channel.send(eventOf(EventKind::Position, at));
            }
        }
        sound.pump(*pipeline);
        if (endWaiting && sound.isIdle()) {
            channel.send(eventOf(EventKind::End, *endWaiting));
            endWaiting.reset();
        }
    }
}

}  // namespace media::helper

// playbin does the demuxing and decoding; its bus is read synchronously on the thread that posts
// (no GLib main loop runs here) and each message of interest is handed to the main queue. A
// LocalFileGuard keeps playbin to the file and to pictures within kMaxPictureSide: what it
// refuses arrives as an error on the bus, and the player fails as for a damaged file.
#include "platform/media/MediaPlayer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/media/internal/LocalFileGuard.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace media {
namespace {

enum BusKind { kError, kEnd, kAsyncDone, kDurationChanged };

constexpr guint kPlayFlagText = 1 << 2;

std::atomic<int> g_output { -1 };
std::atomic<bool> g_sync { true };

bool initGStreamer(std::string& problem)
{
    static std::once_flag once;
    static std::string initProblem;
    std::call_once(once, [] {
        GError* error = nullptr;
        if (!gst_init_check(nullptr, nullptr, &error)) {
            initProblem = error ? error->message : "GStreamer did not start";
            if (error)
                g_error_free(error);
        }
    });
    problem = initProblem;
    return problem.empty();
}

AudioOutput outputFromSettings()
{
    const char* value = std::getenv("ORBALT_AUDIO_OUTPUT");
    return value && std::string_view(value) == "silence" ? AudioOutput::Silence
                                                         : AudioOutput::Default;
}

// An opaque BGRA frame as premultiplied ARGB32 (the same bytes on a little-endian machine).
std::shared_ptr<ui::Image> imageFrom(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return nullptr;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return nullptr;
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    auto image = std::make_shared<ui::Image>(width, height, 1.0);
    const auto* source = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int sourceStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(image->pixels() + static_cast<std::size_t>(y) * image->stride(),
            source + static_cast<std::size_t>(y) * sourceStride,
            static_cast<std::size_t>(width) * 4);
    gst_video_frame_unmap(&frame);
    return image;
}

}  // namespace

struct MediaPlayer::Pipeline {
    // Declared first, so it is destroyed last: the playbin is stopped in the destructor's body.
    std::unique_ptr<internal::LocalFileGuard> guard;
    GstElement* playbin = nullptr;
    std::weak_ptr<MediaPlayer> owner;
    std::mutex mutex;
    std::shared_ptr<ui::Image> pending;
    bool wakePosted = false;

    ~Pipeline()
    {
        if (!playbin)
            return;
        // Stops and joins the streaming threads; nothing calls back into this object after.
        gst_element_set_state(playbin, GST_STATE_NULL);
        if (GstBus* bus = gst_element_get_bus(playbin)) {
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
        }
        gst_object_unref(playbin);
    }

    void post(BusKind kind, std::string text)
    {
        foundation::DispatchQueue::main()->async([owner = owner, kind, text = std::move(text)] {
            if (auto player = owner.lock())
                player->busMessage(kind, text);
        });
    }

    // Streaming thread: keep only the newest frame; one wake-up at a time.
    void frame(GstSample* sample)
    {
        auto image = imageFrom(sample);
        if (!image)
            return;
        bool wake = false;
        {
            std::lock_guard lock(mutex);
            pending = std::move(image);
            wake = !wakePosted;
            wakePosted = true;
        }
        if (wake)
            foundation::DispatchQueue::main()->async([owner = owner] {
                if (auto player = owner.lock())
                    player->frameArrived();
            });
    }

    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<Pipeline*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            std::string text = error ? error->message : "playback error";
            if (debug)
                foundation::logDebug("media", debug);
            if (error)
                g_error_free(error);
            g_free(debug);
            self->post(kError, std::move(text));
            break;
        }
        case GST_MESSAGE_EOS:
            self->post(kEnd, {});
            break;
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->playbin))
                self->post(kAsyncDone, {});
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            self->post(kDurationChanged, {});
            break;
        default:
            break;
        }
        return GST_BUS_DROP;
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
            static_cast<Pipeline*>(data)->frame(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }

    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data)
    {
        if (GstSample* sample = gst_app_sink_pull_preroll(sink)) {
            static_cast<Pipeline*>(data)->frame(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
};

std::shared_ptr<MediaPlayer> MediaPlayer::create(
    const std::filesystem::path& path, std::weak_ptr<MediaPlayerDelegate> delegate)
{
    std::shared_ptr<MediaPlayer> player(new MediaPlayer());
    player->delegate_ = std::move(delegate);
    player->start(path);
    return player;
}

MediaPlayer::~MediaPlayer()
{
    if (openTimer_)
        if (auto clock = foundation::Clock::shared())
            clock->cancel(openTimer_);
}

void MediaPlayer::setAudioOutput(AudioOutput output)
{
    g_output = static_cast<int>(output);
}

AudioOutput MediaPlayer::audioOutput()
{
    const int output = g_output.load();
    return output < 0 ? outputFromSettings() : static_cast<AudioOutput>(output);
}

void MediaPlayer::setSyncToClock(bool sync)
{
    g_sync = sync;
}

void MediaPlayer::start(const std::filesystem::path& path)
{
    std::string problem;
    if (!initGStreamer(problem)) {
        failure_ = problem;
        state_ = PlaybackState::Failed;
        return;
    }
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &error);
    if (!uri) {
        failure_ = error ? error->message : "no file address";
        if (error)
            g_error_free(error);
        state_ = PlaybackState::Failed;
        return;
    }
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* videoSink = gst_element_factory_make("appsink", nullptr);
    GstElement* audioSink = gst_element_factory_make(
        audioOutput() == AudioOutput::Silence ? "fakesink" : "autoaudiosink", nullptr);
    if (!playbin || !videoSink || !audioSink) {
        for (GstElement* e : { playbin, videoSink, audioSink })
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        g_free(uri);
        failure_ = "GStreamer's playbin or sinks are not installed";
        state_ = PlaybackState::Failed;
        return;
    }
    pipeline_ = std::make_shared<Pipeline>();
    pipeline_->playbin = GST_ELEMENT(gst_object_ref_sink(playbin));
    pipeline_->owner = weak_from_this();
    pipeline_->guard = std::make_unique<internal::LocalFileGuard>(uri, kMaxPictureSide);
    pipeline_->guard->attach(playbin);

    const bool sync = g_sync.load();
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", nullptr);
    gst_app_sink_set_caps(GST_APP_SINK(videoSink), caps);
    gst_caps_unref(caps);
    g_object_set(videoSink, "sync", sync ? TRUE : FALSE, "qos", sync ? TRUE : FALSE, "max-buffers",
        1u, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.new_sample = &Pipeline::onSample;
    callbacks.new_preroll = &Pipeline::onPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, pipeline_.get(), nullptr);
    // A fake sink does not wait for the clock unless told: silent sound still plays in time.
    g_object_set(audioSink, "sync", sync ? TRUE : FALSE, nullptr);

    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, "flags",
        flags & ~kPlayFlagText, nullptr);
    g_free(uri);

    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &Pipeline::onBus, pipeline_.get(), nullptr);
    gst_object_unref(bus);

    std::weak_ptr<MediaPlayer> weak = weak_from_this();
    if (auto clock = foundation::Clock::shared())
        openTimer_ = clock->after(kOpenSeconds, [weak] {
            if (auto self = weak.lock()) {
                self->openTimer_ = 0;
                if (self->state_ == PlaybackState::Loading)
                    self->fail("the file did not decode in time");
            }
        });
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        // The error message, if any, is already on its way to the main queue.
        foundation::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock(); self && self->state_ == PlaybackState::Loading)
                self->fail("the file could not be opened");
        });
    }
}

void MediaPlayer::busMessage(int kind, std::string text)
{
    if (state_ == PlaybackState::Failed)
        return;
    switch (kind) {
    case kError:
        fail(text);
        break;
    case kEnd: {
        // A stream without a length in its header (a plain MP3) is measured by playing it.
        refreshDuration();
        if (duration_ <= 0)
            duration_ = position();
        state_ = PlaybackState::Ended;
        wantsPlay_ = false;
        if (auto d = delegate_.lock())
            d->mediaPlayerDidReachEnd(*this);
        break;
    }
    case kAsyncDone:
        if (state_ != PlaybackState::Loading) {
            refreshDuration();
            break;
        }
        {
            gint videos = 0;
            gint audios = 0;
            g_object_get(pipeline_->playbin, "n-video", &videos, "n-audio", &audios, nullptr);
            hasVideo_ = videos > 0;
            hasAudio_ = audios > 0;
        }
        if (!hasVideo_ && !hasAudio_) {
            fail("the file holds no sound or picture");
            break;
        }
        refreshDuration();
        stopOpenTimer();
        state_ = PlaybackState::Paused;
        if (auto d = delegate_.lock())
            d->mediaPlayerDidBecomeReady(*this);
        if (wantsPlay_ && state_ == PlaybackState::Paused)
            play();
        break;
    case kDurationChanged:
        refreshDuration();
        break;
    default:
        break;
    }
}

void MediaPlayer::stopOpenTimer()
{
    if (!openTimer_)
        return;
    if (auto clock = foundation::Clock::shared())
        clock->cancel(openTimer_);
    openTimer_ = 0;
}

void MediaPlayer::refreshDuration()
{
    gint64 length = 0;
    if (pipeline_ && gst_element_query_duration(pipeline_->playbin, GST_FORMAT_TIME, &length)
        && length > 0)
        duration_ = static_cast<double>(length) / GST_SECOND;
}

void MediaPlayer::frameArrived()
{
    {
        std::lock_guard lock(pipeline_->mutex);
        pipeline_->wakePosted = false;
        if (!pipeline_->pending)
            return;
        frame_ = std::move(pipeline_->pending);
    }
    ++framesShown_;
    if (auto d = delegate_.lock())
        d->mediaPlayerDidShowFrame(*this);
}

void MediaPlayer::fail(const std::string& reason)
{
    stopOpenTimer();
    state_ = PlaybackState::Failed;
    wantsPlay_ = false;
    failure_ = reason;
    foundation::logInfo("media", "cannot play: " + reason);
    if (pipeline_)
        gst_element_set_state(pipeline_->playbin, GST_STATE_NULL);
    if (auto d = delegate_.lock())
        d->mediaPlayerDidFail(*this, reason);
}

void MediaPlayer::play()
{
    switch (state_) {
    case PlaybackState::Loading:
        wantsPlay_ = true;
        return;
    case PlaybackState::Failed:
    case PlaybackState::Playing:
        return;
    case PlaybackState::Ended:
        gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
        gst_element_seek_simple(pipeline_->playbin, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0);
        break;
    case PlaybackState::Paused:
        break;
    }
    state_ = PlaybackState::Playing;
    gst_element_set_state(pipeline_->playbin, GST_STATE_PLAYING);
}

void MediaPlayer::pause()
{
    if (state_ == PlaybackState::Loading) {
        wantsPlay_ = false;
        return;
    }
    if (state_ != PlaybackState::Playing)
        return;
    state_ = PlaybackState::Paused;
    gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
}

bool MediaPlayer::seek(double seconds)
{
    if (state_ == PlaybackState::Loading || state_ == PlaybackState::Failed)
        return false;
    if (seconds < 0)
        seconds = 0;
    if (duration_ > 0 && seconds > duration_)
        seconds = duration_;
    if (state_ == PlaybackState::Ended) {
        // From the end the player waits, paused, at the new place.
        gst_element_set_state(pipeline_->playbin, GST_STATE_PAUSED);
        state_ = PlaybackState::Paused;
    }
    return gst_element_seek_simple(pipeline_->playbin, GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        static_cast<gint64>(seconds * GST_SECOND));
}

double MediaPlayer::position() const
{
    if (state_ == PlaybackState::Ended)
        return duration_;
    gint64 at = 0;
    if (!pipeline_ || state_ == PlaybackState::Failed
        || !gst_element_query_position(pipeline_->playbin, GST_FORMAT_TIME, &at) || at < 0)
        return 0;
    return static_cast<double>(at) / GST_SECOND;
}

}  // namespace media

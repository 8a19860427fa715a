// playbin does the demuxing and decoding; its bus is read synchronously on the thread that posts
// (no GLib main loop runs here) and each message of interest is handed to the event callback. A
// LocalFileGuard keeps playbin to the file, the player's elements and pictures within the bound:
// what it refuses arrives as an error on the bus, and the file fails as a damaged one would.
// The sound sink does not wait for the clock (the app plays the sound and keeps its time); the
// picture sink does, on a system clock of the pipeline's own whose calibration followHeard()
// moves.
#include "platform/media/helper/Pipeline.h"

#include "platform/media/helper/DescriptorSource.h"
#include "platform/media/helper/LocalFileGuard.h"
#include "platform/media/helper/PlayerElements.h"
#include "platform/media/internal/PlayerWire.h"

#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

namespace media::helper {
namespace {

constexpr guint kPlayFlagText = 1 << 2;

// A second of silence as MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz): each a header and
// zeros, which decode to silence.
std::string silentMp3()
{
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x64';
    std::string stream;
    for (int i = 0; i < 38; ++i)
        stream += frame;
    return stream;
}

}  // namespace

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
        } else if (!registerSources()) {
            initProblem = "the player's sources did not register";
        }
    });
    problem = initProblem;
    return problem.empty();
}

struct Pipeline::Glue {
    // Declared first, so it is destroyed last: the playbin is stopped in the destructor's body.
    std::unique_ptr<LocalFileGuard> guard;
    GstElement* playbin = nullptr;
    GstElement* videoSink = nullptr;
    GstElement* audioSink = nullptr;
    GstClock* clock = nullptr;
    int file = -1;  // allowed to orbaltfdsrc while the playbin lives
    Callbacks callbacks;

    ~Glue()
    {
        if (playbin) {
            // Stops and joins the streaming threads; nothing calls back into this object after.
            gst_element_set_state(playbin, GST_STATE_NULL);
            if (GstBus* bus = gst_element_get_bus(playbin)) {
                gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
                gst_object_unref(bus);
            }
            gst_object_unref(playbin);
        }
        for (GstElement* sink : { videoSink, audioSink })
            if (sink) {
                // A sink never linked (a silent video) is stopped here.
                gst_element_set_state(sink, GST_STATE_NULL);
                gst_object_unref(sink);
            }
        if (clock)
            gst_object_unref(clock);
        if (file >= 0)
            forgetDescriptor(file);
    }

    void emit(Event event, const std::string& text = {})
    {
        if (callbacks.event)
            callbacks.event(event, text);
    }

    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<Glue*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(message, &error, &debug);
            const std::string text = error ? error->message : "playback error";
            if (error)
                g_error_free(error);
            g_free(debug);
            self->emit(Event::Error, text);
            break;
        }
        case GST_MESSAGE_EOS:
            self->emit(Event::End);
            break;
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->playbin))
                self->emit(Event::AsyncDone);
            break;
        case GST_MESSAGE_DURATION_CHANGED:
            self->emit(Event::DurationChanged);
            break;
        case GST_MESSAGE_ELEMENT:
            // A reference movie: its demuxer says where the movie is instead, before it fails.
            if (gst_message_has_name(message, "redirect")) {
                const GstStructure* structure = gst_message_get_structure(message);
                const char* location = gst_structure_get_string(structure, "new-location");
                self->guard->refuseReference(GST_IS_ELEMENT(GST_MESSAGE_SRC(message))
                        ? GST_ELEMENT(GST_MESSAGE_SRC(message))
                        : self->playbin,
                    location ? location : "another address");
            }
            break;
        default:
            break;
        }
        return GST_BUS_DROP;
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
            static_cast<Glue*>(data)->callbacks.frame(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }

    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data)
    {
        if (GstSample* sample = gst_app_sink_pull_preroll(sink)) {
            static_cast<Glue*>(data)->callbacks.frame(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }

    // The sound stays in its sink until the controlling thread takes it.
    static GstFlowReturn onSound(GstAppSink*, gpointer data)
    {
        static_cast<Glue*>(data)->emit(Event::SoundReady);
        return GST_FLOW_OK;
    }
    // So are its stream's events (a gap where a stream that ended early waits for the others),
    // queued in order with the sound; the sink handles them as it would.
    static gboolean onSoundEvent(GstAppSink*, gpointer data)
    {
        static_cast<Glue*>(data)->emit(Event::SoundReady);
        return FALSE;
    }
};

std::unique_ptr<Pipeline> Pipeline::create(
    const Options& options, Callbacks callbacks, std::string& problem)
{
    if (!initGStreamer(problem))
        return nullptr;
    if (options.fd < 0) {
        problem = "no file to read";
        return nullptr;
    }
    gchar* uri = g_strdup(descriptorUri(options.fd).c_str());
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* videoSink = gst_element_factory_make("appsink", nullptr);
    GstElement* audioSink = gst_element_factory_make("appsink", nullptr);
    GstClock* clock = GST_CLOCK(gst_object_ref_sink(
        g_object_new(GST_TYPE_SYSTEM_CLOCK, "clock-type", GST_CLOCK_TYPE_MONOTONIC, nullptr)));
    if (!playbin || !videoSink || !audioSink) {
        gst_object_unref(clock);
        for (GstElement* e : { playbin, videoSink, audioSink })
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        g_free(uri);
        problem = "GStreamer's playbin or sinks are not installed";
        return nullptr;
    }
    std::unique_ptr<Pipeline> pipeline(new Pipeline());
    pipeline->glue_ = std::make_unique<Glue>();
    Glue& glue = *pipeline->glue_;
    glue.callbacks = std::move(callbacks);
    glue.playbin = GST_ELEMENT(gst_object_ref_sink(playbin));
    glue.videoSink = GST_ELEMENT(gst_object_ref_sink(videoSink));
    glue.audioSink = GST_ELEMENT(gst_object_ref_sink(audioSink));
    glue.clock = clock;
    glue.file = options.fd;
    allowDescriptor(glue.file);
    glue.guard = std::make_unique<LocalFileGuard>(uri, options.maxSide);
    glue.guard->attach(playbin);

    const bool sync = options.syncToClock;
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", nullptr);
    gst_app_sink_set_caps(GST_APP_SINK(videoSink), caps);
    gst_caps_unref(caps);
    g_object_set(videoSink, "sync", sync ? TRUE : FALSE, "qos", sync ? TRUE : FALSE, "max-buffers",
        1u, nullptr);
    GstAppSinkCallbacks sinkCallbacks {};
    sinkCallbacks.new_sample = &Glue::onSample;
    sinkCallbacks.new_preroll = &Glue::onPreroll;
    gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &sinkCallbacks, &glue, nullptr);
    // The sound in the one format the app takes; playbin converts and resamples to it.
    GstCaps* soundCaps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE",
        "layout", G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, internal::wire::kSoundRate,
        "channels", G_TYPE_INT, internal::wire::kSoundChannels, nullptr);
    gst_app_sink_set_caps(GST_APP_SINK(audioSink), soundCaps);
    gst_caps_unref(soundCaps);
    // Taken as the app's credit allows; the stream waits meanwhile.
    g_object_set(
        audioSink, "sync", FALSE, "max-buffers", kSoundSamplesHeld, "drop", FALSE, nullptr);
    GstAppSinkCallbacks soundCallbacks {};
    soundCallbacks.new_sample = &Glue::onSound;
    soundCallbacks.new_preroll = &Glue::onSound;
    soundCallbacks.new_event = &Glue::onSoundEvent;
    gst_app_sink_set_callbacks(GST_APP_SINK(audioSink), &soundCallbacks, &glue, nullptr);
    gst_pipeline_use_clock(GST_PIPELINE(playbin), clock);

    guint flags = 0;
    g_object_get(playbin, "flags", &flags, nullptr);
    g_object_set(playbin, "uri", uri, "video-sink", videoSink, "audio-sink", audioSink, "flags",
        flags & ~kPlayFlagText, nullptr);
    g_free(uri);

    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &Glue::onBus, &glue, nullptr);
    gst_object_unref(bus);
    return pipeline;
}

Pipeline::~Pipeline() = default;

bool Pipeline::start()
{
    return gst_element_set_state(glue_->playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

void Pipeline::play()
{
    gst_element_set_state(glue_->playbin, GST_STATE_PLAYING);
}

void Pipeline::pause()
{
    gst_element_set_state(glue_->playbin, GST_STATE_PAUSED);
}

bool Pipeline::seek(double seconds)
{
    if (ended_) {
        // From the end the player waits, paused, at the new place.
        gst_element_set_state(glue_->playbin, GST_STATE_PAUSED);
        ended_ = false;
    }
    return gst_element_seek_simple(glue_->playbin, GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
        static_cast<gint64>(seconds * GST_SECOND));
}

GstMiniObject* Pipeline::takeSound()
{
    auto* sink = GST_APP_SINK(glue_->audioSink);
    if (GstMiniObject* next = gst_app_sink_try_pull_object(sink, 0))
        return next;
    return GST_MINI_OBJECT_CAST(gst_app_sink_try_pull_preroll(sink, 0));
}

bool Pipeline::soundEnded() const
{
    return gst_app_sink_is_eos(GST_APP_SINK(glue_->audioSink));
}

bool Pipeline::isPlaying() const
{
    GstState state = GST_STATE_NULL;
    GstState pending = GST_STATE_VOID_PENDING;
    return gst_element_get_state(glue_->playbin, &state, &pending, 0) == GST_STATE_CHANGE_SUCCESS
        && state == GST_STATE_PLAYING;
}

void Pipeline::followHeard(std::int64_t heardRunning, std::int64_t atNanoseconds)
{
    if (!isPlaying() || atNanoseconds < 0 || heardRunning < 0)
        return;
    GstClockTime internal = 0;
    GstClockTime external = 0;
    GstClockTime numerator = 1;
    GstClockTime denominator = 1;
    gst_clock_get_calibration(glue_->clock, &internal, &external, &numerator, &denominator);
    // The clock is the system's monotonic one: its own time at the report is the report's.
    const auto at = static_cast<GstClockTime>(atNanoseconds);
    const GstClockTime clockAt = gst_clock_adjust_with_calibration(
        glue_->clock, at, internal, external, numerator, denominator);
    const GstClockTime base = gst_element_get_base_time(glue_->playbin);
    // The picture sink shows a frame at its running time plus the pipeline's latency.
    const GstClockTime wanted = base + static_cast<GstClockTime>(heardRunning)
        + gst_base_sink_get_latency(GST_BASE_SINK(glue_->videoSink));
    // A millisecond either way is not worth a step.
    constexpr GstClockTimeDiff kSlack = GST_MSECOND;
    const GstClockTimeDiff error = GST_CLOCK_DIFF(clockAt, wanted);
    if (error > -kSlack && error < kSlack)
        return;
    // From the report on, the clock reads what the sound heard then says.
    gst_clock_set_calibration(glue_->clock, at, wanted, 1, 1);
}

std::optional<Pipeline::Times> Pipeline::timesOf(GstSample* sample)
{
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    const GstSegment* segment = sample ? gst_sample_get_segment(sample) : nullptr;
    if (!buffer || !segment || !GST_BUFFER_PTS_IS_VALID(buffer)
        || segment->format != GST_FORMAT_TIME)
        return std::nullopt;
    const guint64 running
        = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    const guint64 stream
        = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    // Past what the wire says of any time (some 115 days), a time is no time.
    constexpr guint64 kLongest = static_cast<guint64>(internal::wire::kMaxSeconds) * GST_SECOND;
    if (!GST_CLOCK_TIME_IS_VALID(running) || !GST_CLOCK_TIME_IS_VALID(stream) || running > kLongest
        || stream > kLongest)
        return std::nullopt;
    return Times { static_cast<std::int64_t>(running), static_cast<std::int64_t>(stream) };
}

double Pipeline::position() const
{
    gint64 at = 0;
    if (!gst_element_query_position(glue_->playbin, GST_FORMAT_TIME, &at) || at < 0)
        return 0;
    return static_cast<double>(at) / GST_SECOND;
}

double Pipeline::duration() const
{
    gint64 length = 0;
    if (!gst_element_query_duration(glue_->playbin, GST_FORMAT_TIME, &length) || length <= 0)
        return 0;
    return static_cast<double>(length) / GST_SECOND;
}

int Pipeline::videoStreams() const
{
    gint videos = 0;
    g_object_get(glue_->playbin, "n-video", &videos, nullptr);
    return videos;
}

int Pipeline::audioStreams() const
{
    gint audios = 0;
    g_object_get(glue_->playbin, "n-audio", &audios, nullptr);
    return audios;
}

double Pipeline::positionOf(GstSample* sample)
{
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    const GstSegment* segment = sample ? gst_sample_get_segment(sample) : nullptr;
    if (!buffer || !segment || !GST_BUFFER_PTS_IS_VALID(buffer))
        return 0;
    // A frame before the segment's start (kept for decoding) has no stream time.
    const guint64 at = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    return GST_CLOCK_TIME_IS_VALID(at) ? static_cast<double>(at) / GST_SECOND : 0;
}

void Pipeline::preload()
{
    // One of each: a first instance initialises its class, which otherwise the tap pays for.
    auto make = [](std::string_view name) {
        const std::string factory(name);
        if (GstElement* element = gst_element_factory_make(factory.c_str(), nullptr))
            gst_object_unref(gst_object_ref_sink(element));
    };
    for (auto list : { firstReaderElements(), streamElements() })
        for (std::string_view name : list)
            make(name);
    for (std::string_view name : { "playbin", "uridecodebin", "decodebin", "playsink",
             kDescriptorSourceName, "typefind", "multiqueue", "queue", "appsink", "videoconvert",
             "videoscale", "audioconvert", "audioresample", "volume", "deinterlace", "videobalance",
             "streamsynchronizer", "input-selector" })
        make(name);
    if (GstPlugin* typefinders = gst_plugin_load_by_name("typefindfunctions"))
        gst_object_unref(typefinders);
    // decodebin weighs every decodable element's pad templates against each stream: their caps
    // are parsed from text on first use, some 600 of them.
    GList* factories
        = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_ANY, GST_RANK_NONE);
    for (GList* item = factories; item; item = item->next) {
        auto* factory = static_cast<GstElementFactory*>(item->data);
        for (const GList* pad = gst_element_factory_get_static_pad_templates(factory); pad;
             pad = pad->next) {
            auto* padTemplate = static_cast<GstStaticPadTemplate*>(pad->data);
            gst_caps_unref(gst_static_pad_template_get_caps(padTemplate));
        }
    }
    gst_plugin_feature_list_free(factories);
}

void Pipeline::warmUp()
{
    const std::string silence = silentMp3();
    warmUpOn({ reinterpret_cast<const unsigned char*>(silence.data()), silence.size() });
    for (auto clip : warmUpClips())
        warmUpOn(clip);
}

// Opens `bytes` (in a memfd, read as a handed file is) up to its first frame or sound.
void Pipeline::warmUpOn(std::span<const unsigned char> bytes)
{
    const int fd = ::memfd_create("orbalt-warm-up", MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
        std::mutex mutex;
        std::condition_variable opened;
        bool done = false;
        Callbacks callbacks;
        callbacks.event = [&](Event event, const std::string&) {
            if (event != Event::AsyncDone && event != Event::Error)
                return;
            std::lock_guard lock(mutex);
            done = true;
            opened.notify_all();
        };
        // The frame is read as the helper reads a frame it sends.
        callbacks.frame = [](GstSample* sample) {
            GstCaps* caps = gst_sample_get_caps(sample);
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstVideoInfo info;
            GstVideoFrame frame;
            if (caps && buffer && gst_video_info_from_caps(&info, caps)
                && gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
                gst_video_frame_unmap(&frame);
        };
        Options options;
        options.fd = fd;
        options.syncToClock = false;
        std::string problem;
        if (auto pipeline = create(options, std::move(callbacks), problem)) {
            pipeline->start();
            std::unique_lock lock(mutex);
            opened.wait_for(lock, std::chrono::seconds(2), [&] { return done; });
        }
    }
    ::close(fd);
}

std::vector<std::string> Pipeline::elementsMade() const
{
    return glue_->guard->elementsMade();
}

std::vector<std::string> Pipeline::elementsPassedOver() const
{
    return glue_->guard->elementsPassedOver();
}

}  // namespace media::helper

// The media player with its helper process against an in-process player (GStreamer's playbin in
// this process, playing its sound on the desktop's output itself and each frame copied and
// handed to the main queue, as the app once did), in the same run and in turn, so that a busy
// machine weighs on both alike:
// - from the tap (the player made) to the first frame of a 720p video on the main thread;
// - from the tap (made and told to play) to the first sound of an AAC song: the helper's sound
//   handed to the app's output, the in-process sink starting to play;
// - the offset of each frame shown on the main thread from the sound heard then (a 720p video with
//   a tone, ORBALT_BENCH_SYNC_SECONDS long, 20 s unless set): positive, the picture is early;
// - the app's memory while a 720p video plays, each way measured in a fresh process of its own
//   (this program again), and the helper's beside it; and the longest main-thread stall while it
//   plays.
// Both play their sound on a private PulseAudio this program starts (a null sink, as a desktop's
// server with no speaker), or nowhere in real time where PulseAudio is not installed.
// Each figure is the median of the runs, with the CPU each way spent on a tap (this process and
// the helper together, and the helper's part) and the page faults it took, which is what a busy
// machine makes the user wait for; the goals: a helper within 1.2 times the in-process time or
// 50 ms more, and lip sync within ±40 ms.
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/helper/Pipeline.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/SoundServer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 15;

std::filesystem::path made(
    const char* name, const std::function<std::string(const std::filesystem::path&)>& make)
{
    auto folder = std::filesystem::temp_directory_path() / "orbalt-media-bench";
    std::filesystem::create_directories(folder);
    auto file = folder / name;
    if (!std::filesystem::exists(file)) {
        // Made under another name first: a clip cut short by a failed run is never taken.
        const auto part = folder / (std::string(name) + ".part");
        const std::string why = make(part);
        if (!why.empty()) {
            std::fprintf(stderr, "no %s: %s\n", name, why.c_str());
            std::abort();
        }
        std::filesystem::rename(part, file);
    }
    return file;
}

const std::filesystem::path& video()
{
    static const auto path
        = made("720p.avi", [](auto& p) { return testsupport::makeAviVideo(p, 30, 1280, 720); });
    return path;
}

// Five seconds of 720p, for the memory while it plays.
const std::filesystem::path& longVideo()
{
    static const auto path = made(
        "720p-long.avi", [](auto& p) { return testsupport::makeAviVideo(p, 50, 1280, 720); });
    return path;
}

int syncSeconds()
{
    const char* set = std::getenv("ORBALT_BENCH_SYNC_SECONDS");
    return set && std::atoi(set) > 0 ? std::atoi(set) : 20;
}

// A 720p video with a tone, for the offset of pictures from the sound.
const std::filesystem::path& talk()
{
    static const auto path = [] {
        const int seconds = syncSeconds();
        return made(("720p-talk-" + std::to_string(seconds) + "s.avi").c_str(),
            [seconds](auto& p) { return testsupport::makeAviWithSound(p, seconds, 1280, 720); });
    }();
    return path;
}

// The private sound server both ways play to: started once by this program (and stopped at its
// end), or the one it started for a child of its own (none without PulseAudio).
constexpr const char* kServerVariable = "ORBALT_BENCH_SOUND_SERVER";

std::unique_ptr<testsupport::SoundServer>& startedServer()
{
    static std::unique_ptr<testsupport::SoundServer> server;
    return server;
}

bool hasSoundServer()
{
    static const bool has = [] {
        if (std::getenv(kServerVariable))
            return true;
        std::string why;
        startedServer() = testsupport::SoundServer::start(why);
        if (!startedServer()) {
            std::fprintf(
                stderr, "no sound server (%s): sound plays nowhere, in real time\n", why.c_str());
            return false;
        }
        ::setenv("XDG_RUNTIME_DIR", startedServer()->runtimeFolder().c_str(), 1);
        ::setenv("PULSE_SERVER", startedServer()->address().c_str(), 1);
        ::setenv(kServerVariable, "1", 1);
        return true;
    }();
    return has;
}

media::AudioOutput output()
{
    return hasSoundServer() ? media::AudioOutput::Default : media::AudioOutput::Silence;
}

const std::filesystem::path& song()
{
    static const auto path
        = made("song.mp4", [](auto& p) { return testsupport::makeMp4Sound(p, 3); });
    return path;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class Firsts : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidShowFrame(media::MediaPlayer& player) override
    {
        frame = true;
        if (onFrame)
            onFrame(player);
    }
    void mediaPlayerDidStartSound(media::MediaPlayer&) override { sound = true; }
    void mediaPlayerDidReachEnd(media::MediaPlayer&) override { ended = true; }
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string&) override { failed = true; }
    std::function<void(media::MediaPlayer&)> onFrame;
    bool frame = false;
    bool sound = false;
    bool ended = false;
    bool failed = false;
};

// CPU seconds this process has used, all its threads together.
double ownCpu()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the threads of `pid` now alive have used (their schedstat), 0 when unknown.
double processCpu(pid_t pid)
{
    double total = 0;
    std::error_code ec;
    for (const auto& task :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream stat(task.path() / "schedstat");
        double nanoseconds = 0;
        if (stat >> nanoseconds)
            total += nanoseconds / 1e9;
    }
    return total;
}

// Minor page faults of `pid` so far, all its threads together (0 when unknown).
long pageFaults(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The 10th field, counted after the command name's closing parenthesis (the 2nd).
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i < 10 && fields >> field; ++i) { }
    long faults = 0;
    fields >> faults;
    return faults;
}

struct Tap {
    double seconds = -1;  // to the first frame or sound on the main thread; negative: none
    double cpu = 0;  // CPU seconds spent on it, in this process and the helper's
    double helperCpu = 0;  // of which in the helper's process
    long faults = 0;  // minor page faults meanwhile, in this process and the helper's
};

Tap withHelper(const std::filesystem::path& file, bool sound)
{
    auto firsts = std::make_shared<Firsts>();
    const pid_t spare = media::internal::MediaPlayerTestApi::spareHelperPid();
    const double helperBefore = spare > 0 ? processCpu(spare) : 0;
    const long helperFaultsBefore = spare > 0 ? pageFaults(spare) : 0;
    const long faultsBefore = pageFaults(::getpid());
    const double before = ownCpu();
    const auto start = std::chrono::steady_clock::now();
    auto player = media::MediaPlayer::create(file, firsts);
    if (sound)
        player->play();
    const bool came = foundation::RunLoop::main().runUntil(
        [&] { return (sound ? firsts->sound : firsts->frame) || firsts->failed; }, 30);
    Tap tap;
    tap.seconds = came && !firsts->failed ? seconds(start) : -1;
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
    tap.helperCpu = helper == spare ? processCpu(helper) - helperBefore : 0;
    tap.cpu = ownCpu() - before + tap.helperCpu;
    tap.faults = pageFaults(::getpid()) - faultsBefore
        + (helper == spare ? pageFaults(helper) - helperFaultsBefore : 0);
    return tap;
}

// The reference: playbin in this process, its sound on the same output, its frames copied into
// an image and handed to the main queue, as the in-process player did.
class InProcess {
public:
    explicit InProcess(const std::filesystem::path& file)
    {
        // GStreamer as it comes (the helper's own sources are not registered here).
        if (!gst_init_check(nullptr, nullptr, nullptr)) {
            state_->failed = true;
            return;
        }
        playbin_ = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("playbin", nullptr)));
        videoSink_ = gst_element_factory_make("appsink", nullptr);
        audioSink_ = hasSoundServer() ? gst_element_factory_make("autoaudiosink", nullptr)
                                      : gst_element_factory_make("fakesink", nullptr);
        if (!hasSoundServer())
            g_object_set(audioSink_, "sync", TRUE, nullptr);
        GstCaps* caps
            = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", nullptr);
        gst_app_sink_set_caps(GST_APP_SINK(videoSink_), caps);
        gst_caps_unref(caps);
        g_object_set(videoSink_, "sync", TRUE, "qos", TRUE, "max-buffers", 1u, nullptr);
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = &InProcess::onSample;
        callbacks.new_preroll = &InProcess::onPreroll;
        gst_app_sink_set_callbacks(GST_APP_SINK(videoSink_), &callbacks, this, nullptr);
        gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
        g_object_set(
            playbin_, "uri", uri, "video-sink", videoSink_, "audio-sink", audioSink_, nullptr);
        g_free(uri);
        GstBus* bus = gst_element_get_bus(playbin_);
        gst_bus_set_sync_handler(bus, &InProcess::onBus, this, nullptr);
        gst_object_unref(bus);
        gst_element_set_state(playbin_, GST_STATE_PAUSED);
    }

    ~InProcess()
    {
        if (!playbin_)
            return;
        gst_element_set_state(playbin_, GST_STATE_NULL);
        gst_object_unref(playbin_);
    }
    InProcess(const InProcess&) = delete;
    InProcess& operator=(const InProcess&) = delete;

    // Pumps the main loop until the first frame (or sound); false when none came.
    bool waitForFirst(bool sound)
    {
        return foundation::RunLoop::main().runUntil(
                   [&] {
                       if (sound && state_->ready && !playing_)
                           play();
                       return (sound ? state_->sound : state_->frame != nullptr) || state_->failed;
                   },
                   30)
            && !state_->failed;
    }
    void play()
    {
        playing_ = true;
        gst_element_set_state(playbin_, GST_STATE_PLAYING);
    }
    [[nodiscard]] bool ended() const { return state_->ended || state_->failed; }
    // Seconds of the stream the sound sink plays now: the clock's running time, less the
    // latency the sinks wait for.
    [[nodiscard]] double heardSeconds() const
    {
        GstClock* clock = gst_element_get_clock(playbin_);
        if (!clock)
            return 0;
        const GstClockTime now = gst_clock_get_time(clock);
        gst_object_unref(clock);
        const GstClockTime base = gst_element_get_base_time(playbin_);
        const GstClockTime latency = gst_base_sink_get_latency(GST_BASE_SINK(videoSink_));
        return static_cast<double>(static_cast<gint64>(now - base - latency)) / GST_SECOND;
    }
    // Shown on the main thread, with the stream time of the frame.
    std::function<void(double)> onFrame;

private:
    struct State {
        bool ready = false;
        bool sound = false;
        bool failed = false;
        bool ended = false;
        std::shared_ptr<ui::Image> frame;
    };

    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<InProcess*>(data);
        auto state = self->state_;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ASYNC_DONE:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->playbin_))
                foundation::DispatchQueue::main()->async([state] { state->ready = true; });
            break;
        case GST_MESSAGE_ERROR:
            foundation::DispatchQueue::main()->async([state] { state->failed = true; });
            break;
        case GST_MESSAGE_EOS:
            foundation::DispatchQueue::main()->async([state] { state->ended = true; });
            break;
        case GST_MESSAGE_STATE_CHANGED:
            // The sound sink reaches PLAYING holding its first buffer: the sound starts.
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->audioSink_)) {
                GstState old = GST_STATE_NULL;
                GstState now = GST_STATE_NULL;
                gst_message_parse_state_changed(message, &old, &now, nullptr);
                if (now == GST_STATE_PLAYING)
                    foundation::DispatchQueue::main()->async([state] { state->sound = true; });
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
            static_cast<InProcess*>(data)->hand(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data)
    {
        if (GstSample* sample = gst_app_sink_pull_preroll(sink)) {
            static_cast<InProcess*>(data)->hand(sample);
            gst_sample_unref(sample);
        }
        return GST_FLOW_OK;
    }
    void hand(GstSample* sample)
    {
        auto image = copy(sample);
        const double at = media::helper::Pipeline::positionOf(sample);
        auto state = state_;
        auto shown = onFrame;
        foundation::DispatchQueue::main()->async([state, image, at, shown] {
            if (image)
                state->frame = image;
            if (shown)
                shown(at);
        });
    }

    static std::shared_ptr<ui::Image> copy(GstSample* sample)
    {
        GstVideoInfo info;
        GstVideoFrame frame;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
            || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
            return nullptr;
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
        auto image = std::make_shared<ui::Image>(width, height, 1.0);
        const auto* source
            = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int y = 0; y < height; ++y)
            std::memcpy(image->pixels() + static_cast<std::size_t>(y) * image->stride(),
                source + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width) * 4);
        gst_video_frame_unmap(&frame);
        return image;
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    GstElement* playbin_ = nullptr;
    GstElement* videoSink_ = nullptr;  // owned by the playbin
    GstElement* audioSink_ = nullptr;  // owned by the playbin
    bool playing_ = false;
};

Tap inProcess(const std::filesystem::path& file, bool sound)
{
    const long faultsBefore = pageFaults(::getpid());
    const double before = ownCpu();
    const auto start = std::chrono::steady_clock::now();
    InProcess reference(file);
    const bool came = reference.waitForFirst(sound);
    Tap tap;
    tap.seconds = came ? seconds(start) : -1;
    tap.cpu = ownCpu() - before;
    tap.faults = pageFaults(::getpid()) - faultsBefore;
    return tap;
}

// Both ways in turn, kRuns times after one run each to warm them (the spare helper, the
// plug-ins in this process); the medians, their ratio and their difference.
void compare(benchmark::State& state, const std::filesystem::path& file, bool sound)
{
    media::MediaPlayer::setAudioOutput(output());
    std::vector<double> helper, local, helperCpu, localCpu, helperProcessCpu, helperFaults,
        localFaults;
    for (auto _ : state) {
        for (int run = -1; run < kRuns; ++run) {
            // Taps apart by at least the time the helper started ahead needs to load its
            // plug-ins (a user's are seconds apart).
            media::internal::MediaPlayerTestApi::waitForSpare(10);
            const Tap a = withHelper(file, sound);
            const Tap b = inProcess(file, sound);
            if (a.seconds < 0 || b.seconds < 0) {
                state.SkipWithError(a.seconds < 0 ? "no first frame or sound with the helper"
                                                  : "no first frame or sound in process");
                return;
            }
            if (run >= 0) {
                helper.push_back(a.seconds);
                local.push_back(b.seconds);
                helperCpu.push_back(a.cpu);
                helperProcessCpu.push_back(a.helperCpu);
                localCpu.push_back(b.cpu);
                helperFaults.push_back(static_cast<double>(a.faults));
                localFaults.push_back(static_cast<double>(b.faults));
            }
        }
        state.SetIterationTime(median(helper));
    }
    state.counters["helper_ms"] = median(helper) * 1000;
    state.counters["inprocess_ms"] = median(local) * 1000;
    state.counters["ratio"] = median(helper) / median(local);
    state.counters["extra_ms"] = (median(helper) - median(local)) * 1000;
    // The CPU each way spends on the tap: what a busy machine makes the user wait for.
    state.counters["helper_cpu_ms"] = median(helperCpu) * 1000;
    // Of which the helper's own process (the rest is the app's reader and main thread).
    state.counters["helper_process_cpu_ms"] = median(helperProcessCpu) * 1000;
    state.counters["inprocess_cpu_ms"] = median(localCpu) * 1000;
    // Page faults each way: in a virtual machine each costs 20 to 30 µs of that CPU.
    state.counters["helper_faults"] = median(helperFaults);
    state.counters["inprocess_faults"] = median(localFaults);
}

void BM_TapToFirstFrame(benchmark::State& state)
{
    compare(state, video(), false);
}
BENCHMARK(BM_TapToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TapToFirstSound(benchmark::State& state)
{
    compare(state, song(), true);
}
BENCHMARK(BM_TapToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Percentile `p` (0…1) of `values`.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// Offsets of each frame shown from the sound heard then, in ms, leaving out the first second
// (the sound and the pictures start together, and the first frame shows before either plays)
// and the last (the clip's sound ends a little before its pictures), and the share of frames
// more than 40 ms off.
void reportOffsets(benchmark::State& state, const std::string& way, std::vector<double> offsets)
{
    std::vector<double> magnitudes;
    for (const double offset : offsets)
        magnitudes.push_back(std::abs(offset));
    state.counters[way + "_offset_median_ms"] = median(offsets);
    state.counters[way + "_offset_min_ms"] = percentile(offsets, 0);
    state.counters[way + "_offset_max_ms"] = percentile(offsets, 1);
    state.counters[way + "_offset_p99_abs_ms"] = percentile(magnitudes, 0.99);
    state.counters[way + "_frames"] = static_cast<double>(offsets.size());
    const auto off = std::count_if(
        magnitudes.begin(), magnitudes.end(), [](double magnitude) { return magnitude > 40; });
    state.counters[way + "_beyond_40ms_percent"]
        = offsets.empty() ? 0 : 100.0 * static_cast<double>(off) / offsets.size();
}

void BM_SoundToPictureOffset(benchmark::State& state)
{
    media::MediaPlayer::setAudioOutput(output());
    media::MediaPlayer::setSyncToClock(true);
    auto& loop = foundation::RunLoop::main();
    std::vector<double> helper;
    std::vector<double> local;
    for (auto _ : state) {
        media::internal::MediaPlayerTestApi::waitForSpare(10);
        auto firsts = std::make_shared<Firsts>();
        firsts->onFrame = [&](media::MediaPlayer& player) {
            const auto sound = media::internal::MediaPlayerTestApi::sound(player);
            if (!sound || player.state() != media::PlaybackState::Playing || player.position() < 1
                || player.position() > syncSeconds() - 1)
                return;
            const double heard = static_cast<double>(sound->heard) / 48000;
            helper.push_back((player.position() - heard) * 1000);
        };
        auto player = media::MediaPlayer::create(talk(), firsts);
        player->play();
        loop.runUntil([&] { return firsts->ended || firsts->failed; }, 3600);
        if (firsts->failed) {
            state.SkipWithError("the helper did not play the video");
            return;
        }
        player.reset();

        InProcess reference(talk());
        reference.onFrame = [&](double at) {
            if (at >= 1 && at <= syncSeconds() - 1)
                local.push_back((at - reference.heardSeconds()) * 1000);
        };
        if (!reference.waitForFirst(false)) {
            state.SkipWithError("the reference did not play the video");
            return;
        }
        reference.play();
        loop.runUntil([&] { return reference.ended(); }, 3600);
        state.SetIterationTime(1);
    }
    reportOffsets(state, "helper", helper);
    reportOffsets(state, "inprocess", local);
}
BENCHMARK(BM_SoundToPictureOffset)->UseManualTime()->Iterations(1);

long residentKiB(const std::string& status)
{
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// The child's side: plays `file` one way, in real time, and prints its resident memory (and
// the helper's) two seconds in, with the longest main-thread stall meanwhile.
int measureMemory(const std::string& way, const std::filesystem::path& file)
{
    media::MediaPlayer::setAudioOutput(output());
    foundation::StallMeter meter;
    long app = -1;
    long helper = 0;
    auto& loop = foundation::RunLoop::main();
    if (way == "helper") {
        auto firsts = std::make_shared<Firsts>();
        auto player = media::MediaPlayer::create(file, firsts);
        player->play();
        loop.runUntil([] { return false; }, 2.0);
        app = residentKiB("/proc/self/status");
        const pid_t pid = media::internal::MediaPlayerTestApi::helperPid(*player);
        helper = residentKiB("/proc/" + std::to_string(pid) + "/status");
        if (firsts->failed || !player->latestFrame())
            return 1;
    } else {
        InProcess reference(file);
        if (!reference.waitForFirst(false))
            return 1;
        reference.play();
        loop.runUntil([] { return false; }, 2.0);
        app = residentKiB("/proc/self/status");
    }
    std::printf("app_kib=%ld helper_kib=%ld stall_ms=%.3f\n", app, helper, meter.longest() * 1000);
    return 0;
}

struct Measured {
    double appMiB = 0;
    double helperMiB = 0;
    double stallMs = 0;
};

bool runChild(const std::string& way, Measured& out)
{
    static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command
        = "'" + self + "' --measure-memory=" + way + " '" + longVideo().string() + "'";
    FILE* child = ::popen(command.c_str(), "r");
    if (!child)
        return false;
    char line[256] = {};
    long app = -1;
    long helper = -1;
    double stall = -1;
    while (std::fgets(line, sizeof line, child))
        std::sscanf(line, "app_kib=%ld helper_kib=%ld stall_ms=%lf", &app, &helper, &stall);
    const bool ok = ::pclose(child) == 0 && app > 0;
    out = { app / 1024.0, helper / 1024.0, stall };
    return ok;
}

void BM_MemoryWhileAVideoPlays(benchmark::State& state)
{
    std::vector<double> helperApp, helperOwn, helperStall, localApp, localStall;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            Measured helper;
            Measured local;
            if (!runChild("helper", helper) || !runChild("in-process", local)) {
                state.SkipWithError("a child did not play the video");
                return;
            }
            helperApp.push_back(helper.appMiB);
            helperOwn.push_back(helper.helperMiB);
            helperStall.push_back(helper.stallMs);
            localApp.push_back(local.appMiB);
            localStall.push_back(local.stallMs);
        }
        state.SetIterationTime(1);
    }
    state.counters["app_mib_helper"] = median(helperApp);
    state.counters["helper_mib"] = median(helperOwn);
    state.counters["app_mib_inprocess"] = median(localApp);
    state.counters["stall_ms_helper"] = median(helperStall);
    state.counters["stall_ms_inprocess"] = median(localStall);
}
BENCHMARK(BM_MemoryWhileAVideoPlays)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strncmp(argv[i], "--measure-memory=", 17) == 0)
            return measureMemory(argv[i] + 17, argv[i + 1]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    media::MediaPlayer::endHelpers();
    startedServer().reset();
    return 0;
}

// From opening a 720p video to its first frame: the media player (until the frame is on the
// main thread) against a bare playbin with an app sink pulling its preroll frame, in the same
// run. Run with --benchmark_repetitions to compare medians; BM_FirstFrameRatio alternates them.
#include "platform/foundation/RunLoop.h"
#include "platform/media/MediaPlayer.h"
#include "tests/support/MediaFiles.h"

#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

const std::filesystem::path& video()
{
    static const std::filesystem::path path = [] {
        auto folder = std::filesystem::temp_directory_path() / "orbalt-media-bench";
        std::filesystem::create_directories(folder);
        auto file = folder / "720p.avi";
        if (!std::filesystem::exists(file)) {
            const std::string why = testsupport::makeAviVideo(file, 30, 1280, 720);
            if (!why.empty()) {
                std::fprintf(stderr, "no video: %s\n", why.c_str());
                std::abort();
            }
        }
        return file;
    }();
    return path;
}

class FirstFrame : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidShowFrame(media::MediaPlayer&) override { shown = true; }
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string&) override { failed = true; }
    bool shown = false;
    bool failed = false;
};

// Seconds to the first frame on the main thread; negative when none came.
double playerFirstFrame()
{
    media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
    auto start = std::chrono::steady_clock::now();
    auto seen = std::make_shared<FirstFrame>();
    auto player = media::MediaPlayer::create(video(), seen);
    if (!foundation::RunLoop::main().runUntil([&] { return seen->shown || seen->failed; }, 30)
        || seen->failed)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds to the preroll frame of a bare playbin; negative when none came.
double bareFirstFrame()
{
    gst_init(nullptr, nullptr);
    gchar* uri = gst_filename_to_uri(video().c_str(), nullptr);
    const std::string description = std::string("playbin uri=") + uri
        + " video-sink=\"appsink caps=video/x-raw,format=BGRA\" audio-sink=fakesink";
    g_free(uri);
    auto start = std::chrono::steady_clock::now();
    GstElement* playbin = gst_parse_launch(description.c_str(), nullptr);
    GstElement* sink = nullptr;
    g_object_get(playbin, "video-sink", &sink, nullptr);
    gst_element_set_state(playbin, GST_STATE_PAUSED);
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 30 * GST_SECOND);
    auto end = std::chrono::steady_clock::now();
    if (sample)
        gst_sample_unref(sample);
    gst_object_unref(sink);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return sample ? std::chrono::duration<double>(end - start).count() : -1;
}

void BM_PlayerFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = playerFirstFrame();
        if (seconds < 0) {
            state.SkipWithError("no first frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_PlayerFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BarePlaybinFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = bareFirstFrame();
        if (seconds < 0) {
            state.SkipWithError("no preroll frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_BarePlaybinFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in turn, so that a busy machine weighs on both alike: the player's time and the ratio of
// the two totals.
void BM_FirstFrameRatio(benchmark::State& state)
{
    double player = 0;
    double bare = 0;
    for (auto _ : state) {
        const double a = playerFirstFrame();
        const double b = bareFirstFrame();
        if (a < 0 || b < 0) {
            state.SkipWithError("no first frame");
            break;
        }
        player += a;
        bare += b;
        state.SetIterationTime(a);
    }
    if (bare > 0)
        state.counters["ratio"] = player / bare;
}
BENCHMARK(BM_FirstFrameRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();

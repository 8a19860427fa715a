// The helper's pipeline in this process, on files that do it no harm: the elements it makes for
// each kind the player plays are the player's own (or playbin's plumbing), a picture, a raw
// stream or a tracker module under a video's name reaches no decoder of its own, and a picture
// too large for the bound is refused before its frame is allocated. (Files that crash or swamp
// a library are opened through the helper process, in tests/platform/media.)
#include "platform/media/helper/Pipeline.h"

#include "platform/media/helper/DescriptorSource.h"
#include "platform/media/helper/PlayerElements.h"
#include "tests/support/FileWatch.h"
#include "tests/support/MediaFiles.h"
#include "tests/support/QuietListener.h"
#include "tests/support/TempHome.h"

#include <gmock/gmock.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>

namespace {

using media::helper::ElementPlace;
using media::helper::Pipeline;

// Plug-ins whose elements playbin makes for itself around the decoders: its bins, queues and
// type finder, the sinks, and the filters and converters of raw pictures and sound in front of
// them.
const std::set<std::string> kPlumbingPlugins = { "coreelements", "staticelements", "playback",
    "app", "videoconvertscale", "videoconvert", "videoscale", "videofilter", "deinterlace",
    "audioconvert", "audioresample", "volume", "autodetect", "pulseaudio", "alsa" };

std::string pluginOf(const std::string& factory);

// On the player's lists, the file's own source, from a plumbing plug-in, or one of playsink's
// own bins (made by type, without a factory).
bool isAllowed(const std::string& made)
{
    if (made == media::helper::kDescriptorSourceName)
        return true;
    if (media::helper::isPlayerElement(made, ElementPlace::FirstReader)
        || media::helper::isPlayerElement(made, ElementPlace::Stream))
        return true;
    const std::string plugin = pluginOf(made);
    return plugin.empty() ? made.rfind("GstPlaySink", 0) == 0 : kPlumbingPlugins.count(plugin) == 1;
}

std::string pluginOf(const std::string& factory)
{
    GstElementFactory* found = gst_element_factory_find(factory.c_str());
    if (!found)
        return "";
    const char* plugin = gst_plugin_feature_get_plugin_name(GST_PLUGIN_FEATURE(found));
    std::string name = plugin ? plugin : "";
    gst_object_unref(found);
    return name;
}

// What one run of a file did.
struct RunResult {
    bool ready = false;
    bool ended = false;
    std::string error;
    int frames = 0;
    std::vector<std::string> made;
    std::vector<std::string> passedOver;
};

// Opens `path` as the helper does (through a descriptor), plays it as fast as it decodes once
// it is open, and waits (real time) for the end or an error.
RunResult runToTheEnd(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return RunResult { .error = "cannot open " + path.string() };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Pipeline::Event> events;
    RunResult run;
    Pipeline::Callbacks callbacks;
    callbacks.event = [&](Pipeline::Event event, const std::string& text) {
        std::lock_guard lock(mutex);
        events.push_back(event);
        if (event == Pipeline::Event::Error && run.error.empty())
            run.error = text;
        changed.notify_all();
    };
    callbacks.frame = [&](GstSample*) {
        std::lock_guard lock(mutex);
        ++run.frames;
    };
    Pipeline::Options options;
    options.fd = fd;
    options.syncToClock = false;
    std::string problem;
    auto pipeline = Pipeline::create(options, std::move(callbacks), problem);
    if (!pipeline) {
        ::close(fd);
        run.error = problem;
        return run;
    }
    pipeline->start();
    auto seen = [&](Pipeline::Event event) {
        return std::find(events.begin(), events.end(), event) != events.end();
    };
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20),
            [&] { return seen(Pipeline::Event::AsyncDone) || seen(Pipeline::Event::Error); });
        run.ready = seen(Pipeline::Event::AsyncDone) && !seen(Pipeline::Event::Error);
    }
    if (run.ready) {
        pipeline->play();
        // The sound is taken as the helper takes it (its sink holds up the stream otherwise).
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::unique_lock lock(mutex);
        while (!seen(Pipeline::Event::End) && !seen(Pipeline::Event::Error)
            && std::chrono::steady_clock::now() < until) {
            lock.unlock();
            while (GstMiniObject* sound = pipeline->takeSound())
                gst_mini_object_unref(sound);
            lock.lock();
            changed.wait_for(lock, std::chrono::milliseconds(20));
        }
        run.ended = seen(Pipeline::Event::End);
    }
    run.made = pipeline->elementsMade();
    run.passedOver = pipeline->elementsPassedOver();
    // Stops and joins GStreamer's threads: whatever they would have read is read by now.
    pipeline.reset();
    ::close(fd);
    return run;
}

bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem;
        ASSERT_TRUE(media::helper::initGStreamer(problem)) << problem;
    }
    std::filesystem::path file(const std::string& name) { return home.path() / name; }

    testsupport::TempHome home;
};

TEST_F(PipelineTest, ThePlayersElementsAreWhereTheyMayBe)
{
    struct Case {
        const char* factory;
        bool firstReader;
        bool stream;
    };
    for (const Case& c : { Case { "qtdemux", true, false }, Case { "rmdemux", true, false },
             Case { "mpegaudioparse", true, true }, Case { "avdec_h264", false, true },
             Case { "h265parse", false, true }, Case { "avdec_h265", false, true },
             Case { "avdec_vp8", false, false }, Case { "vp8dec", false, false },
             Case { "jpegdec", false, true }, Case { "avdec_cook", false, true },
             Case { "gmedec", false, false }, Case { "pngdec", false, false },
             Case { "openmptdec", false, false }, Case { "y4mdec", false, false },
             Case { "hlsdemux", false, false }, Case { "typefind", false, false },
             Case { "dvdemux", true, false }, Case { "avdec_dvvideo", false, true },
             Case { "dvdec", false, false }, Case { "matroskademux", false, false } }) {
        SCOPED_TRACE(c.factory);
        EXPECT_EQ(
            media::helper::isPlayerElement(c.factory, ElementPlace::FirstReader), c.firstReader);
        EXPECT_EQ(media::helper::isPlayerElement(c.factory, ElementPlace::Stream), c.stream);
    }
    // Each is installed by scripts/setup's plug-in sets.
    for (auto list : { media::helper::firstReaderElements(), media::helper::streamElements() })
        for (std::string_view name : list)
            EXPECT_FALSE(pluginOf(std::string(name)).empty()) << name << " is not installed";
}

TEST_F(PipelineTest, EachKindMakesOnlyThePlayersElements)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> make;
        const char* reader;
    };
    const Case cases[] = {
        { "clip.avi", [](auto& p) { return testsupport::makeAviVideo(p, 10); }, "avidemux" },
        { "clip.mp4", [](auto& p) { return testsupport::makeMp4Video(p, 10); }, "qtdemux" },
        { "talk.mov", [](auto& p) { return testsupport::makeMovWithSound(p, 10); }, "qtdemux" },
        { "clip.3gp", [](auto& p) { return testsupport::make3gpVideo(p, 10); }, "qtdemux" },
        { "tone.wma", [](auto& p) { return testsupport::makeWmaSound(p, 0.5); }, "asfdemux" },
        { "tone.mp3", [](auto& p) { return testsupport::makeMp3Sound(p, 0.5); }, "mpegaudioparse" },
        { "clip.mpg", [](auto& p) { return testsupport::makeMpegProgramStream(p, 10); },
            "mpegpsdemux" },
        { "tone.rm", [](auto& p) { return testsupport::makeRealMediaSound(p, 0.5); }, "rmdemux" },
        { "clip.ogg", [](auto& p) { return testsupport::makeOggVideo(p, 10); }, "oggdemux" },
        { "phone.mp4", [](auto& p) { return testsupport::makeHevcVideo(p, 10, "mp4"); },
            "qtdemux" },
        { "phone.mov", [](auto& p) { return testsupport::makeHevcVideo(p, 10, "mov"); },
            "qtdemux" },
        { "prores.mov", [](auto& p) { return testsupport::makeProResMov(p, 10); }, "qtdemux" },
        { "camcorder.avi", [](auto& p) { return testsupport::makeDvAvi(p, 10); }, "avidemux" },
        { "camcorder.dv", [](auto& p) { return testsupport::makeRawDv(p, 10); }, "dvdemux" },
        { "lossless.mov", [](auto& p) { return testsupport::makeAlacMov(p, 0.5); }, "qtdemux" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.make(file(c.name)), "");
        const RunResult run = runToTheEnd(file(c.name));
        EXPECT_TRUE(run.ended) << run.error;
        EXPECT_TRUE(contains(run.made, c.reader));
        for (const std::string& made : run.made)
            EXPECT_TRUE(isAllowed(made))
                << made << " (" << pluginOf(made) << ") is not one of the player's elements";
    }
}

// The clips the spare helper warms up on decode to a frame through the player's own elements
// with the decoders a tap would use: a clip that failed would leave the first video decode to
// the tap, without a word.
TEST_F(PipelineTest, TheWarmUpClipsDecodeThroughThePlayersElements)
{
    const char* const decoders[] = { "avdec_h264", "avdec_mpeg4" };
    const auto clips = media::helper::warmUpClips();
    ASSERT_EQ(clips.size(), std::size(decoders));
    for (std::size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(decoders[i]);
        const auto path = file("warm-up-" + std::to_string(i));
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(clips[i].data()),
                static_cast<std::streamsize>(clips[i].size()));
        }
        const RunResult run = runToTheEnd(path);
        EXPECT_TRUE(run.ended) << run.error;
        EXPECT_GE(run.frames, 1);
        EXPECT_TRUE(contains(run.made, decoders[i]));
        EXPECT_TRUE(contains(run.made, "videoconvert"));
        for (const std::string& made : run.made)
            EXPECT_TRUE(isAllowed(made)) << made << " is not one of the player's elements";
    }
}

// A picture, a raw stream and a tracker module under a video's name: typefinding knows them, but
// their decoders are passed over and never made, and the file fails.
TEST_F(PipelineTest, ForeignFilesReachNoDecoderOfTheirOwn)
{
    struct Case {
        const char* name;
        std::function<std::string(const std::filesystem::path&)> write;
        std::vector<std::string> decoders;  // what would have read it
    };
    const Case cases[] = {
        { "picture.mp4", [](auto& p) { return testsupport::writeBlackPng(p, 64, 64); },
            { "pngdec" } },
        { "photo.mp4", [](auto& p) { return testsupport::writeGreyJpeg(p, 64, 64); },
            { "jpegdec" } },
        { "raw.mp4", [](auto& p) { return testsupport::writeY4mFrame(p, 64, 64); }, { "y4mdec" } },
        { "song.mp3", [](auto& p) { return testsupport::writeTrackerModule(p); },
            { "openmptdec", "modplug" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.write(file(c.name)), "");
        const RunResult run = runToTheEnd(file(c.name));
        EXPECT_FALSE(run.ready);
        EXPECT_FALSE(run.error.empty());
        EXPECT_EQ(run.frames, 0);
        EXPECT_TRUE(std::any_of(c.decoders.begin(), c.decoders.end(),
            [&](const std::string& d) { return contains(run.passedOver, d); }));
        for (const std::string& made : run.made)
            EXPECT_TRUE(isAllowed(made)) << made << " was made";
    }
}

// A QuickTime reference movie names another movie to open instead: the sender's server, which
// would learn when it was opened, or a file beside it, by address, by name, or by a descriptor
// the process holds. The pipeline (here without the helper's confinement) fails it, and neither
// the address nor the file is reached, by a connection, an open or a read.
TEST_F(PipelineTest, AReferenceMovieReachesNeitherItsAddressNorAFileBesideIt)
{
    testsupport::QuietListener sender;
    ASSERT_TRUE(sender.ok());
    const std::filesystem::path beside = file("beside.mov");
    ASSERT_EQ(testsupport::makeMovWithSound(beside, 10), "");
    const int held = ::open(beside.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct Case {
        const char* name;
        std::string reference;
    };
    const Case cases[] = {
        { "the sender's server", sender.httpBase() + "/opened.mov?reader=bob" },
        { "a file beside it", "file://" + beside.string() },
        { "a file beside it by name", "beside.mov" },
        { "a descriptor the process holds", "orbalt-fd://" + std::to_string(held) },
        { "a descriptor by another source", "fd://" + std::to_string(held) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testsupport::writeReferenceMovie(file("clip.mov"), c.reference), "");
        testsupport::FileWatch watch(beside);
        ASSERT_TRUE(watch.ok());
        const RunResult run = runToTheEnd(file("clip.mov"));
        EXPECT_FALSE(run.ready);
        EXPECT_EQ(run.frames, 0);
        EXPECT_THAT(run.error, ::testing::StartsWith("refused: "));
        EXPECT_EQ(sender.connections(), 0);
        EXPECT_EQ(watch.touches(), 0);
    }
    ::close(held);
}

long statusKiB(std::string_view field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

// A Motion JPEG picture of 12000 × 12000 in a MOV that says 320 × 240: only the decoder learns
// the size, from the picture. Measured in a process of its own, whose peak is its own: the guard
// refuses the picture before its frame is allocated (576 MB as BGRA), and the process grows by
// less than 64 MB.
TEST_F(PipelineTest, AHugePictureIsRefusedBeforeItsFrameIsAllocated)
{
    ASSERT_EQ(testsupport::makeMovStatingItsSize(file("small.mov"), 64, 64), "");
    ASSERT_EQ(testsupport::makeMovHidingItsSize(file("hidden.mov"), 12000, 12000), "");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The small picture loads the same plug-ins, so only the huge one's memory counts.
            const bool warmed = runToTheEnd(file("small.mov")).ended;
            std::ofstream("/proc/self/clear_refs") << "5";
            const long before = statusKiB("VmHWM:");
            const RunResult run = runToTheEnd(file("hidden.mov"));
            const long grownKiB = statusKiB("VmHWM:") - before;
            const bool refused = run.error.rfind("refused: ", 0) == 0;
            std::fprintf(stderr, "warmed=%d ready=%d refused=%d frames=%d grew=%ld KiB\n", warmed,
                run.ready, refused, run.frames, grownKiB);
            std::_Exit(warmed && refused && before > 0 && grownKiB < 64 * 1024 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "warmed=1 ready=0 refused=1 frames=0");
}

}  // namespace

// One file in GStreamer's playbin, kept to the file and the player's elements by a
// LocalFileGuard: frames land in an app sink as BGRA, the sound in another as 16-bit stereo at the
// wire's rate, which the controlling thread takes (takeSound) and hands on; no sound device or
// server is opened here. The pipeline runs on a clock of its own, which followHeard() keeps on the
// sound the user hears, so the pictures wait for it. Runs in the helper process; the benchmark
// runs it in its own process too.
//
// Call order: create(), start(), then play, pause, seek, takeSound and followHeard from one
// thread. Events come from GStreamer's threads through the bus's sync handler and frames from
// the streaming thread; the callbacks must not call back into the pipeline (hand the work to
// the controlling thread). The destructor stops and joins every GStreamer thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

using GstSample = struct _GstSample;
using GstMiniObject = struct _GstMiniObject;

namespace media::helper {

class LocalFileGuard;

// The video clips warmUp() opens, built into the program (WarmUpClips.cpp, made by CMake).
std::span<const std::span<const unsigned char>> warmUpClips();

class Pipeline {
public:
    enum class Event {
        Error,  // text: why
        End,
        AsyncDone,  // a state change or a seek finished (the first: the file is open)
        DurationChanged,
        SoundReady,  // the sound sink holds sound to take
    };
    struct Callbacks {
        std::function<void(Event, const std::string& text)> event;
        // The newest decoded frame (BGRA); the sample is the callee's to ref if it keeps it.
        std::function<void(GstSample*)> frame;
    };
    // Samples the sound sink holds before its stream waits for them to be taken.
    static constexpr unsigned kSoundSamplesHeld = 8;
    struct Options {
        // The file: a descriptor the process holds, read through orbaltfdsrc (the caller's to
        // close once the pipeline is gone). No path: no source but that one reads anything here
        // (DescriptorSource.h).
        int fd = -1;
        int maxSide = 8192;
        bool syncToClock = true;  // off: pictures as fast as they decode
    };

    // Null, with `problem` set, when GStreamer or the elements it needs are missing.
    [[nodiscard]] static std::unique_ptr<Pipeline> create(
        const Options& options, Callbacks callbacks, std::string& problem);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Starts reading the file, paused at its start. False when it failed at once (the error is
    // on its way as an event too).
    bool start();

    void play();
    void pause();
    // From the end, a seek waits paused at its place.
    void markEnded() { ended_ = true; }
    bool seek(double seconds);

    // The next thing the sound sink holds, the caller's to unref (gst_mini_object_unref); null
    // when it holds none. A GstSample of sound (16-bit stereo, interleaved, at the wire's rate)
    // or a GstEvent of its stream (a gap in it, a new segment), in order. Playing, each in turn;
    // paused, the sample it waits on (again as the first sample once playing).
    [[nodiscard]] GstMiniObject* takeSound();
    // The sound heard at `atNanoseconds` (CLOCK_MONOTONIC) had the running time `heardRunning`
    // (ns): the clock is set so that pictures of that time show then. Playing only.
    void followHeard(std::int64_t heardRunning, std::int64_t atNanoseconds);
    // Running and stream time of a sample's first frame, in ns; nothing for one without a time.
    struct Times {
        std::int64_t running = 0;
        std::int64_t stream = 0;
    };
    [[nodiscard]] static std::optional<Times> timesOf(GstSample* sample);
    [[nodiscard]] bool isPlaying() const;
    // The sound sink has had its stream's end and holds no sound: no more comes until a seek.
    [[nodiscard]] bool soundEnded() const;

    // Seconds; 0 while unknown.
    [[nodiscard]] double position() const;
    [[nodiscard]] double duration() const;
    [[nodiscard]] int videoStreams() const;
    [[nodiscard]] int audioStreams() const;

    // Stream time of a frame's sample, in seconds (0 when it has none).
    [[nodiscard]] static double positionOf(GstSample* sample);
    // Loads the plug-ins of the player's elements and of playbin's own and the type finders, and
    // makes their classes and pad templates ready, ahead of the first file. After
    // initGStreamer(); starts no thread.
    static void preload();
    // Opens a second of silence made here and the built-in clips (warmUpClips(); no stranger's
    // bytes), each to its first frame: what a first file pays for once in a process
    // (decodebin's first run, the parsers', the sinks'; a video decoder's tables, the compiled
    // conversion to BGRA, the heap grown to a 720p frame) is paid now. Leaves GStreamer's
    // threads running.
    static void warmUp();

    // What the guard saw (for the tests): see LocalFileGuard.
    [[nodiscard]] std::vector<std::string> elementsMade() const;
    [[nodiscard]] std::vector<std::string> elementsPassedOver() const;

    struct Glue;

private:
    Pipeline() = default;
    static void warmUpOn(std::span<const unsigned char> bytes);

    std::unique_ptr<Glue> glue_;
    bool ended_ = false;
};

// Starts GStreamer once per process; false with `problem` set when it cannot.
bool initGStreamer(std::string& problem);

}  // namespace media::helper

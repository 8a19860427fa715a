// One file in GStreamer's playbin, kept to the file and the player's elements by a
// LocalFileGuard: frames land in an app sink as BGRA, the sound in the desktop's default output
// (or a fake sink that still keeps time). Runs in the helper process; the benchmark runs it in
// its own process as the in-process reference.
//
// Call order: create(), openOutput() (the audio output is opened before anything reads the
// file, so that the helper can be confined first), start(), then play, pause and seek from one
// thread. Events come from GStreamer's threads through the bus's sync handler and frames from
// the streaming thread; the callbacks must not call back into the pipeline (hand the work to
// the controlling thread). The destructor stops and joins every GStreamer thread.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

using GstSample = struct _GstSample;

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
        SoundStarted,  // the audio sink began to play (once)
    };
    struct Callbacks {
        std::function<void(Event, const std::string& text)> event;
        // The newest decoded frame (BGRA); the sample is the callee's to ref if it keeps it.
        std::function<void(GstSample*)> frame;
    };
    struct Options {
        // The file: a descriptor the process holds, read through orbaltfdsrc (the caller's to
        // close once the pipeline is gone). No path: no source but that one reads anything here
        // (DescriptorSource.h).
        int fd = -1;
        int maxSide = 8192;
        bool silence = false;  // a fake sink, timed, instead of the default output
        bool syncToClock = true;  // off: as fast as it decodes
    };

    // Null, with `problem` set, when GStreamer or the elements it needs are missing.
    [[nodiscard]] static std::unique_ptr<Pipeline> create(
        const Options& options, Callbacks callbacks, std::string& problem);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Opens the audio output (its connection to the sound server or device). False when it
    // cannot; playback then goes on and the output is retried when the sound starts.
    bool openOutput();
    // Starts reading the file, paused at its start. False when it failed at once (the error is
    // on its way as an event too).
    bool start();

    void play();
    void pause();
    // From the end, play starts again at the beginning and a seek waits paused at its place.
    void markEnded() { ended_ = true; }
    bool seek(double seconds);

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

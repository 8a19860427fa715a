// Sound out through an SDL audio device, when this machine has one. SDL's audio thread pulls
// from a queue of ours, so the owner's thread only appends and never waits for the device; the
// device's own buffers (about two of kDeviceBufferFrames) lie between what it took and what is
// heard, which heardFrames() takes off. Devices are opened and closed on a thread of this class's
// own, since a sound server that stalls stalls SDL's opening and closing with it: open() and the
// destructor return at once, and what is appended before the device opened plays once it has.
// Output is best effort: without a device the state says Failed and the caller keeps time
// itself. One owner thread for the calls that change what plays; the counters and the state may
// be read from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

namespace device {

class AudioOutput {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The device pulls this many frames at a time.
    static constexpr int kDeviceBufferFrames = 1024;

    enum class State {
        Opening,  // the audio thread is opening it
        Open,
        Failed,  // no audio driver, no device, no sound server
        Lost,  // it went away (unplugged, the sound server ended): it takes nothing more
    };

    // Starts opening the desktop's default output for 16-bit interleaved samples, paused with
    // nothing queued. Null only for a format no device takes (no channel, more than eight).
    [[nodiscard]] static std::unique_ptr<AudioOutput> open(int sampleRate, int channels);
    // Stops at once (nothing more is heard) and closes the device on the audio thread.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Drops what is queued and queues `samples`; playback starts at once.
    void replaceQueued(std::span<const std::int16_t> samples);
    // Stops and drops what is queued.
    void pause();

    // Streaming: whole frames after what is queued.
    void append(std::span<const std::int16_t> samples);
    // Holds or resumes playback, keeping what is queued.
    void setPlaying(bool playing);
    // Drops what is queued (playing or not); the counters go on from where they are.
    void clear();
    // Drops the first `frames` of what is queued (the counters stay): what a stand-in played
    // while the device was opening.
    void skip(std::uint64_t frames);

    [[nodiscard]] State state() const;
    [[nodiscard]] bool isAlive() const
    {
        const State now = state();
        return now == State::Opening || now == State::Open;
    }
    // Frames queued and not yet taken by the device.
    [[nodiscard]] std::uint64_t queuedFrames() const;
    // Frames the device has taken since it opened (silence it played for want of frames is not
    // counted).
    [[nodiscard]] std::uint64_t takenFrames() const;
    // Frames heard by `at`: those taken, less what the device's buffers still held then, never
    // fewer than said before. While held, what was taken counts as heard (the device plays out
    // its buffers).
    [[nodiscard]] std::uint64_t heardFrames(TimePoint at);
    [[nodiscard]] int sampleRate() const;
    [[nodiscard]] int channels() const;

    // For the app's quit: waits at most `seconds` of real time for the devices still opening or
    // closing, then ends the audio thread (one a stalled sound server holds in SDL is left to the
    // process's end, and logged; false then). An output opened afterwards starts the thread
    // again.
    static bool endAll(double seconds);

    struct Shared;

private:
    explicit AudioOutput(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace device

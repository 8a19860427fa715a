// Sound out through an SDL audio device, when this machine has one. SDL's audio thread pulls
// from a buffer of ours, so the owner's thread only appends and never waits for the device; the
// device's own buffers (about two of kDeviceBufferFrames) lie between what it took and what is
// heard, which heardFrames() takes off. Output is best effort: without a device open() gives
// null and the caller keeps time itself. One owner thread for the calls that change what plays;
// the counters may be read from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace device {

class AudioOutput {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The device pulls this many frames at a time.
    static constexpr int kDeviceBufferFrames = 1024;

    // An opened device for 16-bit interleaved samples, paused with nothing queued; null when none
    // can be opened (no audio driver, no device, no sound server).
    [[nodiscard]] static std::unique_ptr<AudioOutput> open(int sampleRate, int channels);
    // Closes the device at once: what is queued is not played.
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

    // Frames queued and not yet taken by the device.
    [[nodiscard]] std::uint64_t queuedFrames() const;
    // Frames the device has taken since it opened (silence it played for want of frames is not
    // counted).
    [[nodiscard]] std::uint64_t takenFrames() const;
    // Frames heard by `at`: those taken, less what the device's buffers still held then, never
    // fewer than said before. While held, what was taken counts as heard (the device plays out
    // its buffers).
    [[nodiscard]] std::uint64_t heardFrames(TimePoint at);
    // False once the device is gone (unplugged, the sound server ended): it takes nothing more.
    [[nodiscard]] bool isAlive() const;
    [[nodiscard]] int sampleRate() const { return sampleRate_; }
    [[nodiscard]] int channels() const { return channels_; }

private:
    AudioOutput(int sampleRate, int channels);
    static void pull(void* self, std::uint8_t* bytes, int length);

    std::uint32_t device_ = 0;
    int sampleRate_ = 0;
    int channels_ = 0;
    int deviceFrames_ = kDeviceBufferFrames;  // per pull, as the device took it
    mutable std::mutex mutex_;
    std::vector<std::int16_t> queue_;
    std::size_t head_ = 0;  // first sample not yet taken
    bool playing_ = false;
    std::uint64_t taken_ = 0;
    TimePoint lastPull_ {};
    std::uint64_t heard_ = 0;  // the most said so far
};

}  // namespace device

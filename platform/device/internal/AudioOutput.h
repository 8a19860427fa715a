// Sound out through SDL audio, when this machine has a device. The player keeps time on
// foundation::Clock whatever happens here: output is best effort and silent without a device.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace device::internal {

class AudioOutput {
public:
    // An opened device for 16-bit interleaved samples, or nullptr when none can be opened.
    [[nodiscard]] static std::unique_ptr<AudioOutput> open(int sampleRate, int channels);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Drops what is queued and queues `samples`; playback starts at once.
    void replaceQueued(std::span<const std::int16_t> samples);
    void pause();

private:
    explicit AudioOutput(std::uint32_t device)
        : device_(device)
    {
    }
    std::uint32_t device_;
};

}  // namespace device::internal

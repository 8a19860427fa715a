// Sound in from the desktop's default capture device through SDL audio. SDL converts whatever
// the device gives to the rate asked for, one channel, 16-bit. SDL's audio thread writes into a
// bounded ring; the owner's thread takes from it and never waits for the device.
#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace device::internal {

class AudioCapture {
public:
    // The default capture device, opened paused for `sampleRate` Hz mono 16-bit samples. Fails
    // when SDL has no audio driver or the driver has no capture device (error text from SDL).
    [[nodiscard]] static foundation::Result<std::unique_ptr<AudioCapture>> open(int sampleRate);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    void start();
    void pause();
    // Appends what was captured since the last call to `out`; returns how many samples.
    std::size_t take(std::vector<std::int16_t>& out);
    // Samples lost because the ring was full: the owner took too rarely.
    [[nodiscard]] std::uint64_t droppedSamples() const;
    // False once SDL reports the device gone (unplugged, the sound server stopped).
    [[nodiscard]] bool isAlive() const;

private:
    AudioCapture(int sampleRate);
    static void deliver(void* self, std::uint8_t* bytes, int length);

    std::uint32_t device_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::int16_t> ring_;
    std::size_t head_ = 0;  // oldest sample
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace device::internal

// WAV reading and writing for the recorder and player, and the power meter both use. Samples
// are held as interleaved signed 16-bit values whatever the file's depth.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <span>
#include <vector>

namespace device::internal {

struct PcmAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved, frameCount() * channels values

    [[nodiscard]] std::size_t frameCount() const
    {
        return channels > 0 ? samples.size() / std::size_t(channels) : 0;
    }
    [[nodiscard]] double duration() const
    {
        return sampleRate > 0 ? double(frameCount()) / sampleRate : 0.0;
    }
};

// Decodes a RIFF/WAVE file of integer PCM (8, 16, 24 or 32 bits, 1 to 8 channels, any rate).
// The chunks are walked by their stated sizes; a data chunk that claims more than the file
// holds is cut to what is there. Fails with FoundationError::Corrupt on anything else (no
// "fmt " or "data" chunk, a compressed format, a truncated header).
[[nodiscard]] foundation::Result<PcmAudio> decodeWav(std::span<const std::uint8_t> bytes);

// The canonical 44-byte header of a 16-bit PCM file with `dataBytes` bytes of samples.
[[nodiscard]] foundation::Data wavHeader(int sampleRate, int channels, std::uint32_t dataBytes);

// Average (RMS) and peak power in dB of full scale: 0 is loudest, kSilentPower for silence
// and for no samples at all.
inline constexpr float kSilentPower = -160.0f;
struct PowerLevels {
    float average = kSilentPower;
    float peak = kSilentPower;
};
// Levels of one channel of interleaved samples.
[[nodiscard]] PowerLevels measurePower(
    std::span<const std::int16_t> interleaved, int channels, int channel);

}  // namespace device::internal

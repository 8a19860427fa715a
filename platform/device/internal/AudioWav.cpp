// WAV parsing is fed files from peers (received voice messages), so every length is checked
// against the bytes at hand before it is used; nothing here asserts on input.
#include "platform/device/internal/AudioWav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace device::internal {
namespace {

constexpr std::uint16_t kFormatPCM = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

std::uint16_t le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of 0x80 or
// more would land in the sign bit.
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

void put16(foundation::Data& out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void put32(foundation::Data& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}
void putTag(foundation::Data& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

foundation::Error corrupt(std::string why)
{
    return foundation::Error::foundation(foundation::FoundationError::Corrupt, "WAV: " + why);
}

// The top 16 bits of one little-endian sample of `bytes` bytes (8-bit samples are unsigned).
std::int16_t sampleAt(const std::uint8_t* p, int bytes)
{
    // An 8-bit sample is re-centred and scaled: 0 gives -32768, 128 gives 0 and 255 gives 32512.
    // In deeper samples the high bytes come last, so 24-bit reads from p + 1 and 32-bit from p +
    // 2; the lower bits are dropped, not rounded.
    switch (bytes) {
    case 1:
        return std::int16_t((int(p[0]) - 128) << 8);
    case 2:
        return std::int16_t(le16(p));
    default:
        return std::int16_t(le16(p + bytes - 2));
    }
}

}  // namespace

foundation::Result<PcmAudio> decodeWav(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0
        || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return corrupt("not a RIFF/WAVE file");

    const std::uint8_t* fmt = nullptr;
    std::size_t fmtSize = 0;
    const std::uint8_t* data = nullptr;
    std::size_t dataSize = 0;
    std::size_t pos = 12;
    // `pos` never passes the end of `bytes`, so the unsigned subtraction cannot wrap. The walk
    // ends once both chunks are found, whichever comes first.
    while (bytes.size() - pos >= 8 && !(fmt && data)) {
        const std::uint8_t* header = bytes.data() + pos;
        std::uint64_t stated = le32(header + 4);
        std::size_t available = bytes.size() - pos - 8;
        std::size_t size = std::size_t(std::min<std::uint64_t>(stated, available));
        if (std::memcmp(header, "fmt ", 4) == 0) {
            fmt = header + 8;
            fmtSize = size;
        } else if (std::memcmp(header, "data", 4) == 0) {
            data = header + 8;
            dataSize = size;
        }
        // Chunks are padded to an even length: one at 12 stating 5 bytes puts the next at 12 + 8 +
        // 5 + 1 = 26. The step uses the stated size, not the cut one, and 64 bits keep a huge size
        // from wrapping back into the file.
        std::uint64_t next = std::uint64_t(pos) + 8 + stated + (stated & 1);
        if (next >= bytes.size())
            break;
        pos = std::size_t(next);
    }
    // The fields read below reach up to byte 15 of the chunk, so 16 bytes must really be present.
    if (!fmt || fmtSize < 16)
        return corrupt("no format chunk");
    if (!data)
        return corrupt("no data chunk");

    std::uint16_t format = le16(fmt);
    if (format == kFormatExtensible && fmtSize >= 26)
        format = le16(fmt + 24);  // the first two bytes of the sub-format GUID
    int channels = le16(fmt + 2);
    std::uint32_t rate = le32(fmt + 4);
    int bits = le16(fmt + 14);
    if (format != kFormatPCM)
        return corrupt("format " + std::to_string(format) + " is not integer PCM");
    // With the sample sizes allowed below, these bounds keep the block size between 1 and 32
    // bytes, so the division is never by zero, and the rate fits an int.
    if (channels < 1 || channels > 8 || rate < 1 || rate > 384000)
        return corrupt("unsupported channel count or rate");
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return corrupt("unsupported sample size " + std::to_string(bits));

    int sampleBytes = bits / 8;
    std::size_t blockAlign = std::size_t(sampleBytes) * std::size_t(channels);
    // Whole frames only: 10 bytes of 16-bit stereo make 2 frames of 4 bytes, and the last 2 bytes
    // are left out.
    std::size_t frames = dataSize / blockAlign;
    PcmAudio audio;
    audio.sampleRate = int(rate);
    audio.channels = channels;
    audio.samples.resize(frames * std::size_t(channels));
    for (std::size_t i = 0; i < audio.samples.size(); ++i)
        audio.samples[i] = sampleAt(data + i * std::size_t(sampleBytes), sampleBytes);
    return audio;
}

foundation::Data wavHeader(int sampleRate, int channels, std::uint32_t dataBytes)
{
    foundation::Data out;
    out.reserve(44);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 32000 bytes
    // of samples give 32036.
    put32(out, dataBytes + 36);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, kFormatPCM);
    put16(out, std::uint16_t(channels));
    put32(out, std::uint32_t(sampleRate));
    // Bytes per second, then bytes per frame: 16000 Hz mono gives 32000 and 2.
    put32(out, std::uint32_t(sampleRate * channels * 2));
    put16(out, std::uint16_t(channels * 2));
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    return out;
}

// Steps through the samples one frame at a time from `channel`, so the other channels don't count.
// A channel out of range, or no samples, gives silent levels.
PowerLevels measurePower(std::span<const std::int16_t> interleaved, int channels, int channel)
{
    PowerLevels levels;
    if (channels < 1 || channel < 0 || channel >= channels)
        return levels;
    double sumSquares = 0;
    int peak = 0;
    std::size_t count = 0;
    for (std::size_t i = std::size_t(channel); i < interleaved.size(); i += std::size_t(channels)) {
        // Widened to int first, because the magnitude of -32768 does not fit 16 bits.
        int s = interleaved[i];
        sumSquares += double(s) * s;
        peak = std::max(peak, std::abs(s));
        ++count;
    }
    if (count == 0)
        return levels;
    auto toDecibels = [](double amplitude) {
        if (amplitude <= 0)
            return kSilentPower;
        // A peak of 16384 is half of full scale, about -6.02 dB; 32768 gives exactly 0.
        return std::clamp(float(20.0 * std::log10(amplitude / 32768.0)), kSilentPower, 0.0f);
    };
    levels.average = toDecibels(std::sqrt(sumSquares / double(count)));
    levels.peak = toDecibels(peak);
    return levels;
}

}  // namespace device::internal

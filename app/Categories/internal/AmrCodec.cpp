// Drives opencore-amr on byte buffers. Every length read from the input is checked against
// the bytes at hand: received voice messages come from peers. Each frame is copied into a
// zero-filled buffer of the largest frame size before decoding, so the codec never reads past
// the frame it was given whatever the header byte claims.
#include "app/Categories/internal/AmrCodec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cassert>
#include <cstring>

namespace NSUtil::internal {
namespace {

// Bytes per frame type, header byte included (0: not defined for AMR narrow-band storage).
constexpr std::array<std::uint8_t, 16> kFrameSizes
    = { 13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1 };
constexpr std::size_t kMaxFrameBytes = 32;
constexpr std::size_t kFrameBytesOut = kAmrFrameSamples * 2;
// Inflated data is capped: one hour of sound (1-byte empty frames would otherwise grow an
// input 320-fold).
constexpr std::size_t kMaxFrames = 3600 * 50;

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

void put16(std::uint8_t*& p, std::uint16_t v)
{
    *p++ = std::uint8_t(v);
    *p++ = std::uint8_t(v >> 8);
}

void put32(std::uint8_t*& p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *p++ = std::uint8_t(v >> (8 * i));
}

void putTag(std::uint8_t*& p, const char* tag)
{
    std::memcpy(p, tag, 4);
    p += 4;
}

// The voice WAV header: a 20-byte fmt chunk whose last four bytes are zero.
void writeWavHeader(std::uint8_t* p, std::uint32_t dataBytes)
{
    putTag(p, "RIFF");
    put32(p, dataBytes + 40);
    putTag(p, "WAVE");
    putTag(p, "fmt ");
    put32(p, 20);
    put16(p, 1);  // PCM
    put16(p, 1);  // channels
    put32(p, 8000);  // samples per second
    put32(p, 16000);  // bytes per second
    put16(p, 2);  // block alignment
    put16(p, 16);  // bits per sample
    put32(p, 0);
    putTag(p, "data");
    put32(p, dataBytes);
}

struct DecoderDeleter {
    void operator()(void* state) const { Decoder_Interface_exit(state); }
};

}  // namespace

std::optional<std::size_t> amrFrameSize(std::uint8_t header)
{
    std::uint8_t size = kFrameSizes[(header >> 3) & 0x0F];
    if (size == 0)
        return std::nullopt;
    return size;
}

// Encoder
// -------------------------------------------------------------------------------------------

void AmrEncoder::Deleter::operator()(void* state) const
{
    Encoder_Interface_exit(state);
}

AmrEncoder::AmrEncoder()
    : state_(Encoder_Interface_init(0))
{
    assert(state_ && "the AMR encoder allocates its state");
}

AmrEncoder::~AmrEncoder() = default;

void AmrEncoder::encode(
    std::span<const std::int16_t, kAmrFrameSamples> samples, AmrMode mode, foundation::Data& out)
{
    assert(std::uint8_t(mode) <= std::uint8_t(AmrMode::MR122) && "frames encode in a speech mode");
    std::uint8_t frame[64];
    int bytes
        = Encoder_Interface_Encode(state_.get(), static_cast<Mode>(mode), samples.data(), frame, 0);
    if (bytes > 0)
        out.insert(out.end(), frame, frame + bytes);
}

// Conversions
// ---------------------------------------------------------------------------------------

std::optional<foundation::Data> wavToAmr(std::span<const std::uint8_t> wav)
{
    // Walk the chunks after the RIFF header to "data"; a file without one ends the walk at
    // its end instead of reading past it.
    std::size_t pos = 12;
    std::optional<std::size_t> samplesAt;
    while (pos <= wav.size() && wav.size() - pos >= 8) {
        const std::uint8_t* chunk = wav.data() + pos;
        if (std::memcmp(chunk, "data", 4) == 0) {
            samplesAt = pos + 8;
            break;
        }
        std::uint64_t size = le32(chunk + 4);
        std::uint64_t next = std::uint64_t(pos) + 8 + size + (size & 1);
        if (next > wav.size())
            break;
        pos = std::size_t(next);
    }
    if (!samplesAt)
        return std::nullopt;

    // Samples run to the end of the input, read as 16-bit mono little-endian.
    std::size_t frames = (wav.size() - *samplesAt) / kFrameBytesOut;
    foundation::Data amr(kAmrMagic.begin(), kAmrMagic.end());
    amr.reserve(kAmrMagic.size() + frames * kMaxFrameBytes);
    AmrEncoder encoder;
    std::array<std::int16_t, kAmrFrameSamples> samples;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint8_t* p = wav.data() + *samplesAt + f * kFrameBytesOut;
        for (int i = 0; i < kAmrFrameSamples; ++i)
            samples[std::size_t(i)] = std::int16_t(p[2 * i] | (p[2 * i + 1] << 8));
        encoder.encode(samples, AmrMode::MR122, amr);
    }
    return amr;
}

std::optional<foundation::Data> amrToWav(std::span<const std::uint8_t> amr)
{
    if (amr.size() < kAmrMagic.size()
        || std::memcmp(amr.data(), kAmrMagic.data(), kAmrMagic.size()) != 0)
        return std::nullopt;

    std::unique_ptr<void, DecoderDeleter> decoder(Decoder_Interface_init());
    if (!decoder)
        return std::nullopt;
    foundation::Data wav(kWavHeaderBytes);
    std::size_t pos = kAmrMagic.size();
    std::size_t frames = 0;
    std::array<std::int16_t, kAmrFrameSamples> samples;
    while (pos < amr.size() && frames < kMaxFrames) {
        auto size = amrFrameSize(amr[pos]);
        if (!size || *size > amr.size() - pos)
            break;  // a frame type we cannot size, or the end cut a frame short
        std::uint8_t frame[kMaxFrameBytes] = {};
        std::memcpy(frame, amr.data() + pos, *size);
        Decoder_Interface_Decode(decoder.get(), frame, samples.data(), 0);
        std::size_t at = wav.size();
        wav.resize(at + kFrameBytesOut);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            auto s = std::uint16_t(samples[i]);
            wav[at + 2 * i] = std::uint8_t(s);
            wav[at + 2 * i + 1] = std::uint8_t(s >> 8);
        }
        pos += *size;
        ++frames;
    }
    writeWavHeader(wav.data(), std::uint32_t(frames * kFrameBytesOut));
    return wav;
}

}  // namespace NSUtil::internal

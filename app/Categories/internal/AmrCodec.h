// In-memory conversion between the app's voice formats: 8 kHz mono 16-bit WAV and the AMR
// narrow-band storage format ("#!AMR\n", then one frame per 20 ms). Pure functions on bytes:
// no files, no shared state, safe to call from several threads at once.
#pragma once

#include "platform/foundation/Value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace NSUtil::internal {

inline constexpr std::string_view kAmrMagic = "#!AMR\n";
inline constexpr int kAmrFrameSamples = 160;  // 20 ms at 8000 Hz
inline constexpr int kWavHeaderBytes = 48;  // RIFF header, 20-byte fmt chunk, data header

// AMR narrow-band modes (the frame type in bits 3 to 6 of a frame's header byte).
enum class AmrMode : std::uint8_t {
    MR475 = 0,
    MR515,
    MR59,
    MR67,
    MR74,
    MR795,
    MR102,
    MR122,
    SID = 8,  // comfort noise parameters
    NoData = 15,  // nothing sent for this 20 ms
};

// The size of a frame, header byte included, from its header byte; nullopt for the frame
// types the storage format does not define for AMR (9 to 14).
[[nodiscard]] std::optional<std::size_t> amrFrameSize(std::uint8_t header);

// Encodes 160-sample frames one at a time; keeps the codec's state between frames.
class AmrEncoder {
public:
    AmrEncoder();
    ~AmrEncoder();
    AmrEncoder(const AmrEncoder&) = delete;
    AmrEncoder& operator=(const AmrEncoder&) = delete;

    // Appends one encoded frame (header byte first) in `mode` (MR475 to MR122) to `out`.
    void encode(std::span<const std::int16_t, kAmrFrameSamples> samples, AmrMode mode,
        foundation::Data& out);

private:
    struct Deleter {
        void operator()(void* state) const;
    };
    std::unique_ptr<void, Deleter> state_;
};

// WAV bytes to AMR (every frame in mode 12.2 kbit/s). The input's chunks are walked by their
// stated sizes up to the "data" chunk, whose samples are read as 16-bit mono whatever the
// format says, up to the end of the input, in whole frames of 160 (a partial last frame is
// dropped). nullopt when there is no "data" chunk (the input is not a WAV file).
[[nodiscard]] std::optional<foundation::Data> wavToAmr(std::span<const std::uint8_t> wav);

// AMR bytes to WAV: the 48-byte header (RIFF size = data + 40, a 20-byte "fmt " chunk of 8 kHz
// mono 16-bit PCM ending in four zero bytes) and 320 bytes per frame. Each frame is sized by
// its own header byte, so files that mix modes, comfort noise and empty frames decode whole.
// Decoding stops at a frame type with no defined size or at a frame cut short by the end of
// the input. nullopt when the input does not begin with "#!AMR\n".
[[nodiscard]] std::optional<foundation::Data> amrToWav(std::span<const std::uint8_t> amr);

}  // namespace NSUtil::internal

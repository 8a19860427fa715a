// AMR files come from peers as voice messages: decoding must stop cleanly on anything, and
// whatever it returns is a well-formed voice WAV. Inputs starting with "W" go to the WAV side.
#include "app/Categories/internal/AmrCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> input(data, size);
    if (size > 0 && data[0] == 'W') {
        auto amr = NSUtil::internal::wavToAmr(input.subspan(1));
        if (amr && (amr->size() < 6 || (amr->size() - 6) % 32 != 0))
            std::abort();
        return 0;
    }
    auto wav = NSUtil::internal::amrToWav(input);
    if (!wav)
        return 0;
    if (wav->size() < 48 || (wav->size() - 48) % 320 != 0)
        std::abort();
    std::uint32_t riffSize;
    std::memcpy(&riffSize, wav->data() + 4, 4);
    if (riffSize != wav->size() - 8)
        std::abort();
    return 0;
}

#include "platform/host/internal/FrameCopy.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host::internal {

PixelRect copyFramePixels(
    const PixelBuffer& from, const PixelBuffer& to, PixelRect area, int factor)
{
    assert((factor == 1 || factor == 2) && "frames are copied whole-size or halved");
    int x0 = std::clamp(area.x, 0, from.width), y0 = std::clamp(area.y, 0, from.height);
    int x1 = std::clamp(area.x + area.width, 0, from.width);
    int y1 = std::clamp(area.y + area.height, 0, from.height);
    if (factor == 2) {
        x0 &= ~1, y0 &= ~1;
        x1 = std::min((x1 + 1) & ~1, from.width & ~1);
        y1 = std::min((y1 + 1) & ~1, from.height & ~1);
    }
    // What lands inside the destination.
    x1 = std::min(x1, to.width * factor), y1 = std::min(y1, to.height * factor);
    if (x1 <= x0 || y1 <= y0)
        return {};
    PixelRect out { x0 / factor, y0 / factor, (x1 - x0) / factor, (y1 - y0) / factor };
    if (factor == 1) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(to.pixels + static_cast<std::size_t>(y) * to.stride + x0 * 4,
                from.pixels + static_cast<std::size_t>(y) * from.stride + x0 * 4,
                static_cast<std::size_t>(x1 - x0) * 4);
        return out;
    }
    // The four bytes of a pixel in four 16-bit lanes, so four pixels add up without carries
    // from one channel into the next and the mean of every channel comes out in one shift.
    auto spread = [](std::uint32_t p) -> std::uint64_t {
        const std::uint64_t v = p;
        return (v & 0xFFull) | ((v << 8) & 0xFF0000ull) | ((v << 16) & 0xFF00000000ull)
            | ((v << 24) & 0xFF000000000000ull);
    };
    for (int oy = out.y; oy < out.y + out.height; ++oy) {
        const std::uint8_t* top = from.pixels + static_cast<std::size_t>(oy * 2) * from.stride;
        const std::uint8_t* bottom = top + from.stride;
        std::uint8_t* row = to.pixels + static_cast<std::size_t>(oy) * to.stride;
        int ox = out.x;
#if defined(__SSE2__)
        // Four window pixels at a time, the same sums in 16-bit lanes (an -O1 build, as the
        // tests' is, vectorises nothing by itself).
        const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
        auto load = [](const std::uint8_t* p) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        };
        for (; ox + 4 <= out.x + out.width; ox += 4) {
            const std::size_t i = static_cast<std::size_t>(ox) * 8;
            const __m128i t0 = load(top + i), t1 = load(top + i + 16);
            const __m128i b0 = load(bottom + i), b1 = load(bottom + i + 16);
            // Columns 0 and 1, 2 and 3, ... of the block pairs, top and bottom added.
            const __m128i c01
                = _mm_add_epi16(_mm_unpacklo_epi8(t0, zero), _mm_unpacklo_epi8(b0, zero));
            const __m128i c23
                = _mm_add_epi16(_mm_unpackhi_epi8(t0, zero), _mm_unpackhi_epi8(b0, zero));
            const __m128i c45
                = _mm_add_epi16(_mm_unpacklo_epi8(t1, zero), _mm_unpacklo_epi8(b1, zero));
            const __m128i c67
                = _mm_add_epi16(_mm_unpackhi_epi8(t1, zero), _mm_unpackhi_epi8(b1, zero));
            // Each block's left and right columns added: window pixels 0 and 1, then 2 and 3.
            __m128i p01 = _mm_add_epi16(_mm_unpacklo_epi64(c01, c23), _mm_unpackhi_epi64(c01, c23));
            __m128i p23 = _mm_add_epi16(_mm_unpacklo_epi64(c45, c67), _mm_unpackhi_epi64(c45, c67));
            p01 = _mm_srli_epi16(_mm_add_epi16(p01, two), 2);
            p23 = _mm_srli_epi16(_mm_add_epi16(p23, two), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + static_cast<std::size_t>(ox) * 4),
                _mm_packus_epi16(p01, p23));
        }
#endif
        for (; ox < out.x + out.width; ++ox) {
            const std::size_t i = static_cast<std::size_t>(ox) * 8;
            std::uint32_t p[4];
            std::memcpy(&p[0], top + i, 8);
            std::memcpy(&p[2], bottom + i, 8);
            const std::uint64_t mean = ((spread(p[0]) + spread(p[1]) + spread(p[2]) + spread(p[3])
                                            + 0x0002000200020002ull)
                                           >> 2)
                & 0x00FF00FF00FF00FFull;
            // Lanes back into bytes, in the order they were taken.
            const auto pixel = static_cast<std::uint32_t>((mean & 0xFF) | ((mean >> 8) & 0xFF00)
                | ((mean >> 16) & 0xFF0000) | ((mean >> 24) & 0xFF000000));
            std::memcpy(row + static_cast<std::size_t>(ox) * 4, &pixel, 4);
        }
    }
    return out;
}

}  // namespace host::internal

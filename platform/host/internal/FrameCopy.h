// Copies the drawn frame into the window's own pixels: the part that changed, at the same size
// or at half size (each window pixel the mean of a 2×2 block, which is how a frame drawn at
// scale 2 shows on a display at scale 1). Both buffers hold 32-bit pixels in the same byte order.
#pragma once

#include <cstdint>

namespace host::internal {

struct PixelBuffer {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Copies `area` (source pixels, clamped to the source) into `to`, shrunk by `factor` (1 or 2);
// returns the destination pixels written. With factor 2 the area is first widened to even
// edges so that every destination pixel takes a whole block.
PixelRect copyFramePixels(
    const PixelBuffer& from, const PixelBuffer& to, PixelRect area, int factor);

}  // namespace host::internal

// Frames of an animated GIF, composited the way a browser shows them.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

#include <memory>
#include <vector>

namespace ui::internal {

struct GifFrames {
    std::vector<std::shared_ptr<Image>> frames;
    std::vector<double> delays;  // seconds per frame
};

// Empty when the bytes are no GIF with at least one frame. Frames are capped at 1000 and the
// canvas at 4096 × 4096 so a hostile file cannot exhaust memory.
[[nodiscard]] GifFrames decodeGifFrames(const foundation::Data& bytes, double scale);

}  // namespace ui::internal

// Reads the pixel size an encoded image declares before anything is decoded, so a few bytes
// that claim a huge picture are refused instead of allocating gigabytes.
#pragma once

#include "platform/foundation/Value.h"

#include <optional>

namespace ui::internal {

enum class ImageFormat { Png, Jpeg, Gif };

struct DeclaredSize {
    ImageFormat format;
    long width = 0;
    long height = 0;
};

// The format and the largest size the header declares (for a GIF, the largest of the screen
// and every frame); nullopt for other formats or a header too short to tell.
[[nodiscard]] std::optional<DeclaredSize> sniffImage(const foundation::Data& bytes);

// Pictures larger than this are refused: 16384 on a side, 40 million pixels (160 MB decoded);
// animated GIFs are composited whole per frame, so they stop at 4096 on a side.
[[nodiscard]] bool withinDecodeLimits(const DeclaredSize& size);

}  // namespace ui::internal

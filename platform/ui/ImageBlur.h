// Blurring a bitmap. A box blur replaces every pixel by the plain mean of the square box of
// pixels centred on it; pixels past the edges repeat the edge. Works on the stored
// (premultiplied) pixels, so translucent edges do not darken. Any thread; the image is read only.
#pragma once

#include <memory>

namespace ui {

class Image;

// The box's side in pixels for a blur factor: blur × 100, made odd by going up one from an
// even number (0.08 → 9, 0.05 → 5, 0 → 1). `blur` must lie in 0…1.
[[nodiscard]] int boxBlurSide(double blur);

// A new image of the same size, scale and orientation, every pixel the mean of the
// boxBlurSide(blur)² pixels around it, rounded to nearest. A side of 1 gives a copy.
[[nodiscard]] std::shared_ptr<Image> boxBlur(const Image& image, double blur);

}  // namespace ui

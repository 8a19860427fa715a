// Image helpers: colour images, resizing, cropping, circles, grey versions, orientation fixing,
// JPEG compression to a size limit and saving. Screen scale is ui::Screen::scale().
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace imageex {

using ImagePtr = std::shared_ptr<ui::Image>;

// Creation ----
[[nodiscard]] ImagePtr imageWithColor(const ui::Color& c, ui::Size size);  // screen scale
[[nodiscard]] ImagePtr constuctImageWithColor(const ui::Color& c, ui::Size size);  // scale 1
[[nodiscard]] ImagePtr imageWithColorAndCornerRadius(
    const ui::Color& c, ui::Size size, double radius);
[[nodiscard]] ImagePtr alphaImage(double alpha, int width, int height);
// nullptr when the text is no Base64 of an image.
[[nodiscard]] ImagePtr imageFromBase64String(const std::string& text);

// Resizing ----
[[nodiscard]] ImagePtr reSizeImage(const ImagePtr& image, ui::Size size);  // stretched, scale 1
[[nodiscard]] ImagePtr propResizeImage(const ImagePtr& image, double width);
// Aspect fit into `size`, centred, scale 1.
[[nodiscard]] ImagePtr imageByScalingToSize(const ImagePtr& image, ui::Size size);
// The image itself when `factor` is within 0.0001 of 1; else redrawn at point size × factor.
[[nodiscard]] ImagePtr scaleImageToScale(const ImagePtr& image, float factor);

// Shapes and colour ----
// A square of the shorter side × screen scale pixels (scale 1), clipped to the circle.
[[nodiscard]] ImagePtr circleImage(const ImagePtr& image);
// Grey: 0.3 R + 0.59 G + 0.11 B per pixel, truncated; alpha kept.
[[nodiscard]] ImagePtr grayImage(const ImagePtr& image);

// Light: each of red, green and blue becomes the low 8 bits of 0.8 × (R + G + B), truncated.
[[nodiscard]] ImagePtr linghtImage(const ImagePtr& image);
// Pixel-sized canvases (scale 1) of width × height × screen scale, clipped to a rounded
// rectangle (radius in pixels), the image stretched in, inset by `border` pixels.
[[nodiscard]] ImagePtr iconImageWithWidth(
    const ImagePtr& image, double width, double height, double cornerRadius, double border = 0);
// Square of side width; the image covers it (shorter side fits, centred and cut); a radius
// or border above 0 strokes the rounded square with `borderColor` at the border width.
[[nodiscard]] ImagePtr iconImageWithWidth(const ImagePtr& image, double width, double cornerRadius,
    double border, const ui::Color& borderColor);
// Only the top (or bottom) two corners rounded.
[[nodiscard]] ImagePtr topCornerWithWidth(
    const ImagePtr& image, double width, double height, double cornerRadius);
[[nodiscard]] ImagePtr bottomCornerWithWidth(
    const ImagePtr& image, double width, double height, double cornerRadius);
[[nodiscard]] ImagePtr imageByApplyingAlpha(const ImagePtr& image, double alpha);
// The receiver at its whole-point size with `overlay` in the bottom-right corner; scale 1.
[[nodiscard]] ImagePtr addCorner(const ImagePtr& image, const ImagePtr& overlay);
// An opaque canvas of the receiver's size at screen scale: it, then `other` at `p` with alpha.
[[nodiscard]] ImagePtr mergeImage(
    const ImagePtr& image, const ImagePtr& other, ui::Point p, float alpha);
// Caps kept, middle centred at its own width, caps stretched to fill `targetWidth`.
[[nodiscard]] ImagePtr stretchableBothSides(
    const ImagePtr& image, double capWidth, double targetWidth);
// Caps kept at top and bottom, the middle stretched to fill `targetHeight`.
[[nodiscard]] ImagePtr stretchableTopBottom(
    const ImagePtr& image, int capHeight, double targetHeight, bool ownScale);
// Stack blur of the colour channels; a radius of 0 or less returns the image.
[[nodiscard]] ImagePtr stackBlur(const ImagePtr& image, int radius);

// Crop ----
// `rect` (points of the upright picture) in the stored pixel frame of `image`.
[[nodiscard]] ui::Rect convertCropRect(const ui::Rect& rect, const ui::Image& image);
// Sides rounded to the nearest multiple of 8, re-centred, then cut out; scale 1, same
// orientation. nullptr when nothing of the rectangle lies in the image.
[[nodiscard]] ImagePtr cropImage(const ImagePtr& image, const ui::Rect& rect);

// Orientation: an upright image is returned as is; others are redrawn upright at scale 1.
[[nodiscard]] ImagePtr fixOrientation(const ImagePtr& image);

// Compression ----
// JPEG at 0.9, then 0.1 lower while above 0.1 and larger than `maxBytes` (at most nine tries).
[[nodiscard]] std::optional<foundation::Data> compressImageData(
    const ImagePtr& image, std::size_t maxBytes);
// Longer side cut to 1024, drawn at scale 1, JPEG at 1.0; when `maxKilobytes` is not 0 and
// that is larger (in whole kilobytes), the quality loop against whole kilobytes.
[[nodiscard]] std::optional<foundation::Data> resetSizeOfImageData(
    const ImagePtr& image, std::size_t maxKilobytes);

// Saving: "JPEG"/"jpeg" at `quality` or "PNG"/"png"; any other type fails. Written atomically.
bool writeToFile(const ImagePtr& image, const std::filesystem::path& path, const std::string& type,
    double quality = 0.8);

}  // namespace imageex

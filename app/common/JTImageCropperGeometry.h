// The arithmetic of the image cropper, apart from its views: where the picture first lies,
// how a finished pinch or drag is pulled back inside its limits, and which square of the
// picture lies under the crop frame. Frames are in the cropper view's points.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {
class Image;
}  // namespace ui

namespace JTImageCropperGeometry {

// The picture scaled to the crop width and centred on the crop frame.
[[nodiscard]] ui::Rect fittedFrame(const ui::Rect& cropFrame, ui::Size pictureSize);
// Origin 0, 0 and `limitRatio` times the fitted size: the largest size allowed.
[[nodiscard]] ui::Rect largeFrame(const ui::Rect& fitted, double limitRatio);
// Keeps the size between the fitted (`oldFrame`) and the largest size, about the frame's centre.
[[nodiscard]] ui::Rect handleScaleOverflow(
    const ui::Rect& frame, const ui::Rect& oldFrame, const ui::Rect& largeFrame);
// Pulls the frame's edges back over the crop frame; a picture wider than tall
// (`pictureIsWide`) that is no higher than the crop frame is centred on it vertically.
[[nodiscard]] ui::Rect handleBorderOverflow(
    const ui::Rect& frame, const ui::Rect& cropFrame, bool pictureIsWide);
// The picture's new centre after a drag step of `translation`: it follows the finger less the
// farther its centre is from the crop frame's centre.
[[nodiscard]] ui::Point panCenter(
    ui::Point center, ui::Point translation, const ui::Rect& cropFrame, double pictureWidth);

// The square of the picture under `cropFrame` when the picture lies at `latestFrame`, in the
// picture's upright points (`pictureSize` is its upright point size).
[[nodiscard]] ui::Rect subImageRect(
    const ui::Rect& latestFrame, const ui::Rect& cropFrame, ui::Size pictureSize);
// Cuts `pointRect` (upright points, as subImageRect gives) out of `image`: the picture is
// turned upright first and the rectangle scaled to its pixels, so a rotated camera photo or a
// picture of scale 2 gives the part the user saw. Null when nothing of the picture is left.
[[nodiscard]] std::shared_ptr<ui::Image> cropUpright(
    const ui::Image& image, const ui::Rect& pointRect);

}  // namespace JTImageCropperGeometry

// The cloud picture viewer's geometry as plain functions: how a picture is fitted into the
// view, where the fitted frame sits, the full-screen frame, and the rectangle a double tap
// zooms to. Sizes in points.
#pragma once

#include "platform/ui/Geometry.h"

#include <optional>

namespace cloudpicture {

// The picture's size in a view of `view`: a picture larger than the view in either direction
// keeps its size when only taller, else is fitted to the width; a smaller one is enlarged to
// the width, or to the height when the width would make it too tall. No picture: height 0.
[[nodiscard]] ui::Size fittedSize(ui::Size view, std::optional<ui::Size> picture);
// The fitted frame: centred horizontally in `viewWidth`; lower than `screenHeight`, its centre
// at half of (screen height − bar − 64), else at the top.
[[nodiscard]] ui::Rect fittedFrame(
    ui::Size fitted, double viewWidth, double screenHeight, double barHeight);
// Full screen: as wide as the screen (or, when that is taller than the screen, as high),
// keeping the picture's proportions, centred on the screen.
[[nodiscard]] ui::Rect fullScreenFrame(ui::Size fitted, ui::Size screen);
// A double tap at `tap` on a picture shown at `shown`: a wider-than-high picture zooms to
// W·H/S by H·H/S, any other to W/2 by H/2, centred on the tap (S the screen height).
[[nodiscard]] ui::Rect zoomRect(ui::Size shown, ui::Point tap, double screenHeight);

}  // namespace cloudpicture

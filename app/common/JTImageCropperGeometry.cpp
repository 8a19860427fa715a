/*
 * Stateless arithmetic that takes the picture from its first position to a pixel cut. fittedFrame
 * sets the lower size limit and largeFrame derives the upper one from it. After a pinch,
 * handleScaleOverflow has to run before handleBorderOverflow, because changing the size moves the
 * edges. subImageRect turns the settled frame into picture points, which cropUpright turns into
 * pixels.
 */
#include "app/common/JTImageCropperGeometry.h"

#include "platform/ui/Image.h"

#include <cmath>

namespace JTImageCropperGeometry {

ui::Rect fittedFrame(const ui::Rect& crop, ui::Size picture)
{
    // The width fills the crop frame and the height follows: a 640 by 480 picture in a 320 square
    // at y 80 becomes 320 by 240 at y 120.
    double width = crop.width();
    double height = picture.width > 0 ? picture.height * crop.width() / picture.width : 0;
    return { crop.x() + (crop.width() - width) / 2, crop.y() + (crop.height() - height) / 2, width,
        height };
}

ui::Rect largeFrame(const ui::Rect& fitted, double limitRatio)
{
    return { 0, 0, limitRatio * fitted.width(), limitRatio * fitted.height() };
}

ui::Rect handleScaleOverflow(const ui::Rect& frame, const ui::Rect& oldFrame, const ui::Rect& large)
{
    ui::Size size = frame.width() < oldFrame.width() ? oldFrame.size : frame.size;
    if (size.width > large.width())
        size = large.size;
    return { frame.x() + frame.width() / 2 - size.width / 2,
        frame.y() + frame.height() / 2 - size.height / 2, size.width, size.height };
}

ui::Rect handleBorderOverflow(const ui::Rect& frame, const ui::Rect& crop, bool pictureIsWide)
{
    double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    if (x > crop.x())
        x = crop.x();
    if (x + w < crop.maxX())
        x = crop.maxX() - w;
    if (y > crop.y())
        y = crop.y();
    if (y + h < crop.maxY())
        y = crop.maxY() - h;
    // Has to come last: the edge tests above leave a low picture resting on the crop frame's
    // bottom edge.
    if (pictureIsWide && h <= crop.height())
        y = crop.y() + (crop.height() - h) / 2;
    return { x, y, w, h };
}

ui::Point panCenter(
    ui::Point center, ui::Point translation, const ui::Rect& crop, double pictureWidth)
{
    double cx = crop.x() + crop.width() / 2, cy = crop.y() + crop.height() / 2;
    // A larger picture resists less: with cx 160 and k 2, a centre 80 off moves 7.5 for a drag of
    // 10.
    double k = crop.width() > 0 ? pictureWidth / crop.width() : 1;
    double fx = cx * k != 0 ? 1 - std::fabs(cx - center.x) / (cx * k) : 1;
    double fy = cy * k != 0 ? 1 - std::fabs(cy - center.y) / (cy * k) : 1;
    return { center.x + translation.x * fx, center.y + translation.y * fy };
}

ui::Rect subImageRect(const ui::Rect& latest, const ui::Rect& crop, ui::Size picture)
{
    if (picture.width <= 0 || picture.height <= 0 || latest.width() <= 0 || crop.width() <= 0)
        return {};
    double r = latest.width() / picture.width;
    double side = crop.width() / r;
    double x = 0;
    double y = (crop.y() - latest.y()) / r;
    if (latest.width() < crop.width()) {
        double fitted = picture.width * crop.height() / crop.width();
        y += (side - fitted) / 2;
        side = fitted;
    } else {
        x = (crop.x() - latest.x()) / r;
    }
    // For a 640 by 480 picture at (0, 120) sized 320 by 240 under a 320 square at (0, 80), r is
    // 0.5 and side 640; this branch narrows that to the full height, a 480 square at x 80, y 0.
    if (latest.height() < crop.height()) {
        x += (side - picture.height * crop.width() / crop.height()) / 2;
        y = 0;
        side = picture.height;
    }
    return { x, y, side, side };
}

std::shared_ptr<ui::Image> cropUpright(const ui::Image& image, const ui::Rect& pointRect)
{
    ui::Size points = image.size();
    if (points.width <= 0 || points.height <= 0)
        return nullptr;
    std::shared_ptr<ui::Image> upright = image.upright();
    double toPixels = upright->pixelWidth() / points.width;
    ui::Rect pixels { std::round(pointRect.x() * toPixels), std::round(pointRect.y() * toPixels),
        std::round(pointRect.width() * toPixels), std::round(pointRect.height() * toPixels) };
    return upright->cropped(pixels);
}

}  // namespace JTImageCropperGeometry

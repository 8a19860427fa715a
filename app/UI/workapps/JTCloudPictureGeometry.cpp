/*
 * Pure functions of sizes and points that share no state. The result of fittedSize is what
 * fittedFrame and fullScreenFrame expect as `fitted`, and zoomRect works from the size at which
 * the picture is shown.
 */
#include "app/UI/workapps/JTCloudPictureGeometry.h"

namespace cloudpicture {

ui::Size fittedSize(ui::Size view, std::optional<ui::Size> picture)
{
    const double W = view.width, H = view.height;
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return { W, 0 };
    const double w = picture->width, h = picture->height;
    // One side over the view is enough: 400x1000 in a 320x480 view goes on to the width fit and
    // becomes 320x800, still taller than the view.
    if (H < h || W < w) {
        if (W > w)
            return { w, h };  // only taller: natural size, scrolled
        return { W, h * W / w };
    }
    // A 100x200 picture in 320x480 would be 640 high at full width, so the height decides and
    // gives 240x480.
    if (h * W / w > H)
        return { w * H / h, H };
    return { W, h * W / w };
}

ui::Rect fittedFrame(ui::Size fitted, double viewWidth, double screenHeight, double barHeight)
{
    const double x = (viewWidth - fitted.width) / 2;
    if (fitted.height < screenHeight) {
        const double centreY = (screenHeight - barHeight - 64) / 2;
        return { x, centreY - fitted.height / 2, fitted.width, fitted.height };
    }
    return { x, 0, fitted.width, fitted.height };
}

ui::Rect fullScreenFrame(ui::Size fitted, ui::Size screen)
{
    // The width is a divisor below, so an empty size leaves here.
    if (fitted.width <= 0 || fitted.height <= 0)
        return { 0, 0, screen.width, 0 };
    double w = screen.width;
    double h = fitted.height * screen.width / fitted.width;
    if (h > screen.height) {
        h = screen.height;
        w = fitted.width * screen.height / fitted.height;
    }
    return { (screen.width - w) / 2, (screen.height - h) / 2, w, h };
}

ui::Rect zoomRect(ui::Size shown, ui::Point tap, double screenHeight)
{
    const double W = shown.width, H = shown.height, S = screenHeight;
    double w = W / 2, h = H / 2;
    // Both sides shrink by H/S, so the rectangle keeps the picture's proportions: 320x160 with S =
    // 480 gives about 106.7x53.3, a third of each side.
    if (W > H && S > 0) {
        w = W * H / S;
        h = H * H / S;
    }
    return { tap.x - w / 2, tap.y - h / 2, w, h };
}

}  // namespace cloudpicture

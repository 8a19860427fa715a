/*
 * Draws one image, or the frame that the monotonic clock selects from a sequence, placed in the
 * bounds by the content mode. No frame counter is kept: startAnimating() records a start time, and
 * the frame, the end of the run and the next change are all computed from the time since then.
 * drawRect() asks displayedImage() for the picture and contentRect() for its place, and keeps one
 * copy scaled to device pixels for repeated draws. The frames must be set before startAnimating(),
 * which does nothing without them.
 */
#include "platform/ui/ImageView.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<Image> image)
    : ImageView(Rect {})
{
    // The frame takes the image's size in points; a null image leaves it empty.
    if (image)
        setFrame({ 0, 0, image->size().width, image->size().height });
    image_ = std::move(image);
}

void ImageView::setImage(std::shared_ptr<Image> image)
{
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::startAnimating()
{
    if (animationImages_.empty())
        return;
    animating_ = true;
    // Calling this while already playing restarts the sequence from its first frame.
    animationStart_ = foundation::Clock::shared()->monotonic();
}

void ImageView::stopAnimating()
{
    animating_ = false;
}

std::shared_ptr<Image> ImageView::displayedImage(double now) const
{
    if (!animating_ || animationImages_.empty())
        return highlighted && highlightedImage ? highlightedImage : image_;
    double n = static_cast<double>(animationImages_.size());
    double cycle = animationDuration > 0 ? animationDuration : n / 30.0;
    // A time before the start counts as the start, so the index cannot go negative.
    double t = std::max(0.0, now - animationStart_);
    // After a bounded run the still image returns, although isAnimating() stays true until
    // stopAnimating().
    if (animationRepeatCount > 0 && t >= cycle * animationRepeatCount)
        return image_;
    double phase = std::fmod(t, cycle) / cycle;
    // With 4 frames and a duration of 2 s, t = 3.2 gives phase 0.6, and 0.6 × 4 = 2.4 picks frame
    // 2. The min guards against rounding up to an index past the end.
    auto index = std::min(animationImages_.size() - 1, static_cast<std::size_t>(phase * n));
    return animationImages_[index];
}

bool ImageView::isDrawingAnimated(double now) const
{
    if (!animating_ || animationImages_.size() < 2)
        return false;
    const double n = static_cast<double>(animationImages_.size());
    const double cycle = animationDuration > 0 ? animationDuration : n / 30.0;
    // The last frame of a bounded run is owed once it ends.
    return animationRepeatCount <= 0 || now - animationStart_ <= cycle * animationRepeatCount;
}

// Meant for times when isDrawingAnimated() is true; that guarantees at least two frames, so no
// division by zero. With 4 frames over 2 s a frame lasts 0.5 s, and at t = 1.2 the next change is
// 1.5 s after the start.
double ImageView::nextDrawingChange(double now) const
{
    const double n = static_cast<double>(animationImages_.size());
    const double cycle = animationDuration > 0 ? animationDuration : n / 30.0;
    const double frame = cycle / n;
    const double t = std::max(0.0, now - animationStart_);
    // The start of the next frame; a hair later, so displayedImage() shows it then.
    return animationStart_ + (std::floor(t / frame) + 1) * frame + 1e-9;
}

Size ImageView::sizeThatFits(Size) const
{
    return image_ ? image_->size() : Size {};
}

Rect ImageView::contentRect(ContentMode mode, Size img, const Rect& b)
{
    // An image without area has no ratio to keep, and dividing by its sides would fail.
    if (img.width <= 0 || img.height <= 0)
        return b;
    switch (mode) {
    case ContentMode::ScaleToFill:
        return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        double sx = b.width() / img.width, sy = b.height() / img.height;
        // A 200 × 100 image in a 100 × 100 box has ratios 0.5 and 1. Fit takes 0.5 and gives 100 ×
        // 50, centred 25 down; fill takes 1 and gives 200 × 100, starting 50 left of the box.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = img.width * s, h = img.height * s;
        return { b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h };
    }
    // From here on the image keeps its own size and is only aligned, so it may reach beyond the
    // bounds.
    case ContentMode::Center:
        return { b.midX() - img.width / 2, b.midY() - img.height / 2, img.width, img.height };
    case ContentMode::Top:
        return { b.midX() - img.width / 2, b.y(), img.width, img.height };
    case ContentMode::Bottom:
        return { b.midX() - img.width / 2, b.maxY() - img.height, img.width, img.height };
    case ContentMode::Left:
        return { b.x(), b.midY() - img.height / 2, img.width, img.height };
    case ContentMode::Right:
        return { b.maxX() - img.width, b.midY() - img.height / 2, img.width, img.height };
    case ContentMode::TopLeft:
        return { b.x(), b.y(), img.width, img.height };
    case ContentMode::TopRight:
        return { b.maxX() - img.width, b.y(), img.width, img.height };
    case ContentMode::BottomLeft:
        return { b.x(), b.maxY() - img.height, img.width, img.height };
    case ContentMode::BottomRight:
        return { b.maxX() - img.width, b.maxY() - img.height, img.width, img.height };
    }
    return b;
}

void ImageView::drawRect(GraphicsContext& g, const Rect&)
{
    auto img = displayedImage(foundation::Clock::shared()->monotonic());
    if (!img)
        return;
    const Rect r = contentRect(contentMode(), img->size(), bounds());
    const auto pixels = g.alignedPixelSize(r);
    if (!pixels
        || (pixels->width == img->pixelWidth() && pixels->height == img->pixelHeight()
            && img->orientation() == ImageOrientation::Up)) {
        g.drawImage(*img, r);
        return;
    }
    // Scaled as drawImage would scale it, at the pixels it covers: the same pixels, and later
    // frames draw a plain copy.
    if (scaledFrom_ != img || !scaled_ || scaled_->pixelWidth() != pixels->width
        || scaled_->pixelHeight() != pixels->height) {
        // At scale 1 a point is a pixel, so the copy has exactly the size the target covers.
        ImageContext scaled(*pixels, 1.0);
        scaled.context().drawImage(*img, { 0, 0, pixels->width, pixels->height });
        scaled_ = scaled.makeImage();
        // Holding the source keeps it alive, so a new image cannot reuse its address and be
        // mistaken for it in the comparison above.
        scaledFrom_ = img;
    }
    g.drawImage(*scaled_, r);
}

}  // namespace ui

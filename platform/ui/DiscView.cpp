/*
 * Draws a filled circle whose radius is computed from the clock at each draw, so no per-frame
 * state is stored. The two radius setters write a start, an end, a begin time and a duration;
 * drawing interpolates between them, and isDrawingAnimated reports true until that time has run
 * out.
 */
#include "platform/ui/DiscView.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace ui {

DiscView::DiscView(const Rect& frame)
    : View(frame)
{
}

void DiscView::setDiscCenter(Point center)
{
    if (center == center_)
        return;
    center_ = center;
    setNeedsDisplay();
}

void DiscView::setFillColor(const Color& color)
{
    if (color == fill_)
        return;
    fill_ = color;
    setNeedsDisplay();
}

void DiscView::setRadius(double radius)
{
    if (radius == to_ && duration_ == 0 && from_ == to_)
        return;
    from_ = to_ = radius;
    duration_ = 0;
    setNeedsDisplay();
}

void DiscView::animateRadius(double radius, double duration)
{
    if (duration <= 0) {
        setRadius(radius);
        return;
    }
    double now = foundation::Clock::shared()->monotonic();
    // Must be read before the fields below change: growing from 0 to 100 and interrupted halfway,
    // the new animation starts at 50 without a jump.
    from_ = presentationRadius(now);
    to_ = radius;
    beginTime_ = now;
    duration_ = duration;
    setNeedsDisplay();
}

double DiscView::presentationRadius(double now) const
{
    if (duration_ <= 0 || now >= beginTime_ + duration_)
        return to_;
    // A time before the start counts as the start, so the radius never runs backwards past from_.
    double t = std::max(0.0, now - beginTime_) / duration_;
    return from_ + (to_ - from_) * t;
}

void DiscView::drawRect(GraphicsContext& g, const Rect&)
{
    double r = presentationRadius(foundation::Clock::shared()->monotonic());
    if (r <= 0)
        return;
    g.fillEllipse({ center_.x - r, center_.y - r, 2 * r, 2 * r }, fill_);
}

bool DiscView::isDrawingAnimated(double now) const
{
    return duration_ > 0 && now < beginTime_ + duration_;
}

}  // namespace ui

/*
 * Turns a counter and a total into a drawn ring and a number in the middle. A new total or counter
 * goes through setProgressCounter(), which clamps the counter, rewrites the label and asks for a
 * redraw; drawRect() then reads the stored values through fraction(). The label is a subview
 * stretched over the bounds.
 */
#include "platform/ui/CircularProgressView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace ui {

CircularProgressView::CircularProgressView(const Rect& frame)
    : View(frame)
    , label_(std::make_shared<Label>())
{
    label_->setTextAlignment(TextAlignment::Center);
    label_->setTextColor(Color::white());
    addSubview(label_);
}

void CircularProgressView::setProgressTotal(double total)
{
    if (total == total_)
        return;
    total_ = total;
    // Clamps the stored counter to the new total: at 80 of 100, a total of 50 cuts it to 50 and
    // the label reads 100.
    setProgressCounter(counter_);
}

void CircularProgressView::setProgressCounter(double counter)
{
    // The total is tested first because std::clamp needs its low bound not above its high one; NaN
    // and infinity count as 0.
    double clamped
        = total_ > 0 ? std::clamp(std::isfinite(counter) ? counter : 0.0, 0.0, total_) : 0.0;
    counter_ = clamped;
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", fraction() * 100);
    label_->setText(text);
    setNeedsDisplay();
}

double CircularProgressView::fraction() const
{
    return total_ > 0 ? counter_ / total_ : 0.0;
}

void CircularProgressView::setCompletedColor(const Color& c)
{
    completed_ = c;
    setNeedsDisplay();
}

void CircularProgressView::setIncompletedColor(const Color& c)
{
    incompleted_ = c;
    setNeedsDisplay();
}

void CircularProgressView::setCenterColor(const Color& c)
{
    center_ = c;
    setNeedsDisplay();
}

void CircularProgressView::setThickness(double t)
{
    thickness_ = std::max(0.0, t);
    setNeedsDisplay();
}

void CircularProgressView::layoutSubviews()
{
    label_->setFrame(bounds());
}

void CircularProgressView::drawRect(GraphicsContext& g, const Rect&)
{
    Rect b = bounds();
    double side = std::min(b.width(), b.height());
    if (side <= 0)
        return;
    Point c { b.x() + b.width() / 2, b.y() + b.height() / 2 };
    // Side 100 and thickness 6 give radius 47, so a stroke centred on it ends at 50, inside the
    // bounds.
    double radius = (side - thickness_) / 2;
    if (center_.alpha > 0)
        g.fillEllipse({ c.x - radius, c.y - radius, radius * 2, radius * 2 }, center_);
    if (incompleted_.alpha > 0)
        g.strokeEllipse(
            { c.x - radius, c.y - radius, radius * 2, radius * 2 }, thickness_, incompleted_);
    double f = fraction();
    if (f <= 0 || radius <= 0)
        return;
    constexpr double kTop = -std::numbers::pi / 2;
    g.strokeArc(c, radius, kTop, kTop + f * 2 * std::numbers::pi, thickness_, completed_);
}

}  // namespace ui

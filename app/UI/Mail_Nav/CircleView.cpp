/*
 * Strokes one arc whose length follows the stored progress; at zero or below it paints nothing.
 */
#include "app/UI/Mail_Nav/CircleView.h"

#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"

#include <numbers>

CircleView::CircleView(const ui::Rect& frame)
    : View(frame)
{
    setBackgroundColor(ui::Color::clear());
}

double CircleView::startAngle()
{
    return -std::numbers::pi / 3;
}

double CircleView::endAngle() const
{
    // Full progress adds 330 degrees to the start of -60, so the arc ends at 270, straight up.
    return startAngle() + static_cast<double>(progress_) * 11 * std::numbers::pi / 6;
}

void CircleView::drawRect(ui::GraphicsContext& g, const ui::Rect&)
{
    if (progress_ <= 0)
        return;
    const ui::Rect b = bounds();
    const double radius = b.width() / 2 - 3;
    g.strokeArc({ b.midX(), b.midY() }, radius, startAngle(), endAngle(), kLineWidth,
        ui::Color::rgb(90, 210, 105));
}

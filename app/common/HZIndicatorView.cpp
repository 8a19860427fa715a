/*
 * Draws progress as a pie or a ring, clockwise from the top. The setters only store a value and
 * ask for a redraw; all geometry is worked out in drawRect.
 */
#include "app/common/HZIndicatorView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

HZIndicatorView::HZIndicatorView(ui::Point origin)
    : ui::View({ origin.x, origin.y, kSide, kSide })
{
    setCornerRadius(kSide / 2);
    setBackgroundColor(ui::Color::black().withAlpha(0.7));
    setClipsToBounds(true);
}

void HZIndicatorView::setViewMode(std::int32_t mode)
{
    if (mode == viewMode_)
        return;
    viewMode_ = mode;
    setNeedsDisplay();
}

// Kept as given, so progresses() returns the same number; clamping waits until drawing.
void HZIndicatorView::setProgresses(double progress)
{
    progresses_ = progress;
    setNeedsDisplay();
}

void HZIndicatorView::drawRect(ui::GraphicsContext& g, const ui::Rect&)
{
    ui::Size size = bounds().size;
    ui::Point c { size.width / 2, size.height / 2 };
    // On the 42-point square this is 21 - 10 = 11.
    double r = std::min(size.width, size.height) / 2 - 10;
    double start = -std::numbers::pi / 2;
    double p = std::clamp(progresses_, 0.0, 1.0);
    if (viewMode_ == 1) {
        double disc = 2 * r + 10;
        g.fillEllipse({ c.x - disc / 2, c.y - disc / 2, disc, disc }, ui::Color::white());
        // At 0.5 this is just past π/2, straight down. The small extra keeps the wedge from having
        // no angle at all at 0.
        double end = 2 * std::numbers::pi * p + start + 0.001;
        std::vector<ui::Point> pie { c, { c.x, c.y - r } };
        constexpr int kSteps = 48;
        for (int i = 1; i <= kSteps; ++i) {
            double a = start + (end - start) * i / kSteps;
            pie.push_back({ c.x + r * std::cos(a), c.y + r * std::sin(a) });
        }
        g.fillPolygon(pie, ui::Color::black().withAlpha(0.7));
    } else {
        g.strokeArc(c, r, start, 2 * std::numbers::pi * p + start + 0.05, 4, ui::Color::white());
    }
}

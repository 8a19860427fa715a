// The arc's length follows a cycle of its own while the whole view turns once every two
// seconds (a rotation animation), so the arc never seems to stand still. drawRect reads the
// clock; the renderer draws frames while the rotation runs.
#include "platform/ui/CircularSpinnerView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr double kTwoPi = 2 * M_PI;
constexpr double kCycleSeconds = 1.333;
constexpr double kTurnSeconds = 2.0;
constexpr double kMinFraction = 0.03;  // shortest arc, of a whole turn
constexpr double kMaxFraction = 0.75;  // longest arc

double easeInOut(double x)
{
    return x * x * (3 - 2 * x);
}

}  // namespace

CircularSpinnerView::CircularSpinnerView(const Rect& frame)
    : View(frame)
{
    setHidden(true);
    setUserInteractionEnabled(false);
}

void CircularSpinnerView::setTintColor(const Color& c)
{
    if (c == tintColor_)
        return;
    tintColor_ = c;
    setNeedsDisplay();
}

void CircularSpinnerView::startAnimating()
{
    if (animating_)
        return;
    animating_ = true;
    startedAt_ = foundation::Clock::shared()->monotonic();
    setHidden(false);
    PropertyAnimation turn;
    turn.property = PropertyAnimation::Property::Rotation;
    turn.from = 0;
    turn.to = kTwoPi;
    turn.duration = kTurnSeconds;
    turn.repeatCount = HUGE_VAL;
    addAnimation("turn", turn);
    setNeedsDisplay();
}

void CircularSpinnerView::stopAnimating()
{
    animating_ = false;
    removeAnimation("turn");
    if (hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

CircularSpinnerView::Arc CircularSpinnerView::arcAt(double seconds)
{
    seconds = std::max(0.0, seconds);
    double cycles = std::floor(seconds / kCycleSeconds);
    double phase = seconds / kCycleSeconds - cycles;
    double grow = kMaxFraction - kMinFraction;
    // Each cycle starts where the last one's tail stopped, so the arc keeps moving forward.
    double offset = std::fmod(cycles * grow, 1.0);
    double tail = 0;
    double head = kMaxFraction;
    if (phase < 0.5)
        head = kMinFraction + grow * easeInOut(phase * 2);
    else
        tail = grow * easeInOut((phase - 0.5) * 2);
    return { kTwoPi * (offset + tail) - M_PI / 2, kTwoPi * (offset + head) - M_PI / 2 };
}

void CircularSpinnerView::drawRect(GraphicsContext& g, const Rect&)
{
    if (!animating_)
        return;
    Arc arc = arcAt(foundation::Clock::shared()->monotonic() - startedAt_);
    double radius = std::min(bounds().width(), bounds().height()) / 2 - lineWidth / 2;
    if (radius <= 0)
        return;
    g.strokeArc(bounds().center(), radius, arc.start, arc.end, lineWidth, tintColor_);
}

}  // namespace ui

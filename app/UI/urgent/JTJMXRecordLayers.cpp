/*
 * Builds three kinds of round view and the animations that drive them. The two animated classes
 * are made through create, which constructs the view and then starts it, because the stop handler
 * needs a shared pointer that does not exist inside the constructor. Ripples and dots leave their
 * parent through that handler, while the halo runs until someone takes it away. The ring has no
 * clock of its own: each setProcess call redraws it.
 */
#include "app/UI/urgent/JTJMXRecordLayers.h"

#include "app/Categories/ui/LayoutScale.h"

#include "platform/ui/GraphicsContext.h"

#include <cmath>
#include <numbers>

namespace {

// A stop of the animation takes the view out of its parent (both the clock's end and a removal).
std::function<void(bool)> removesItself(const std::shared_ptr<ui::View>& view)
{
    // Weak, because the view's own animation carries this handler; a strong pointer would let the
    // view keep itself alive.
    std::weak_ptr<ui::View> weak = view;
    return [weak](bool) {
        if (auto v = weak.lock())
            v->removeFromSuperview();
    };
}

}  // namespace

// Halo and ripple ---------------------------------------------------------------------------

std::shared_ptr<JTIndicatorLayer> JTIndicatorLayer::create(
    const ui::Color& color, bool isStart, ui::Point center)
{
    auto layer = std::make_shared<JTIndicatorLayer>(color, isStart, center);
    layer->start();
    return layer;
}

JTIndicatorLayer::JTIndicatorLayer(const ui::Color& color, bool isStart, ui::Point center)
    : isStart_(isStart)
{
    setBackgroundColor(color);
    setAlpha(0.3);
    setUserInteractionEnabled(false);
    // The centre must be set before the radius, as setRadius grows the circle around the centre it
    // finds.
    setCenter(center);
    setRadius((isStart ? 50 : 60) * double(layout::layoutScaleFactor()));
}

// The centre is read first and put back after the bounds change, so resizing never shifts the
// circle. A corner radius of half the side makes the square round: radius 60 gives 120 by 120 with
// corners of 60.
void JTIndicatorLayer::setRadius(double radius)
{
    radius_ = radius;
    ui::Point c = center();
    setBounds({ 0, 0, 2 * radius, 2 * radius });
    setCenter(c);
    setCornerRadius(radius);
}

void JTIndicatorLayer::start()
{
    if (std::isinf(pulseInterval))
        return;
    ui::PropertyAnimation a;
    if (!isStart_) {
        a.property = ui::PropertyAnimation::Property::Scale;
        a.from = 1;
        a.to = 1.2;
        a.duration = 1;
        a.autoreverses = true;
        a.repeatCount = std::numeric_limits<double>::infinity();
        addAnimation(kPulseKey, a);
        return;
    }
    // A ripple scales and fades together as members of one group, whose 4 s sets the pace for
    // both. At layout scale 1 its radius goes from 50 to 90, past the halo's largest 72.
    ui::PropertyAnimation grow;
    grow.property = ui::PropertyAnimation::Property::Scale;
    grow.from = 1;
    grow.to = 1.8;
    ui::PropertyAnimation fade;
    fade.property = ui::PropertyAnimation::Property::Opacity;
    // Starts at the view's own alpha of 0.3, so the ripple does not jump when the fade begins.
    fade.values = { 0.3, 0.2, 0.05, 0 };
    a.members = { grow, fade };
    a.duration = 4;
    // Keeps the ripple invisible between the end of the fade and its removal; otherwise it could
    // flash back at alpha 0.3.
    a.holdsEndValue = true;
    a.didStop = removesItself(shared_from_this());
    addAnimation(kRippleKey, a);
}

// Voice-level dot ---------------------------------------------------------------------------

std::shared_ptr<JTJMXVoiceWaveLayer> JTJMXVoiceWaveLayer::create(
    double opacity, double radius, double duration, ui::Point position, double screenWidth)
{
    auto dot = std::make_shared<JTJMXVoiceWaveLayer>(opacity, radius, position);
    dot->start(duration, screenWidth);
    return dot;
}

JTJMXVoiceWaveLayer::JTJMXVoiceWaveLayer(double opacity, double radius, ui::Point position)
    : View(ui::Rect { position.x - radius, position.y - radius, 2 * radius, 2 * radius })
    , radius_(radius)
{
    setBackgroundColor(ui::Color::rgb(245, 218, 34));
    setAlpha(opacity);
    setCornerRadius(radius);
    setUserInteractionEnabled(false);
}

void JTJMXVoiceWaveLayer::start(double duration, double screenWidth)
{
    // The dot's model place is where the panel put it; the move is relative to it.
    const double x = center().x;
    ui::PropertyAnimation move;
    move.property = ui::PropertyAnimation::Property::TranslationX;
    // Translations add to x, so the centre runs from x - screenWidth to screenWidth + 5. With a
    // width of 375 and x = 100 the offsets are -375 and 280, which puts the dot at -275 and then
    // 380.
    move.from = -screenWidth;
    move.to = screenWidth + 5 - x;
    ui::PropertyAnimation wave;
    wave.members = { move };
    wave.duration = duration;
    wave.holdsEndValue = true;
    wave.didStop = removesItself(shared_from_this());
    addAnimation(kWaveKey, wave);
}

// Playback ring -----------------------------------------------------------------------------

JTProcessView::JTProcessView(const ui::Rect& frame)
    : View(frame)
{
    setBackgroundColor(ui::Color::clear());
    setClipsToBounds(true);
    setUserInteractionEnabled(false);
}

// Values are stored unclamped. The removal stays last, so nothing here touches the view after it
// has left its parent.
void JTProcessView::setProcess(double process)
{
    process_ = process;
    setNeedsDisplay();
    if (process >= 1)
        removeFromSuperview();
}

void JTProcessView::drawRect(ui::GraphicsContext& g, const ui::Rect&)
{
    const ui::Rect b = bounds();
    // The inset of 10 leaves room for the 10-wide stroke inside the clipped bounds: a 100 by 100
    // view gets radius 40. A shorter side of 20 or less leaves no radius and draws nothing.
    const double radius = std::min(b.width(), b.height()) / 2 - 10;
    if (radius <= 0)
        return;
    constexpr double kTop = -std::numbers::pi / 2;
    // The extra 0.05 radian keeps a sliver visible at process 0; at 0.25 the arc ends just past
    // three o'clock.
    g.strokeArc({ b.midX(), b.midY() }, radius, kTop, kTop + 2 * std::numbers::pi * process_ + 0.05,
        10, ui::Color::rgb(252, 244, 69));
}

// Target-action and the touch state machine of controls. Touches 70 points outside the
// control still count as inside, as on a phone, so a finger that drifts does not cancel.
#include "platform/ui/Control.h"

#include <algorithm>

namespace ui {
namespace {
constexpr double kTouchSlop = 70;
}

Control::Control(const Rect& frame)
    : View(frame)
{
}

void Control::addTarget(std::weak_ptr<void> target, Action action, unsigned events)
{
    if (!action)
        return;
    Target t;
    // An empty weak_ptr also reports expired, which marks an action registered without a target.
    // sendActions() needs the flag to tell such an action, which runs regardless, from one whose
    // target has died since and is skipped.
    t.hasTarget = !target.expired();
    t.target = std::move(target);
    t.action = std::move(action);
    t.events = events;
    targets_.push_back(std::move(t));
}

void Control::removeActions(unsigned events)
{
    // Clears just the given events; an entry registered for others too stays until its mask is
    // empty.
    for (auto& t : targets_)
        t.events &= ~events;
    std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

void Control::sendActions(unsigned events)
{
    auto self = shared_from_this();  // an action may remove this control from its screen
    // Loops over a copy because an action may add or remove entries, which would invalidate
    // iterators into targets_. An entry removed by an earlier action still runs in this pass.
    for (auto t : std::vector(targets_)) {
        if (!(t.events & events))
            continue;
        // Keeps the target alive until its action has returned.
        std::shared_ptr<void> keep;
        if (t.hasTarget) {
            keep = t.target.lock();
            if (!keep)
                continue;
        }
        t.action(*this);
    }
}

bool Control::hasActions(unsigned events) const
{
    return std::any_of(targets_.begin(), targets_.end(),
        [&](const Target& t) { return (t.events & events) != 0; });
}

void Control::setEnabled(bool e)
{
    if (enabled_ == e)
        return;
    enabled_ = e;
    // Written directly instead of through setHighlighted(), so stateChanged() runs once for the
    // whole change.
    if (!e)
        highlighted_ = false;
    stateChanged();
}

void Control::setSelected(bool s)
{
    if (selected_ == s)
        return;
    selected_ = s;
    stateChanged();
}

void Control::setHighlighted(bool h)
{
    if (highlighted_ == h)
        return;
    highlighted_ = h;
    stateChanged();
}

unsigned Control::state() const
{
    unsigned s = ControlState::Normal;
    if (highlighted_)
        s |= ControlState::Highlighted;
    if (!enabled_)
        s |= ControlState::Disabled;
    if (selected_)
        s |= ControlState::Selected;
    return s;
}

std::shared_ptr<View> Control::hitTest(Point p)
{
    // A disabled control still swallows the touch, as on a phone, so what lies under it does
    // not react.
    return View::hitTest(p);
}

void Control::touchesBegan(const Touches& t)
{
    if (!enabled_ || t.empty())
        return;
    tracking_ = beginTracking(*t.front());
    touchInside_ = true;
    setHighlighted(true);
    unsigned events = ControlEvent::TouchDown;
    if (t.front()->tapCount > 1)
        events |= ControlEvent::TouchDownRepeat;
    sendActions(events);
}

void Control::touchesMoved(const Touches& t)
{
    if (!enabled_ || t.empty() || (!highlighted_ && !touchInside_ && !tracking_))
        return;
    Point p = t.front()->locationIn(this);
    // The negative inset enlarges the bounds: a control whose bounds run from 0 to 100 accepts
    // positions from -70 to 170.
    bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
    bool was = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    if (tracking_)
        tracking_ = continueTracking(*t.front());
    unsigned events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter or exit is added only on the move that crosses the edge. It goes out in the same
    // sendActions() call as the drag event, so an action registered for both runs once.
    if (inside != was)
        events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    sendActions(events);
}

void Control::touchesEnded(const Touches& t)
{
    if (!enabled_ || t.empty())
        return;
    Point p = t.front()->locationIn(this);
    bool inside = bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
    touchInside_ = inside;
    if (tracking_)
        endTracking(*t.front());
    // Tracking and highlight are cleared before the actions go out, so an action that reads the
    // control finds the touch already finished.
    tracking_ = false;
    setHighlighted(false);
    sendActions(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const Touches& t)
{
    // There is no enabled check here, so a control disabled in the middle of a touch still drops
    // its tracking and highlight when that touch is cancelled.
    if (tracking_)
        cancelTracking();
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

}  // namespace ui

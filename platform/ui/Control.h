// Controls: state (enabled, selected, highlighted), target-action per event, and touch
// tracking that turns touches into touch-down, drag and touch-up-inside/outside events.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

namespace ControlEvent {
// Each event is a separate bit, so one mask can name several: TouchUpInside | TouchUpOutside is
// 0xC0 and covers a lift on either side of the edge.
inline constexpr unsigned TouchDown = 1 << 0;
inline constexpr unsigned TouchDownRepeat = 1 << 1;
inline constexpr unsigned TouchDragInside = 1 << 2;
inline constexpr unsigned TouchDragOutside = 1 << 3;
inline constexpr unsigned TouchDragEnter = 1 << 4;
inline constexpr unsigned TouchDragExit = 1 << 5;
inline constexpr unsigned TouchUpInside = 1 << 6;
inline constexpr unsigned TouchUpOutside = 1 << 7;
inline constexpr unsigned TouchCancel = 1 << 8;
inline constexpr unsigned ValueChanged = 1 << 12;
inline constexpr unsigned EditingDidBegin = 1 << 16;
inline constexpr unsigned EditingChanged = 1 << 17;
inline constexpr unsigned EditingDidEnd = 1 << 18;
inline constexpr unsigned EditingDidEndOnExit = 1 << 19;
// Bits 0 to 11. ValueChanged (bit 12) and the editing events (bit 16 onwards) lie outside, so this
// mask does not take them in.
inline constexpr unsigned AllTouchEvents = 0x0FFF;
inline constexpr unsigned AllEvents = 0xFFFFFFFF;
}  // namespace ControlEvent

namespace ControlState {
// Normal has no bit, so masking a state with it gives 0 whatever the state is; compare for
// equality instead. The others combine: Highlighted | Selected is 5.
inline constexpr unsigned Normal = 0;
inline constexpr unsigned Highlighted = 1 << 0;
inline constexpr unsigned Disabled = 1 << 1;
inline constexpr unsigned Selected = 1 << 2;
}  // namespace ControlState

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control&)>;

    explicit Control(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "Control"; }

    // Adds an action for `events`. A target, when given, is held weakly: the action is skipped
    // once the target is gone.
    void addTarget(std::weak_ptr<void> target, Action action, unsigned events);
    // Without a target there is no lifetime check, so raw pointers or references the action
    // captures must stay valid for as long as it is registered.
    void addAction(Action action, unsigned events) { addTarget({}, std::move(action), events); }
    // Removes every action for `events` (of `target` when given).
    void removeActions(unsigned events);
    // Runs the actions registered for any of `events`.
    void sendActions(unsigned events);
    [[nodiscard]] bool hasActions(unsigned events) const;

    [[nodiscard]] bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    [[nodiscard]] bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    [[nodiscard]] bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    [[nodiscard]] unsigned state() const;
    [[nodiscard]] bool isTracking() const { return tracking_; }
    [[nodiscard]] bool isTouchInside() const { return touchInside_; }

    // Plain public fields: assigning one does not by itself request a redraw.
    ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::Center;

    // Touch tracking; subclasses refine it.
    virtual bool beginTracking(const Touch& touch) { return true; }
    // The base tracking hooks hold no logic, so an override loses nothing by not calling them.
    virtual bool continueTracking(const Touch& touch) { return true; }
    virtual void endTracking(const Touch& touch) { }
    virtual void cancelTracking() { }

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;
    [[nodiscard]] std::shared_ptr<View> hitTest(Point p) override;

protected:
    // The default requests a redraw. An override whose look depends on the state must call this or
    // request one itself.
    virtual void stateChanged() { setNeedsDisplay(); }

private:
    struct Target {
        // An empty and an expired weak_ptr both lock to null; this flag tells an action added
        // without a target from one whose target has died.
        bool hasTarget = false;
        std::weak_ptr<void> target;
        Action action;
        unsigned events = 0;
    };
    std::vector<Target> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    // Kept apart from tracking_ because a finger can leave the control and come back while the
    // same touch is still tracked.
    bool touchInside_ = false;
};

}  // namespace ui

/*
 * Turns Return in a text field into a press of a button: the field's callback locks the weakly
 * held button and hands it to click(), which sends TouchUpInside only once the state, visibility
 * and hit checks pass.
 */
#include "app/common/ReturnClicksButton.h"

#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

bool ReturnClicksButton::click(ui::Control& button)
{
    if (!button.isEnabled())
        return false;
    ui::Window* window = button.window();
    if (!window)
        return false;
    // The walk starts at the button itself and climbs to the root, so one hidden, faded or
    // disabled ancestor rules the click out.
    for (const ui::View* v = &button; v; v = v->superviewPtr())
        if (v->isHidden() || v->alpha() < 0.01 || !v->isUserInteractionEnabled())
            return false;
    // Pending layout is settled first, or the hit test could work from old frames.
    window->layoutIfNeeded();
    // Whatever lies over the button's centre would take a click there.
    auto hit = window->hitTest(button.convertPointTo(button.bounds().center(), nullptr));
    if (!hit || !(hit.get() == &button || hit->isDescendantOf(&button)))
        return false;
    button.sendActions(ui::ControlEvent::TouchUpInside);
    return true;
}

std::optional<bool> ReturnClicksButton::textFieldShouldReturn(ui::TextField&)
{
    if (auto button = button_.lock())
        (void)click(*button);
    return false;
}

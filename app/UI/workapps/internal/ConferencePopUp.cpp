/*
 * Builds a picker's dimmed backdrop and white sheet, and opens the finished pop-up with a short
 * shrinking animation. A picker first calls addSheet and fills the view it gets back, then hands
 * the whole pop-up to showPopUp. The window owns the pop-up from then on, and the pending
 * animation holds it only weakly.
 */
#include "app/UI/workapps/internal/ConferencePopUp.h"

#include "app/UI/workapps/internal/ConferenceLook.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace conferencelook {

std::shared_ptr<ui::View> addSheet(ui::View& popUp, const ui::Rect& frame)
{
    // The overlay copies the bounds of this moment, so the pop-up must already have its size. The
    // sheet is added after it as a sibling, not a child, which keeps it on top and untouched by
    // the overlay's alpha.
    auto overlay = std::make_shared<ui::View>(popUp.bounds());
    overlay->setBackgroundColor(skinColor("cor1"));
    overlay->setAlpha(0.2);
    popUp.addSubview(overlay);
    auto sheet = std::make_shared<ui::View>(frame);
    sheet->setBackgroundColor(ui::Color::white());
    sheet->setCornerRadius(5);
    sheet->setClipsToBounds(true);
    popUp.addSubview(sheet);
    return sheet;
}

void showPopUp(const std::shared_ptr<ui::View>& popUp)
{
    auto window = ui::Application::shared().keyWindow();
    // With no key window the pop-up is silently not shown.
    if (!window)
        return;
    window->addSubview(popUp);
    popUp->setTransform(ui::AffineTransform::scale(1.2, 1.2));
    // The queued block must not keep a pop-up alive: one released before the block runs is
    // skipped.
    std::weak_ptr<ui::View> weak = popUp;
    foundation::DispatchQueue::main()->async([weak] {
        auto view = weak.lock();
        if (!view)
            return;
        ui::AnimationOptions options;
        options.curve = ui::AnimationCurve::EaseOut;
        ui::View::animate(
            0.2, 0, options, [&] { view->setTransform(ui::AffineTransform::identity()); });
    });
}

void hairline(ui::View& view)
{
    // One pixel in points: at a screen scale of 2 the width is 0.5.
    view.setBorderWidth(1.0 / ui::Screen::scale());
    view.setBorderColor(skinColor("linecor3"));
}

}  // namespace conferencelook

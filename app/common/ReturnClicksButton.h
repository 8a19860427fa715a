// Return in a form's last field does the form's one action, as a click on its button would:
// only while the button is enabled and shown with nothing over it (a loading box, a toast or an
// alert that takes the click takes the Return too), and through the button's own action, so the
// same checks, requests and messages follow. A text field keeps its delegate weakly: the screen
// keeps this one. Main thread only.
#pragma once

#include "platform/ui/TextField.h"

#include <memory>
#include <optional>
#include <utility>

namespace ui {
class Control;
}  // namespace ui

class ReturnClicksButton : public ui::TextFieldDelegate {
public:
    explicit ReturnClicksButton(std::weak_ptr<ui::Control> button)
        : button_(std::move(button))
    {
    }

    // Clicks `button` as the pointer would; false when a click could not reach it.
    static bool click(ui::Control& button);

    // Overrides of TextFieldDelegate:
    // Return is this delegate's: the field neither ends editing nor sends its end-on-exit.
    [[nodiscard]] std::optional<bool> textFieldShouldReturn(ui::TextField& field) override;

private:
    std::weak_ptr<ui::Control> button_;
};

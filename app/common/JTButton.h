// The bordered, skin-coloured button of the login, registration and corp forms: filled with the
// skin colour "bgcor6" and a white title when enabled, white with a title in that colour when
// disabled. The skin is read at each setEnabled, so a changed skin shows from the next one.
// Main thread only.
#pragma once

#include "platform/ui/Button.h"

#include <string>

class JTButton : public ui::Button {
public:
    // Border 1 in the skin colour, corner radius 3, title (92, 154, 254).
    explicit JTButton(const ui::Rect& frame = {});
    // Border 0.6 in `color`, corner radius 3, title in `color`.
    JTButton(const ui::Rect& frame, const ui::Color& color);
    [[nodiscard]] std::string className() const override { return "JTButton"; }

    // The skin's "bgcor6" now.
    [[nodiscard]] static ui::Color skinColor();

    // Overrides of Control:
    void setEnabled(bool enabled) override;
    // A flat button: enabled exactly when not `hidden`, no border, no skin colouring.
    void setBorderHidden(bool hidden);
};

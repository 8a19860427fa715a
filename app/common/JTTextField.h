// The single-line field of the login and corp forms: no border, a hairline along the bottom,
// a clear button while editing, return key "Done". Main thread only.
#pragma once

#include "platform/ui/TextField.h"

#include <string>

class JTTextField : public ui::TextField {
public:
    explicit JTTextField(const ui::Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "JTTextField"; }

    // The hairline, in the field's bounds.
    [[nodiscard]] ui::Rect hairlineRect() const;

    // Overrides of View:
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;
};

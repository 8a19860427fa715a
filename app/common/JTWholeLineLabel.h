// A one-line label whose line is drawn whole, centred on the label, also when the label is less
// high than the line (rows laid out in fixed points give their labels the font's size as
// height, which would cut the glyphs of a CJK line). Main thread only.
#pragma once

#include "platform/ui/Label.h"

class JTWholeLineLabel : public ui::Label {
public:
    using ui::Label::Label;

    // Overrides of ui::Label:
    [[nodiscard]] ui::Rect textRectForBounds(const ui::Rect& bounds, int lines) const override
    {
        ui::Rect fitted = ui::Label::textRectForBounds(
            { bounds.x(), bounds.y(), bounds.width(), kUnlimitedHeight }, lines);
        return { bounds.x(), bounds.midY() - fitted.height() / 2, bounds.width(), fitted.height() };
    }

private:
    static constexpr double kUnlimitedHeight = 1000;
};

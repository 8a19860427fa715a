// The one-line labels of a conversation row. The row's fixed frames are shorter than a line of
// their fonts (18-point text in 20 points, 12 in 14, 10 in 10); like the platform's labels these
// centre the line on the frame and let it reach past the frame's edges rather than cutting the
// glyphs at them.
#pragma once

#include "platform/ui/EmoticonLabel.h"
#include "platform/ui/Label.h"

#include <string>

namespace sessionrow {

class RowLabel : public ui::Label {
public:
    using ui::Label::Label;
    // Overrides of Label:
    [[nodiscard]] ui::Rect textRectForBounds(const ui::Rect& bounds, int lines) const override;
};

class RowEmoticonLabel : public ui::EmoticonLabel {
public:
    using ui::EmoticonLabel::EmoticonLabel;
    // Overrides of Label:
    [[nodiscard]] ui::Rect textRectForBounds(const ui::Rect& bounds, int lines) const override;
};

}  // namespace sessionrow

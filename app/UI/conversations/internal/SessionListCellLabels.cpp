// One line of the label's font, centred on the frame; only its height may exceed the frame.
#include "app/UI/conversations/internal/SessionListCellLabels.h"

namespace sessionrow {

namespace {

ui::Rect centredLine(const ui::Label& label, const ui::Rect& bounds)
{
    // The font's line height rather than a measure of the text: one laid-out text per label
    // (the one drawn), which keeps a scrolling list's texts in the layout cache.
    double h = ui::TextMeasurer::shared().lineHeight(label.font());
    return { bounds.x(), bounds.y() + (bounds.height() - h) / 2, bounds.width(), h };
}

}  // namespace

ui::Rect RowLabel::textRectForBounds(const ui::Rect& bounds, int lines) const
{
    (void)lines;  // one line
    return centredLine(*this, bounds);
}

ui::Rect RowEmoticonLabel::textRectForBounds(const ui::Rect& bounds, int lines) const
{
    (void)lines;
    return centredLine(*this, bounds);
}

}  // namespace sessionrow

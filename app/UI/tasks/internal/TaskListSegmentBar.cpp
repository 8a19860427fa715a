/*
 * Draws a segmented control as a flat row of titles: the constructor sets the background, font and
 * tint, and drawRect reads them back on each drawing together with the base class's titles and
 * selected index.
 */
#include "app/UI/tasks/internal/TaskListSegmentBar.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include <utility>

TaskListSegmentBar::TaskListSegmentBar(std::vector<std::string> items, const ui::Rect& frame)
    : ui::SegmentedControl(std::move(items), frame)
{
    setBackgroundColor(ui::Color::white());
    font = ui::Font::system(16);
    tintColor = ui::Color::rgb(92, 154, 254);
}

void TaskListSegmentBar::drawRect(ui::GraphicsContext& g, const ui::Rect&)
{
    const ui::Rect b = bounds();
    const int count = numberOfSegments();
    // Without segments the width division below would have no meaning.
    if (count == 0)
        return;
    const double w = b.width() / count;
    const double lh = font.lineHeight();
    ui::TextLayoutOptions o { { w - 8, lh }, 1, ui::LineBreakMode::TruncateTail };
    for (int i = 0; i < count; ++i) {
        const bool selected = i == selectedSegmentIndex();
        const ui::Rect seg { b.x() + i * w, b.y(), w, b.height() };
        // Four points stay free on each side: a segment 80 wide leaves 72 for its title, and the
        // layout options must use that same width to truncate correctly.
        g.drawText(titleForSegment(i), { seg.x() + 4, seg.midY() - lh / 2, w - 8, lh }, font,
            selected ? tintColor : ui::Color::rgb(153, 153, 153), ui::TextAlignment::Center, o);
        if (selected)
            g.fillRect({ seg.x(), seg.maxY() - 1, w, 1 }, tintColor);
    }
}

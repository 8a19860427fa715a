/*
 * Does the arithmetic of the emotion pad: screen height to metrics, keys to pages, slots to
 * frames, scroll offset to page. Pass the same column count to the paging and to the frames, or
 * the backspace key leaves the end of its row.
 */
#include "app/common/JTEmotionPadLayout.h"

#include <algorithm>
#include <cmath>

namespace emotionpad {

Metrics metricsForScreenHeight(double height)
{
    // Heights match exactly; 812, for one, falls through to 5 columns.
    if (height == 568)
        return { 6, 15 };
    if (height == 736)
        return { 8, 21 };
    // With 7 and 5 columns a 19th or 13th emotion would fall under the send key.
    if (height == 667)
        return { 7, 18 };
    return { 5, 12 };
}

std::vector<std::vector<std::string>> pages(
    const std::vector<std::string>& keys, const Metrics& metrics)
{
    std::vector<std::vector<std::string>> out;
    if (metrics.perPage <= 0)
        return out;
    std::size_t perPage = std::size_t(metrics.perPage);
    // With 7 columns this is slot 13, the end of the second row. The 18 emotions and backspace
    // then fill 19 of 21 slots, leaving two for the send key.
    std::size_t backspaceSlot = std::size_t(2 * metrics.columns - 1);
    for (std::size_t first = 0; first < keys.size(); first += perPage) {
        std::size_t last = std::min(keys.size(), first + perPage);
        std::vector<std::string> page(keys.begin() + long(first), keys.begin() + long(last));
        page.insert(page.begin() + long(std::min(backspaceSlot, page.size())), kBackspaceKey);
        out.push_back(std::move(page));
    }
    return out;
}

namespace {

double horizontalGap(int columns, ui::Size pad)
{
    // One gap more than columns, as both edges get one: 320 points with 6 columns give 80 / 7,
    // about 11.4.
    return (pad.width - kKeySide * columns) / (columns + 1);
}

double verticalGap(ui::Size pad)
{
    return (pad.height - kPageControlHeight - kKeySide * kRows) / (kRows + 1);
}

}  // namespace

ui::Rect keyFrame(int slot, int columns, ui::Size pad)
{
    double g = horizontalGap(columns, pad), v = verticalGap(pad);
    return { g + (g + kKeySide) * (slot % columns), v + (v + kKeySide) * (slot / columns), kKeySide,
        kKeySide };
}

ui::Rect sendFrame(int columns, ui::Size pad)
{
    double g = horizontalGap(columns, pad), v = verticalGap(pad);
    // Two keys and the gap between them, ending one gap from the right edge.
    return { pad.width - (g + 80) - g, (pad.height - kPageControlHeight) - kKeySide - v, g + 80,
        kKeySide };
}

int pageAtOffset(double offsetX, double width)
{
    if (width <= 0)
        return 0;
    // At width 320, offset 159 gives page 0 and 160 gives page 1.
    return int(std::floor((offsetX - width / 2) / width)) + 1;
}

}  // namespace emotionpad

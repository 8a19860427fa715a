// The layout table of the paged emotion pad, without views: how many columns and emotions a
// page holds on each screen height, how the key table is cut into pages, and where each key
// and the send key sit. Three rows of 40-point keys; "backspace" ends the second row and the
// send key covers the last two slots of the third, so a page uses only the slots left free.
#pragma once

#include "platform/ui/Geometry.h"

#include <string>
#include <vector>

namespace emotionpad {

inline constexpr const char* kBackspaceKey = "backspace";
inline constexpr double kKeySide = 40;
inline constexpr double kPageControlHeight = 20;
inline constexpr int kRows = 3;

struct Metrics {
    int columns = 0;
    int perPage = 0;  // emotions on a full page
};

// 568 points: 6 columns, 15 emotions; 736: 8 and 21; 667: 7 and 18; any other: 5 and 12.
[[nodiscard]] Metrics metricsForScreenHeight(double height);

// The keys of each page in slot order, "backspace" included: at the end of the second row, or
// right after the last emotion of a last page too short to reach it. No keys, no pages.
[[nodiscard]] std::vector<std::vector<std::string>> pages(
    const std::vector<std::string>& keys, const Metrics& metrics);

// Frames inside a page of `pad` (the pad's size; a page is pad.height - 20 high).
[[nodiscard]] ui::Rect keyFrame(int slot, int columns, ui::Size pad);
[[nodiscard]] ui::Rect sendFrame(int columns, ui::Size pad);

// The page shown at horizontal offset `offsetX` of a scroll view `width` wide.
[[nodiscard]] int pageAtOffset(double offsetX, double width);

}  // namespace emotionpad

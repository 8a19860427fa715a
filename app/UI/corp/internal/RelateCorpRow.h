// What the related-corp rows share, in browse and in edit mode: the corp's name, the grey detail
// line under it and the line along the row's bottom. Main thread only.
#pragma once

#include <memory>

namespace ui {
class Label;
class View;
struct Rect;
}  // namespace ui

namespace corprules {

// The 15-point dark name line and the 12-point grey detail line.
[[nodiscard]] std::shared_ptr<ui::Label> makeRelateCorpNameLabel();
[[nodiscard]] std::shared_ptr<ui::Label> makeRelateCorpDetailLabel();
// The 1-point line along the row's bottom.
[[nodiscard]] std::shared_ptr<ui::View> makeRelateCorpRowLine();
// Places the name and detail lines from `x` to 15 points before the right edge of `content`
// (the content's bounds), and the line along its bottom.
void layoutRelateCorpRow(
    const ui::Rect& content, double x, ui::Label& name, ui::Label& detail, ui::View& line);

}  // namespace corprules

// The parts the contacts rows share (the person row, and the picker's person and card rows): the
// avatar view, the name and grey detail labels, the tick of a picker row's state and the line
// along the row's bottom. Main thread only.
#pragma once

#include "app/UI/contacts/PXContactPickState.h"

#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {
class Image;
class ImageView;
class Label;
class View;
}  // namespace ui

namespace contactsinternal {

// The avatar of a row: the avatar grey until its picture comes, filled, clipped to
// `cornerRadius` (0 for a square).
[[nodiscard]] std::shared_ptr<ui::ImageView> makeRowAvatar(double cornerRadius);
// The 16-point dark name line and a grey detail line of `fontSize` points.
[[nodiscard]] std::shared_ptr<ui::Label> makeRowNameLabel();
[[nodiscard]] std::shared_ptr<ui::Label> makeRowDetailLabel(double fontSize);
// The tick: an image view that fits its picture and leaves touches to the row.
[[nodiscard]] std::shared_ptr<ui::ImageView> makeRowTick();
// The picture name of the tick of `state`: "icon_select" chosen, "已勾选" fixed, `freeName` free.
[[nodiscard]] const char* tickImageName(PXContactPickState::RowState state, const char* freeName);
// Shows the tick of `state` in `tick`; the chosen one comes from the skin.
void showTick(ui::ImageView& tick, PXContactPickState::RowState state, const char* freeName);
// Places a person row's round avatar of `avatarSide` points 10 from the left, centred, and its
// name, number and short number lines between it and `right` (the x where the row's right-hand
// control and its gap begin); a line narrower than nothing gets no width rather than moving left.
void layoutPersonRow(const ui::Rect& content, double avatarSide, double right, ui::View& avatar,
    ui::Label& name, ui::Label& phone, ui::Label& shortPhone);
// The 1-point line along a row's bottom, and its place in `content` (the content's bounds).
[[nodiscard]] std::shared_ptr<ui::View> makeRowLine();
void layoutRowLine(ui::View& line, const ui::Rect& content);

}  // namespace contactsinternal

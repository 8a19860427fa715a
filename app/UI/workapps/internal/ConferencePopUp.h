// The conference pickers' pop-up sheets: a full-window overlay of skin colour "cor1" at alpha
// 0.2 under a white sheet with corner radius 5, shown on the key window at scale 1.2 and eased
// to 1.0 in 0.2 s on the next turn of the main queue.
#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace conferencelook {

// Adds the overlay to `popUp` (which covers the window) and answers the white sheet at `frame`.
[[nodiscard]] std::shared_ptr<ui::View> addSheet(ui::View& popUp, const ui::Rect& frame);
// Puts `popUp` on the key window and starts its opening animation.
void showPopUp(const std::shared_ptr<ui::View>& popUp);
// A hairline border (one pixel) in skin colour "linecor3".
void hairline(ui::View& view);

}  // namespace conferencelook

// The pieces the share pages have in common: the "分享到" caption between two rules, the row of
// channel tiles (a 43-point picture with its title under it), the download QR picture and the
// one-button alerts. Sizes are design points scaled by layoutScaleFactor. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Image;
class Label;
class View;
struct Rect;
}  // namespace ui

namespace sharetiles {

inline constexpr const char* kFontName = "SourceHanSansCN-Normal";

struct Channel {
    std::string title;
    std::string image;
};

// Adds the caption at design (172, top, 30, 10) (its label one line of its font high, centred
// on that frame) and a 15 × 0.6 rule on each side of it, 5 away, 4.5 above the frame's bottom.
// Returns the caption.
std::shared_ptr<ui::Label> addCaption(ui::View& parent, double designTop);

// A tile of `frame` (43 × 38 scaled): a button 43 × 43 with the channel's picture and `tag`, or
// a plain picture when `action` is empty; the title 3 below it, centred on it. The tile does not
// clip, so picture and title show below its height.
std::shared_ptr<ui::View> makeTile(const ui::Rect& frame, const Channel& channel, long tag,
    const std::function<void(long tag)>& action);

// The row of tiles at design y `designTop`, the first at x 36, each 44 after the previous one's
// right edge; tags run from 0. Returns the tiles' buttons (empty for picture-only tiles).
std::vector<std::shared_ptr<ui::Button>> addTileRow(ui::View& parent, double designTop,
    const std::vector<Channel>& channels, const std::function<void(long tag)>& action);

// The QR picture of `address` at `points` on a side, drawn at scale 2; nullptr when it cannot be
// drawn.
[[nodiscard]] std::shared_ptr<ui::Image> qrImage(const std::string& address, double points);

// An alert with one button that only closes it.
void showAlert(const std::string& title, const std::string& message, const std::string& button);

}  // namespace sharetiles

// Small helpers the shell's pages share: skin colours as toolkit colours, the page-view
// analytics pair, and the navigation bar's skinned background image. Main thread only.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>
#include <string_view>

namespace shellpages {

// The colour of `key` in the current skin (JTProfile's table).
[[nodiscard]] ui::Color skinColor(std::string_view key);
// The image to load for `name` in the current skin: its skin variant when the app has one.
[[nodiscard]] std::shared_ptr<ui::Image> skinImage(const std::string& name);
// The navigation bar background for this screen height in the current skin: "nav_bg_1242_192"
// on a 736-point screen, "nav_bg_750_128" on a 667-point one, else "nav_bg_640_128".
[[nodiscard]] std::string navigationBarImageName();

// A label frame of the design's size grown, about its vertical centre, to at least one line of
// `font` (times `lines`), so that glyphs taller than the design height are drawn whole.
[[nodiscard]] ui::Rect wholeLines(const ui::Rect& design, const ui::Font& font, int lines = 1);

}  // namespace shellpages

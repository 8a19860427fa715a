// The app-wide look of navigation bars: white title and buttons over the skin's bar picture, no
// hairline. The platform has no appearance proxy, so the style is kept here and every navigation
// controller the shell makes takes it when made; setNavigationBarStyle() refreshes the kept
// style (after launch, login, corp change and a skin change) and gives it to the bars already
// made that still show the one before. Main thread only.
#pragma once

#include "platform/ui/Color.h"

#include <memory>
#include <string>

namespace ui {
class Image;
class NavigationBar;
class NavigationController;
class ViewController;
}  // namespace ui

// The bar picture's name for a screen `height` points high: "nav_bg_1242_192" at 736,
// "nav_bg_750_128" at 667, else "nav_bg_640_128".
[[nodiscard]] std::string navigationBarBackgroundName(double height);
// The current skin's variant of `name` (the plain picture when the skin has none).
[[nodiscard]] std::shared_ptr<ui::Image> skinImage(const std::string& name);
// A 1 × 1 point picture filled with `color`.
[[nodiscard]] std::shared_ptr<ui::Image> imageWithColor(ui::Color color);

// Takes the bar picture of the current skin and screen height for the bars made from now on,
// and for the living bars styled before that still show the previous picture.
void setNavigationBarStyle();
// Gives `bar` the kept style and remembers it (weakly) for the next change of style.
void applyNavigationBarStyle(ui::NavigationBar& bar);
// A navigation controller over `root` whose bar has the kept style.
[[nodiscard]] std::shared_ptr<ui::NavigationController> makeStyledNavigationController(
    std::shared_ptr<ui::ViewController> root);

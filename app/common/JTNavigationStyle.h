// The app's bar look for navigation controllers that screens make themselves (a picker or a
// conference screen presented modally). The shell installs the style its own bars have at
// start-up; until it does, a bar gets white titles and buttons over the skin's bar colour
// ("bgcor6"). Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace ui {
class NavigationBar;
class NavigationController;
class ViewController;
}  // namespace ui

class JTNavigationStyle {
public:
    using Styler = std::function<void(ui::NavigationBar& bar)>;

    // Replaces the style; an empty one brings the skin-colour look back.
    static void install(Styler styler);
    // Gives `nav`'s bar the app's look.
    static void apply(ui::NavigationController& nav);
    // Gives the app's look to the bar of the navigation controller `screen` is the root of (a
    // picker presented in a navigation its presenter made); nothing when it is pushed.
    static void applyToOwnBar(const ui::ViewController& screen);
    // A navigation controller over `root` whose bar has the app's look.
    [[nodiscard]] static std::shared_ptr<ui::NavigationController> navigationController(
        std::shared_ptr<ui::ViewController> root);
};

// The navigation-bar set-up every app screen shares: the title (shortened on the 568-point
// screen), text and image bar buttons whose presses land in two overridable handlers, and the
// layout below the bars with a white back item. Screens that need no more derive from this;
// most derive from RXBaseViewController, which adds the base screen's own rules. Main thread
// only.
#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Kinds of bar button; other values give a bare button without image or title.
enum class NavigationItemStyle : int { Image = 0, Text = 1, ImageHighlighted = 2 };

class ViewControllerBase : public ui::ViewController {
public:
    // Size of the installers' bar buttons, points.
    static constexpr double kBarButtonWidth = 90;
    static constexpr double kBarButtonHeight = 56;

    [[nodiscard]] std::string className() const override { return "ViewControllerBase"; }

    // Lays the screen out below the bars (no edge under them) and makes a plain back item in
    // white 16-point text for the next pushed screen.
    void setUpOnViewDidLoad();
    // Title and both bar buttons at once; a side with neither image nor text loses its item.
    // Where a side has both, the text button wins.
    void initNavigationBar(const std::optional<std::string>& title,
        const std::optional<std::string>& leftImage, const std::optional<std::string>& rightImage,
        const std::optional<std::string>& leftText, const std::optional<std::string>& rightText);
    // On a screen exactly 568 points high a title of more than 8 UTF-16 units shows its first
    // 6 and "..."; elsewhere, and for shorter titles, the whole title.
    void setNavBarWithTitle(const std::string& title);
    [[nodiscard]] static std::string shortenedTitle(const std::string& title);
    // The normal-state title of the button inside the left / right item; nothing when the
    // item has no button.
    void setLeftItemTitle(const std::string& title);
    void setRightItemTitle(const std::string& title);
    // Install a 90 × 56 text (image) bar button calling `action` on the chosen side.
    void setCustomTitleButton(std::function<void()> action, const std::string& title, bool left);
    void setCustomImageButton(std::function<void()> action, const std::string& normalImage,
        const std::optional<std::string>& highlightedImage, bool left);
    // Builds the item without installing it. The action runs while this screen lives.
    [[nodiscard]] std::shared_ptr<ui::BarButtonItem> getCustomBarButton(
        std::function<void()> action, const std::optional<std::string>& normalImage,
        const std::optional<std::string>& highlightedImage, const std::optional<std::string>& title,
        int navigationItemStyle, ui::Size imageSize, bool left);

    // The button inside the left / right item; null when there is none.
    [[nodiscard]] std::shared_ptr<ui::Button> leftBarButton();
    [[nodiscard]] std::shared_ptr<ui::Button> rightBarButton();

    // Empty here; screens override them.
    virtual void leftBtnPressed() { }
    virtual void rightBtnPressed() { }
};

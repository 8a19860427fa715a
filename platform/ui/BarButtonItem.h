// Items of navigation and tab bars: bar buttons (title, image or a custom view, with an action)
// and the navigation item a controller shows in the bar.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class BarButtonItem {
public:
    BarButtonItem() = default;
    BarButtonItem(std::string title, std::function<void()> action)
        : title(std::move(title))
        , action(std::move(action))
    {
    }
    explicit BarButtonItem(std::shared_ptr<View> customView)
        : customView(std::move(customView))
    {
    }

    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<View> customView;
    std::function<void()> action;
    bool enabled = true;
    // Title text attributes for the normal state.
    std::optional<Color> titleColor;
    std::optional<Font> titleFont;
    long tag = 0;
};

class NavigationItem {
public:
    std::string title;
    std::shared_ptr<View> titleView;
    std::shared_ptr<BarButtonItem> leftBarButtonItem;
    std::shared_ptr<BarButtonItem> rightBarButtonItem;
    // What the next pushed controller shows as its back button.
    std::shared_ptr<BarButtonItem> backBarButtonItem;
    bool hidesBackButton = false;
};

struct TabBarItem {
    std::string title;
    std::shared_ptr<Image> image;
    std::shared_ptr<Image> selectedImage;
    std::string badgeValue;  // empty: no badge
    long tag = 0;
};

}  // namespace ui

// The navigation bar: 64 points (status area and the 44-point bar), showing the top item's
// title (or title view) between the left item (or a back button) and the right item.
#pragma once

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace ui {

class NavigationBar : public View {
public:
    static constexpr double kStatusHeight = 20;
    static constexpr double kBarHeight = 44;

    explicit NavigationBar(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "NavigationBar"; }

    // Appearance ----
    Color barTintColor = Color::rgb(247, 247, 247);
    Color tintColor = Color::rgb(0, 122, 255);
    Color titleColor = Color::black();
    Font titleFont = Font::boldSystem(17);
    std::shared_ptr<Image> backgroundImage;
    bool translucent = false;
    bool showsShadow = true;

    // Shows `item`; `backTitle` (empty: none) gives a back button that calls `onBack`.
    void setItem(NavigationItem* item, const std::string& backTitle, bool showsBack,
        std::function<void()> onBack);
    // Runs `change` (which sets a new item) so that the old title fades out while the new
    // title and bar items fade in over `seconds`.
    void crossFade(double seconds, const std::function<void()>& change);
    [[nodiscard]] std::shared_ptr<Button> backButton() const { return backButton_; }
    [[nodiscard]] std::shared_ptr<Label> titleLabel() const { return titleLabel_; }

    void layoutSubviews() override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    std::shared_ptr<View> viewFor(const std::shared_ptr<BarButtonItem>& item);
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> titleView_;
    std::shared_ptr<View> left_;
    std::shared_ptr<View> right_;
    std::shared_ptr<Button> backButton_;
};

}  // namespace ui

// The first-launch guide: three full-screen pictures to swipe through and, on the last, a button
// that enters the app. The launch shows it once per new app version and hands it the block that
// continues to the login routing. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
class PageControl;
}  // namespace ui

class JTGuideViewController : public RXBaseViewController, public ui::ScrollViewDelegate {
public:
    static constexpr int kPageCount = 3;

    [[nodiscard]] std::string className() const override { return "JTGuideViewController"; }

    // Run by the enter button (on touch-down).
    void setBlockEnterApp(std::function<void()> block) { blockEnterApp_ = std::move(block); }
    [[nodiscard]] const std::function<void()>& blockEnterApp() const { return blockEnterApp_; }

    // The picture name prefix for a screen `height` points high ("iphone6" at 667).
    [[nodiscard]] static std::string picturePrefix(double height);

    // The enter button's action.
    void start();
    // The dots' value change: puts the dot back where the pages stand (a tap on the dots does
    // not move the pages).
    void pageChange();

    [[nodiscard]] std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }
    [[nodiscard]] std::shared_ptr<ui::PageControl> pageControl() const { return pageControl_; }
    [[nodiscard]] std::shared_ptr<ui::Button> enterButton() const { return enterButton_; }

    // Overrides of RXBaseViewController:
    void viewDidLoad() override;

    // Overrides of ScrollViewDelegate:
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

private:
    // The page the scroll offset stands on, cut to a whole number.
    [[nodiscard]] int pageFromOffset() const;

    std::function<void()> blockEnterApp_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::PageControl> pageControl_;
    std::shared_ptr<ui::Button> enterButton_;
};

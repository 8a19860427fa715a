// The first-launch guide: a paging scroll view of three pictures, page dots that stay in place,
// and the enter button on the last page. Phone layout only (the app runs on phone-sized screens).
#include "app/shell/JTGuideViewController.h"

#include "app/Categories/ui/LayoutScale.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SmallControls.h"

#include <cmath>
#include <cstdio>

namespace {

const ui::Color kAccent = ui::Color::rgb(255, 201, 38);
const ui::Color kDot = ui::Color::rgb(179, 179, 179);

// The enter button's bottom edge and the dots' centre above the screen's bottom, in points.
constexpr double kEnterBottomGap = 35;
constexpr double kDotsBottomGap = 20;

}  // namespace

std::string JTGuideViewController::picturePrefix(double height)
{
    // Heights are compared exactly, and any height not listed ends at "iphone4": 480 does, and so
    // does 812.
    if (height == 568)
        return "iphone5";
    if (height == 667)
        return "iphone6";
    if (height == 736)
        return "iphone6P";
    return "iphone4";
}

void JTGuideViewController::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    const ui::Rect screen = ui::Screen::bounds();
    const double w = screen.size.width;
    const double h = screen.size.height;

    scrollView_ = std::make_shared<ui::ScrollView>(screen);
    // Aliasing pointer: the scroll view holds the delegate weakly, and it dies with this screen.
    scrollView_->setDelegate(std::shared_ptr<ui::ScrollViewDelegate>(
        shared_from_this(), static_cast<ui::ScrollViewDelegate*>(this)));
    scrollView_->pagingEnabled = true;
    scrollView_->bounces = false;
    scrollView_->scrollsToTop = false;
    scrollView_->showsHorizontalScrollIndicator = false;
    scrollView_->showsVerticalScrollIndicator = false;
    // Three screens wide and exactly one high, so the pages move sideways only.
    scrollView_->setContentSize({ w * kPageCount, h });
    view()->addSubview(scrollView_);

    const std::string prefix = picturePrefix(h);
    // Picture names count from 1 but positions from 0. On a screen of 375 by 667, page 2 loads
    // "iphone6_2" and sits at x = 375 * (2 - 1) = 375.
    for (int page = 1; page <= kPageCount; ++page) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%d", prefix.c_str(), page);
        auto picture = std::make_shared<ui::ImageView>(ui::Image::named(name));
        picture->setFrame({ w * (page - 1), 0, w, h });
        scrollView_->addSubview(picture);
    }

    const double buttonWidth = layout::scaled(280);
    const double buttonHeight = layout::scaled(45);
    enterButton_ = std::make_shared<ui::Button>(
        ui::Rect { 0, 0, buttonWidth, buttonHeight }, ui::ButtonType::Custom);
    enterButton_->setBackgroundColor(kAccent);
    enterButton_->setCornerRadius(3);
    enterButton_->setTitle("立即开启");
    enterButton_->titleLabel().setFont(ui::Font::system(layout::scaled(20)));
    // The third page spans 2w to 3w, so its middle is 2.5w; a change of kPageCount must change
    // this factor too. The centre lies half a button above the gap, which puts the bottom edge at
    // h - 35.
    enterButton_->setCenter({ 2.5 * w, h - kEnterBottomGap - buttonHeight / 2 });
    // The page owns both controls and they own their actions, so the two closures below hold the
    // page weakly to avoid a cycle.
    std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    enterButton_->addAction(
        [weakSelf](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTGuideViewController>(weakSelf.lock()))
                self->start();
        },
        ui::ControlEvent::TouchDown);
    scrollView_->addSubview(enterButton_);

    pageControl_ = std::make_shared<ui::PageControl>(
        ui::Rect { 0, 0, layout::scaled(100), layout::scaled(6) });
    pageControl_->setNumberOfPages(kPageCount);
    pageControl_->setCurrentPage(0);
    pageControl_->currentPageIndicatorTintColor = kAccent;
    pageControl_->pageIndicatorTintColor = kDot;
    // The dots' centre at h - 20 keeps them below the enter button, whose bottom edge is at h -
    // 35.
    pageControl_->setCenter({ w / 2, h - kDotsBottomGap });
    pageControl_->addAction(
        [weakSelf](ui::Control&) {
            if (auto self = std::static_pointer_cast<JTGuideViewController>(weakSelf.lock()))
                self->pageChange();
        },
        ui::ControlEvent::ValueChanged);
    // On the guide's own view, so the dots stay in place while the pages move.
    view()->addSubview(pageControl_);
}

// The cut drops any part of a page: at a width of 375, offset 374 is still page 0 and 375 is page
// 1. Swiping forward, the dot changes once the next page is fully in; swiping back from 750, it
// changes at the first point. A missing scroll view or a zero width gives page 0, which also
// avoids dividing by zero.
int JTGuideViewController::pageFromOffset() const
{
    const double w = ui::Screen::bounds().size.width;
    if (!scrollView_ || w <= 0)
        return 0;
    return static_cast<int>(scrollView_->contentOffset().x / w);
}

void JTGuideViewController::scrollViewDidScroll(ui::ScrollView&)
{
    pageControl_->setCurrentPage(pageFromOffset());
}

void JTGuideViewController::pageChange()
{
    pageControl_->setCurrentPage(pageFromOffset());
    pageControl_->setNeedsDisplay();
}

void JTGuideViewController::start()
{
    foundation::logInfo("shell", "点击开始");
    // The guide does not remove itself, so leaving it is up to the block. The block is kept after
    // the call, so another touch-down runs it again.
    if (blockEnterApp_)
        blockEnterApp_();
}

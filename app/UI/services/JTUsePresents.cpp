/*
 * Builds a fixed promotion page: a banner on top and, below it, a panel holding the deadline, the
 * offer, a code picture and two caption lines. viewDidLoad places everything once, each piece from
 * the code picture down taking its top from the frame above it, so changing one height moves what
 * follows. The appear and disappear hooks report the page to analytics, and the back button pops
 * it.
 */
#include "app/UI/services/JTUsePresents.h"

#include "app/UI/services/internal/CreditsLook.h"

#include "platform/device/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

using namespace creditslook;

void JTUsePresents::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    initNavigationBar(
        kTitle, std::string("nav_bar_back"), std::nullopt, std::nullopt, std::nullopt);
    const double width = ui::Screen::size().width;
    const ui::Color gold = ui::Color::rgb(186, 137, 0);

    auto banner = std::make_shared<ui::ImageView>(ui::Image::named("banner_use"));
    banner->setFrame(unitRect(0, 0, 320, 157.5));
    view()->addSubview(banner);

    // The panel starts where the banner ends; the clamp keeps its height from going negative when
    // less room than the banner is left.
    const double top = units(157.5);
    panel_ = std::make_shared<ui::View>(
        ui::Rect { 0, top, width, std::max(0.0, usableHeight() - top) });
    panel_->setBackgroundColor(ui::Color::rgb(255, 247, 211));
    view()->addSubview(panel_);

    auto back = std::make_shared<ui::ImageView>(ui::Image::named("song_bg"));
    back->setFrame(unitRect(15, 0, 290, 185));
    panel_->addSubview(back);
    // The line's 13 units grow about its centre when the font needs more, so no stroke is cut.
    const ui::Font small = unitFont(12);
    const double lineHeight = std::max(units(13), std::ceil(small.lineHeight()));
    // Centred 13 units down the panel: a line of exactly 13 units runs from 6.5 to 19.5.
    auto deadline = makeLabel({ 0, units(13) - lineHeight / 2, units(320), lineHeight }, small,
        ui::Color::white(), kDeadlineText);
    deadline->setTextAlignment(ui::TextAlignment::Center);
    panel_->addSubview(deadline);

    // Starts 30 units below that unexpanded deadline line, at 49.5, and ends at 96.5, where the
    // code picture begins.
    offer_ = makeLabel(
        { units(40), units(6.5 + 13 + 30), units(235), units(47) }, unitFont(13), gold, kOfferText);
    offer_->setNumberOfLines(0);
    panel_->addSubview(offer_);

    code_ = std::make_shared<ui::ImageView>(ui::Image::named("orbaltcode"));
    code_->setFrame({ units(120), offer_->frame().maxY(), units(80), units(80) });
    panel_->addSubview(code_);
    auto scan = makeLabel({ units(138), code_->frame().maxY() + units(12), units(45), units(20) },
        unitFont(15), gold, "扫一扫");
    panel_->addSubview(scan);
    panel_->addSubview(
        makeLabel({ units(124), scan->frame().maxY() + units(2), units(75), units(20) },
            unitFont(15), gold, "下载客户端"));
}

void JTUsePresents::viewWillAppear(bool animated)
{
    RXBaseViewController::viewWillAppear(animated);
    device::Analytics::shared()->beginPage(kPage);
}

// Must end the same page key that viewWillAppear began.
void JTUsePresents::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    device::Analytics::shared()->endPage(kPage);
}

void JTUsePresents::leftBtnPressed()
{
    if (auto nav = navigationController())
        nav->popViewController(true);
}

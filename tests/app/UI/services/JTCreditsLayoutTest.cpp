// The credits pages' frames on the three screens: design units of a 320-point width, the
// usable height (62 points less on the 736-point screen) and the places the buttons sit.
// A source that never answers keeps the pages as built.
#include "app/UI/services/JTCreditsExchangeVC.h"
#include "app/UI/services/JTExchangeRecordVC.h"
#include "app/UI/services/JTRechargeSelectVC.h"
#include "app/UI/services/JTSignHomeVC.h"

#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The requests take their callbacks and drop them, so no answer can change a page while it is
// measured. `ownPhone` does return a value, because the recharge page reads its number from it
// directly.
std::shared_ptr<const JTCreditsSource> silentCreditsSource()
{
    auto source = std::make_shared<JTCreditsSource>();
    source->getSignRecord = [](auto, auto) {};
    source->sign = [](auto, auto) {};
    source->exchange = [](std::int64_t, const std::string&, auto, auto) {};
    source->getExchangeRecords = [](auto, auto) {};
    source->ownPhone = [] { return std::string("13800000001"); };
    return source;
}

// The parameter is the screen size in points; each test works out its expected frames from it.
class JTCreditsLayoutTest : public ui::testing::UiTest,
                            public ::testing::WithParamInterface<ui::Size> {
protected:
    void show(const std::shared_ptr<ui::ViewController>& page)
    {
        // The size is set before the page enters the window, so its layout already uses this
        // screen.
        ui::Screen::setSize(GetParam());
        nav_ = ui::NavigationController::create(page);
        window->setRootViewController(nav_);
        window->layoutIfNeeded();
    }
    // Scales a design length to the screen's width: u(140) is 164.0625 at 375 points and exactly
    // 140 at 320.
    [[nodiscard]] double u(double n) const { return n * GetParam().width / 320; }
    [[nodiscard]] double usable() const
    {
        // The heights 667, 736 and 568 leave 603, 674 and 504 points.
        return GetParam().height - (GetParam().height == 736 ? 62 : 64);
    }

    testsupport::TempHome home_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_P(JTCreditsLayoutTest, SignInPage)
{
    auto page = std::make_shared<JTSignHomeVC>(silentCreditsSource());
    show(page);
    const double width = GetParam().width;
    EXPECT_NEAR(page->signScrollView()->frame().height(), usable(), 1e-9);
    // The content is taller than the usable height on all three screens (at 375 points wide,
    // 679.6875 against 603), so the page scrolls on each.
    EXPECT_NEAR(page->signScrollView()->contentSize().height, u(580), 1e-9);
    const ui::Rect button = page->signBtn()->frame();
    EXPECT_NEAR(button.width(), u(140), 1e-9);
    EXPECT_NEAR(button.midX(), width / 2, 1e-9);
    EXPECT_NEAR(button.y(), u(50), 1e-9);
    // The background image has to cover the button exactly, hence the comparison without
    // tolerance.
    EXPECT_EQ(page->backImageView()->frame(), button);
    EXPECT_NEAR(page->continualSignLabel()->frame().y(), button.maxY() + u(15), 1e-9);
    EXPECT_EQ(page->continualSignLabel()->text(), "已连续签到0天");
    EXPECT_FALSE(page->signBtn()->isEnabled()) << "closed until the first record";
    EXPECT_EQ(page->signBtn()->currentTitle(), "");
    EXPECT_NEAR(page->creditsTableView()->frame().height(), u(150), 1e-9);
    const auto& f = page->figures();
    // The three figures share the width in thirds: the left one starts 10 units in, the middle one
    // is centred, and the right one starts 10 units into the last third.
    EXPECT_NEAR(f.canExchange->frame().x(), u(10), 1e-9);
    EXPECT_NEAR(f.hasExchangeFee->frame().midX(), width / 2, 1e-9);
    EXPECT_NEAR(f.totleAchieve->frame().x(), width * 2 / 3 + u(10), 1e-9);
    EXPECT_EQ(f.canExchange->text(), "可兑换话费:0");
    EXPECT_EQ(f.totleCredits->text(), "总积分:0");
}

TEST_P(JTCreditsLayoutTest, ExchangeAndRechargePages)
{
    auto exchange = std::make_shared<JTCreditsExchangeVC>(std::nullopt, silentCreditsSource());
    show(exchange);
    EXPECT_NEAR(exchange->exchangeTableView()->frame().height(), u(200), 1e-9);
    // The last of the five tiers ends exactly at the table's lower edge, so every tier is on
    // screen without scrolling.
    EXPECT_NEAR(exchange->exchangeTableView()->rectForRow({ 0, 4 }).maxY(), u(200), 1e-9);
    // The button's frame is relative to its own parent view, so it is converted to the page's view
    // before it is compared with the page's height.
    const ui::Rect next = exchange->nextButton()->convertRectTo(
        exchange->nextButton()->bounds(), exchange->view().get());
    EXPECT_NEAR(next.maxY(), usable(), 1e-9);
    EXPECT_NEAR(next.height(), u(49), 1e-9);
    EXPECT_EQ(exchange->nextButton()->currentTitle(), "下一步");

    auto recharge = std::make_shared<JTRechargeSelectVC>(300, silentCreditsSource());
    show(recharge);
    EXPECT_NEAR(recharge->exchangeBtn()->frame().maxY(), usable(), 1e-9);
    EXPECT_NEAR(recharge->exchangeBtn()->frame().height(), u(50), 1e-9);
    EXPECT_NEAR(recharge->rechargeSelectTable()->frame().y(), u(35), 1e-9);
    // Row positions count from the table's top: the two rows end at 60 units there, which is 95
    // units down the page.
    EXPECT_NEAR(recharge->rechargeSelectTable()->rectForRow({ 0, 1 }).maxY(), u(60), 1e-9);
    EXPECT_EQ(recharge->rechargePhoneNumber(), "13800000001");
}

TEST_P(JTCreditsLayoutTest, RecordsPage)
{
    auto records = std::make_shared<JTExchangeRecordVC>(silentCreditsSource());
    show(records);
    EXPECT_NEAR(records->exchangeTable()->frame().height(), usable(), 1e-9);
    // Without an answer the table stays empty; the page shows no placeholder row.
    EXPECT_EQ(records->exchangeTable()->numberOfRowsInSection(0), 0);
}

INSTANTIATE_TEST_SUITE_P(, JTCreditsLayoutTest,
    ::testing::Values(ui::Size { 375, 667 }, ui::Size { 414, 736 }, ui::Size { 320, 568 }),
    [](const auto& info) {
        // The names come out as "375x667". The casts drop the decimals, whose dot would not be
        // allowed in a test name.
        return std::to_string(static_cast<int>(info.param.width)) + "x"
            + std::to_string(static_cast<int>(info.param.height));
    });

}  // namespace

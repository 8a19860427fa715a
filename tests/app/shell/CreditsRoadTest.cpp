// Credits driven from the launch as a user goes, against the platform stand-in: the home tab's
// first grid item opens the gifts menu, its first card the sign-in page; signing in closes the
// button; the gift button, a tier and "下一步" reach the recharge page, whose "兑换" the stand-in
// carries out; the figures beneath follow, and the record button lists the exchange. The
// first banner opens the promotion page.
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/services/JTCreditsExchangeVC.h"
#include "app/UI/services/JTExchangeRecordCell.h"
#include "app/UI/services/JTExchangeRecordVC.h"
#include "app/UI/services/JTRechargeSelectVC.h"
#include "app/UI/services/JTSignHomeVC.h"
#include "app/UI/services/JTUsePresents.h"
#include "app/UI/services/PXRecommendHomeVC.h"
#include "app/UI/services/giftThreeViewController.h"
#include "app/shell/JTHomePageVC.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/PlatformServices.h"
#include "app/shell/ShellPageLinks.h"
#include "app/shell/internal/ServiceLinks.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/app/shell/ShellServicesTestSupport.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace shelltest {
namespace {

class CreditsRoadTest : public ShellServicesRoadTest {
protected:
    void beforeServices() override
    {
        // The real home page: its grid and banners are the ways in.
        setMainTabRootMaker(kHomeTab, nullptr);
    }
    void SetUp() override
    {
        // A fatal failure in the base set-up only returns from that function, so it is checked
        // here before the profile is touched.
        ShellServicesRoadTest::SetUp();
        if (HasFatalFailure())
            return;
        // The stored guide version equals the running app's own version before either test
        // launches, so a comparison made during the launch finds no difference.
        JTProfile::shareInstance()->setGuideVersion(foundation::AppInfo::shortVersion());
    }
    void TearDown() override
    {
        ShellServicesRoadTest::TearDown();
        // The page links outlive a single test, so they are reset once the base has finished its
        // own tear-down, and the next test starts without them.
        ShellPageLinks::reset();
    }

    // An ASSERT in this helper returns only from the helper, and the calling test runs on. Callers
    // therefore go on to check the page or figures that the tap should have led to.
    void tapRow(ui::TableView& table, ui::IndexPath path)
    {
        // The scroll is not animated and the layout is forced at once, so the row's cell can be
        // asked for on the next line without moving the clock.
        table.scrollToRow(path, ui::TableViewScrollPosition::Top, false);
        table.layoutIfNeeded();
        auto cell = table.cellForRowAtIndexPath(path);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(ui::drive::tap(*cell));
        settle();
    }
};

TEST_F(CreditsRoadTest, FromTheHomeGridToAnExchangeAndItsRecord)
{
    // Set before the launch, so that 300 is the first figure the sign-in page reads. The later
    // figures build on it: signing in adds 5 to make 305, and the 300-credit tier leaves 5.
    ASSERT_TRUE(server_->setCredits(10001, 300, 300));
    launchAndLogIn(app, {});
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tabs->setSelectedIndex(kHomeTab);
    settle();
    auto home = std::dynamic_pointer_cast<JTHomePageVC>(top());
    ASSERT_TRUE(home);

    // The home grid's first item: the gifts menu.
    auto grid = home->functionBlockInCollectionView();
    auto item = grid->cellForItemAtIndexPath({ 0, 0 });
    ASSERT_TRUE(item);
    ASSERT_TRUE(ui::drive::tap(*item));
    settle();
    auto gifts = std::dynamic_pointer_cast<giftThreeViewController>(top());
    ASSERT_TRUE(gifts);

    // Its first card, under the seeded "sign" flag: the sign-in page.
    tapRow(*gifts->table(), { 0, 0 });
    auto sign = std::dynamic_pointer_cast<JTSignHomeVC>(top());
    ASSERT_TRUE(sign);
    settle();
    EXPECT_EQ(sign->figures().restExchange->text(), "剩余积分:300");
    ASSERT_TRUE(sign->signBtn()->isEnabled());
    ASSERT_TRUE(ui::drive::tap(*sign->signBtn()));
    settle();
    EXPECT_EQ(sign->signBtn()->currentTitle(), "已签到");
    EXPECT_FALSE(sign->signBtn()->isEnabled());
    // The page must refresh its own figure after signing in: 300 + 5 = 305, with no reopening in
    // between.
    EXPECT_EQ(sign->figures().restExchange->text(), "剩余积分:305");

    // The gift button, the third tier, "下一步".
    ASSERT_TRUE(sign->rightBarButton());
    ASSERT_TRUE(ui::drive::tap(*sign->rightBarButton()));
    settle();
    auto exchange = std::dynamic_pointer_cast<JTCreditsExchangeVC>(top());
    ASSERT_TRUE(exchange);
    // Row 2 is the third tier, counted from zero. The record checked at the end shows its terms:
    // 300 credits for 30 yuan.
    tapRow(*exchange->exchangeTableView(), { 0, 2 });
    ASSERT_TRUE(ui::drive::tap(*exchange->nextButton()));
    settle();
    auto recharge = std::dynamic_pointer_cast<JTRechargeSelectVC>(top());
    ASSERT_TRUE(recharge);
    ASSERT_TRUE(ui::drive::tap(*recharge->exchangeBtn()));
    // Waiting for whatever toast comes first, and comparing it afterwards, makes a refused
    // exchange fail with its own message instead of a bare timeout.
    ASSERT_TRUE(wait([] { return toast() != ""; }));
    EXPECT_EQ(toast(), "兑换签到积分成功");
    settle();
    clock->runFor(1.5);
    // The recharge page is still on top here, so these two pages must have updated while covered.
    // Both show 305 - 300 = 5.
    EXPECT_EQ(exchange->figures().restExchange->text(), "剩余积分:5");
    EXPECT_EQ(sign->figures().restExchange->text(), "剩余积分:5");
    EXPECT_EQ(sign->figures().hasExchangeFee->text(), "30");

    // Back to the exchange page and its records.
    ASSERT_TRUE(ui::drive::tap(*recharge->leftBarButton()));
    settle();
    // The pointers are compared, so the back button must return to the very page opened earlier,
    // not to a new one of the same type.
    ASSERT_EQ(top(), exchange);
    ASSERT_TRUE(ui::drive::tap(*exchange->rightBarButton()));
    settle();
    auto records = std::dynamic_pointer_cast<JTExchangeRecordVC>(top());
    ASSERT_TRUE(records);
    // Fatal, because the first row is read next. Exactly one record also shows that a single tap
    // made a single exchange.
    ASSERT_EQ(records->exchangeRecordArray().size(), 1u);
    auto row = std::dynamic_pointer_cast<JTExchangeRecordCell>(
        records->exchangeTable()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ruleLabel()->text(), "兑换规则:300积分兑换30元话费");
    EXPECT_EQ(row->phoneLabel()->text(), "充值号码:13800000001");
}

TEST_F(CreditsRoadTest, TheFirstBannerOpensThePromotionPage)
{
    launchAndLogIn(app, {});
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tabs->setSelectedIndex(kHomeTab);
    settle();
    auto home = std::dynamic_pointer_cast<JTHomePageVC>(top());
    ASSERT_TRUE(home);
    const double width = ui::Screen::size().width;
    home->scrollViewWillBeginDragging(*home->scrollViewForHotActivity());
    // One screen width along is where the first banner is tapped, not offset zero. Setting an
    // offset is not a drag, so the line before reports the start of one by hand, as a swipe would.
    home->scrollViewForHotActivity()->setContentOffset({ width, 0 });
    ASSERT_TRUE(ui::drive::tap(*home->scrollViewForHotActivity()));
    settle();
    auto promotion = std::dynamic_pointer_cast<JTUsePresents>(top());
    ASSERT_TRUE(promotion);
    EXPECT_EQ(promotion->title(), "你用我就送");
    ASSERT_TRUE(ui::drive::tap(*promotion->leftBarButton()));
    settle();
    EXPECT_EQ(top(), home);
}

TEST_F(CreditsRoadTest, TheGiftPagesKeepTheTabBarHiddenAndTheJoinButtonClear)
{
    launchAndLogIn(app, {});
    auto tabs = shownTabBar();
    ASSERT_TRUE(tabs);
    tabs->setSelectedIndex(kHomeTab);
    settle();
    auto home = std::dynamic_pointer_cast<JTHomePageVC>(top());
    ASSERT_TRUE(home);
    // The permission is empty until it has been obtained. Waiting for it keeps the pages below
    // from being opened in a half-loaded state.
    ASSERT_TRUE(
        wait([&] { return JTProfile::shareInstance()->getFunctionsPermission().has_value(); }));
    // Reads the bar afresh at each call, so the same check serves before, during and after the
    // walk through the pages.
    auto barShown = [&] { return !tabs->tabBar()->isHidden(); };
    EXPECT_TRUE(barShown());

    auto item = home->functionBlockInCollectionView()->cellForItemAtIndexPath({ 0, 0 });
    ASSERT_TRUE(item);
    ASSERT_TRUE(ui::drive::tap(*item));
    settle();
    auto gifts = std::dynamic_pointer_cast<giftThreeViewController>(top());
    ASSERT_TRUE(gifts);
    EXPECT_FALSE(barShown()) << "gifts menu";

    // Each card's page, and the gifts menu again after coming back from it.
    tapRow(*gifts->table(), { 0, 0 });
    auto sign = std::dynamic_pointer_cast<JTSignHomeVC>(top());
    ASSERT_TRUE(sign);
    EXPECT_FALSE(barShown()) << "签到有礼";
    ASSERT_TRUE(ui::drive::tap(*sign->leftBarButton()));
    settle();
    ASSERT_EQ(top(), gifts);
    EXPECT_FALSE(barShown()) << "gifts menu after 签到有礼";

    // Each card is a section of its own with one row tapped, so the second card is section 1, row
    // 0.
    tapRow(*gifts->table(), { 1, 0 });
    auto recommend = std::dynamic_pointer_cast<PXRecommendHomeVC>(top());
    ASSERT_TRUE(recommend);
    EXPECT_FALSE(barShown()) << "推荐有礼";
    // "我要参加" sits 35 points above the bottom of the window, with nothing over it.
    auto join = recommend->joinButton();
    // Converting to a null view gives window coordinates. In a window 667 points high, for
    // example, the button's lower edge must lie at 632.
    const ui::Rect inWindow = join->convertRectTo(join->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(inWindow.maxY(), window->bounds().height() - 35);
    // Scrolling the content by 200 points must leave the button where it was, which shows that it
    // does not move with the scrolled content.
    recommend->scrollView()->setContentOffset({ 0, 200 });
    settle();
    EXPECT_FALSE(barShown()) << "推荐有礼 after scrolling";
    EXPECT_DOUBLE_EQ(
        join->convertRectTo(join->bounds(), nullptr).maxY(), window->bounds().height() - 35);

    // The picker "我要参加" opens: its bar looks like the app's other bars.
    ASSERT_TRUE(ui::drive::tap(*join));
    // No alert is current until the tap has brought one up, so it is waited for before being
    // dismissed through the pointer.
    ASSERT_TRUE(wait([] { return ui::AlertView::current() != nullptr; }));
    ui::AlertView::current()->dismissWithClickedButtonIndex(1);  // the current corp
    std::shared_ptr<ui::NavigationController> picker;
    // The condition stores the controller as it polls, so the one that satisfied the wait is the
    // one used afterwards. It asks for the contact list on top too, which lets the later cast be
    // used unchecked.
    ASSERT_TRUE(wait([&] {
        picker = std::dynamic_pointer_cast<ui::NavigationController>(
            recommend->presentedViewController());
        return picker
            && std::dynamic_pointer_cast<JTContactSelectorVC>(picker->topViewController());
    }));
    settle();
    const auto& appBar = *selectedNav()->navigationBar();
    const auto& pickerBar = *picker->navigationBar();
    EXPECT_EQ(pickerBar.titleColor, appBar.titleColor);
    EXPECT_EQ(pickerBar.tintColor, appBar.tintColor);
    // Without this, two bars that both lacked an image would compare equal and the next check
    // would prove nothing.
    ASSERT_TRUE(appBar.backgroundImage);
    EXPECT_EQ(pickerBar.backgroundImage, appBar.backgroundImage);
    ASSERT_TRUE(
        ui::drive::tap(*std::dynamic_pointer_cast<JTContactSelectorVC>(picker->topViewController())
                            ->leftBarButton()));
    settle();
    // The picker must be gone before the back button of the page beneath it is tapped.
    ASSERT_FALSE(recommend->presentedViewController());

    // Back to the home page: the tab bar returns.
    ASSERT_TRUE(ui::drive::tap(*recommend->leftBarButton()));
    settle();
    ASSERT_EQ(top(), gifts);
    EXPECT_FALSE(barShown()) << "gifts menu after 推荐有礼";
    (void)selectedNav()->popViewController(true);
    settle();
    ASSERT_EQ(top(), home);
    EXPECT_TRUE(barShown()) << "home";
}

}  // namespace
}  // namespace shelltest

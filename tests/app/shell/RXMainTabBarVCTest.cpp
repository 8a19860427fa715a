/*
 * Drives the main tab bar through a real window: a fixture signs a user in, swaps the tabs' page
 * roots for stubs and builds the bar on demand, and the tests tap its items and read back the
 * selection, alerts, colours and badges. Permission flags and the skin live in the shared
 * JTProfile, so a test stores its flags before show() when the first tab matters, and may change
 * them afterwards to see the bar react. Two tests go past the bar: one checks the navigation bar's
 * picture, the other the table of root makers. That table outlives a test too, so whoever changes
 * it puts it back.
 */
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/NavigationBarStyle.h"
#include "app/shell/TYDrawerSliderVC.h"
#include "app/shell/TabBarBadge.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads the profile's colour at the moment of the call, so after a skin change it must be called
// again. The result is a ui::Color so that it compares directly with the bar's tint.
ui::Color skinColor(const char* key)
{
    JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType(key);
    return { c.red, c.green, c.blue, c.alpha };
}

class RXMainTabBarVCTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        servicetest::startSignedOut();
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
        // The makers are swapped before any test calls show(), where the bar and its roots are
        // built.
        shelltest::stubPageRoots();
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave an alert up. Dismissing one may bring up
        // another, so the loop runs until none is current.
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        // The screens leave the window while the session and the base fixture's window still
        // exist. The steps after this take away what those screens were built on.
        window->setRootViewController(nullptr);
        TYDrawerSliderVCTestApi::reset();
        shelltest::restorePageRoots();
        servicetest::endSignedOut();
        UiTest::TearDown();
    }

    // nullopt stores nothing (every flag reads as off).
    static void setFlags(std::optional<std::vector<const char*>> on)
    {
        if (!on)
            return;
        // The new dictionary replaces the stored one, so a flag missing from the list is withdrawn
        // rather than kept. An empty list still stores a dictionary, one with no keys, which is a
        // different case from nullopt.
        foundation::Dictionary flags;
        for (const char* flag : *on)
            flags.set(flag, foundation::Value(true));
        JTProfile::shareInstance()->setFunctionsPermission(flags);
    }

    // Flags have to be stored before this call if the first tab depends on them. The layout pass
    // gives the bar its item frames, which tapTab needs.
    std::shared_ptr<RXMainTabBarVC> show()
    {
        auto tabs = std::make_shared<RXMainTabBarVC>();
        window->setRootViewController(tabs);
        window->layoutIfNeeded();
        return tabs;
    }

    // Taps item `index` of the bar as a finger would.
    void tapTab(RXMainTabBarVC& tabs, int index)
    {
        auto bar = tabs.tabBar();
        ui::Rect item = bar->itemFrame(index);
        // Item frames are relative to the bar, so the bar's origin is added to reach window
        // coordinates: a bar at (0, 600) with an item centred on (80, 24) is tapped at (80, 624).
        // This holds while the tab bar controller fills the window from its origin, as show() sets
        // it up.
        ui::drive::tapAt(
            *window, { bar->frame().x() + item.midX(), bar->frame().y() + item.midY() });
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the scratch home is
    // there for the whole signed-in session.
    testsupport::TempHome home_;
};

TEST_F(RXMainTabBarVCTest, BuildsTheSevenTabsFromTheRootTable)
{
    // The table's own roots, not the stand-ins.
    shelltest::restorePageRoots();
    setFlags(std::vector<const char*> { "main_page", "message" });
    auto tabs = show();
    const auto& controllers = tabs->viewControllers();
    // An ASSERT, because the lines below index the list up to 6.
    ASSERT_EQ(controllers.size(), 7u);
    EXPECT_EQ(controllers[0], tabs->homeNavController());
    EXPECT_EQ(controllers[1], tabs->sessionNavController());
    EXPECT_EQ(controllers[2], tabs->contactsNavController());
    EXPECT_EQ(controllers[3], tabs->taskNavController());
    EXPECT_EQ(controllers[4], tabs->mailNavController());
    EXPECT_EQ(controllers[5], tabs->discoverNavController());
    EXPECT_EQ(controllers[6], tabs->more());
    EXPECT_EQ(tabs->sessionNavController()->className(), "JTSessionNavController");
    EXPECT_EQ(tabs->contactsNavController()->className(), "JTContactsNavController");
    EXPECT_EQ(tabs->mailNavController()->className(), "JTMailNavController");

    struct Tab {
        const char* title;
        const char* root;
        const char* image;
        const char* selectedImage;
    };
    // Rows are in tab order: the loop uses one index for both this table and the controllers, so a
    // moved tab means a moved row.
    const std::array<Tab, 7> expected { Tab { "首页", "JTHomePageVC", "icon_home_nm",
                                            "icon_home_pre" },
        Tab { "消息", "JTSessionListVC", "icon_message_nm", "icon_message_pre" },
        Tab { "通信录", "PXContactRootVC", "icon_contact_nm", "icon_contact_pre" },
        Tab { "事儿", "JTMainTaskViewController", "icon_task_nm", "icon_task_pre" },
        Tab { "邮箱", "JTMailMainVC", "icon_mail_nm", "icon_mail_pre" },
        Tab { "发现", "JTCloudDiscViewController", "icon_discover_nm", "icon_discover_pre" },
        Tab { "更多", "MoreViewController", "icon_more_nm", "icon_more_pre" } };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(controllers[i]);
        ASSERT_TRUE(nav);
        ASSERT_EQ(nav->viewControllers().size(), 1u);
        EXPECT_EQ(nav->viewControllers().front()->className(), expected[i].root);
        const ui::TabBarItem& item = controllers[i]->tabBarItem();
        EXPECT_EQ(item.title, expected[i].title);
        ASSERT_TRUE(item.image && item.selectedImage);
        EXPECT_EQ(item.image->name(), expected[i].image);
        EXPECT_EQ(item.selectedImage->name(), expected[i].selectedImage);
    }
    EXPECT_EQ(tabs->sessionNavController()->viewControllers().front()->title(), "消息");
    // The messages root works from the start, whichever tab shows.
    EXPECT_TRUE(tabs->sessionNavController()->viewControllers().front()->isViewLoaded());
    EXPECT_EQ(tabs->tabBar()->barTintColor, ui::Color::rgb(250, 250, 250));
    EXPECT_EQ(tabs->tabBar()->tintColor, skinColor("bgcor6"));
}

// One set of stored flags and what the bar must do with it. The name becomes part of the test's
// name, so it may hold only letters and digits and must be unique.
struct FlagCase {
    const char* name;
    std::optional<std::vector<const char*>> flags;
    int firstTab;
    // Indexed by tab. In the cases below only entries 0 and 1 are ever false: HomeOnly, for
    // example, opens tab 0 and refuses tab 1, while tabs 2 to 6 open without a flag.
    std::array<bool, kMainTabCount> opens;
};

class RXMainTabBarFlagTest : public RXMainTabBarVCTest,
                             public testing::WithParamInterface<FlagCase> { };

TEST_P(RXMainTabBarFlagTest, FirstTabAndTapsObeyTheFlags)
{
    const FlagCase& c = GetParam();
    setFlags(c.flags);
    auto tabs = show();
    // Messages wins over home when both are allowed, and contacts is the fallback when neither is.
    EXPECT_EQ(tabs->selectedIndex(), c.firstTab);
    // Falling back to another tab at the start is silent; the refusal text is for taps.
    EXPECT_FALSE(ui::AlertView::current());

    for (int i = 0; i < kMainTabCount; ++i) {
        SCOPED_TRACE(i);
        // Start from a tab every user may open, so a refusal shows as an unchanged selection.
        tabs->setSelectedIndex(kMoreTab);
        tapTab(*tabs, i);
        auto alert = ui::AlertView::current();
        if (c.opens[i]) {
            EXPECT_EQ(tabs->selectedIndex(), i);
            EXPECT_FALSE(alert);
            continue;
        }
        EXPECT_EQ(tabs->selectedIndex(), kMoreTab);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), kFunctionNotPermittedText);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
        // Left up, this alert would still be current in the next round and would fail a tab that
        // opens.
        alert->dismissWithClickedButtonIndex(0);
    }
}

INSTANTIATE_TEST_SUITE_P(, RXMainTabBarFlagTest,
    testing::Values(FlagCase { "NoFlagsStored", std::nullopt, kContactsTab,
                        { false, false, true, true, true, true, true } },
        FlagCase { "EveryFlagOff", std::vector<const char*> {}, kContactsTab,
            { false, false, true, true, true, true, true } },
        FlagCase { "HomeOnly", std::vector<const char*> { "main_page" }, kHomeTab,
            { true, false, true, true, true, true, true } },
        FlagCase { "MessagesOnly", std::vector<const char*> { "message" }, kMessagesTab,
            { false, true, true, true, true, true, true } },
        FlagCase { "Both", std::vector<const char*> { "main_page", "message" }, kMessagesTab,
            { true, true, true, true, true, true, true } }),
    [](const auto& info) { return std::string(info.param.name); });

// Both flags make messages the first tab, then the second setFlags drops "message" while that tab
// is showing. The refusal shows that the flags are read at each tap, even one that would not
// change the selection.
TEST_F(RXMainTabBarVCTest, ATapOnTheSelectedTabIsRefusedOnceItsFlagIsWithdrawn)
{
    setFlags(std::vector<const char*> { "main_page", "message" });
    auto tabs = show();
    ASSERT_EQ(tabs->selectedIndex(), kMessagesTab);
    setFlags(std::vector<const char*> { "main_page" });
    tapTab(*tabs, kMessagesTab);
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), kFunctionNotPermittedText);
}

TEST_F(RXMainTabBarVCTest, ASkinChangeRetintsTheBarAtOnce)
{
    auto tabs = show();
    ui::Color standard = tabs->tabBar()->tintColor;
    JTProfile::shareInstance()->setSkinType(1);
    // Makes sure the two skins really differ in this colour; otherwise the next check would pass
    // on a bar that never changed.
    EXPECT_NE(tabs->tabBar()->tintColor, standard);
    EXPECT_EQ(tabs->tabBar()->tintColor, skinColor("bgcor6"));
    JTProfile::shareInstance()->setSkinType(0);
    // Holds because the profile starts on skin type 0. No layout pass runs in between, so the
    // retint comes from the skin change itself.
    EXPECT_EQ(tabs->tabBar()->tintColor, standard);
}

TEST_F(RXMainTabBarVCTest, TheBarPictureFollowsTheScreenHeight)
{
    struct Case {
        double height;
        const char* name;
    };
    // The last two heights share a picture: 568 and 480 both give the 640 one. The width stays at
    // 320 throughout, so only the height can decide.
    for (const Case& c : { Case { 736, "nav_bg_1242_192" }, Case { 667, "nav_bg_750_128" },
             Case { 568, "nav_bg_640_128" }, Case { 480, "nav_bg_640_128" } }) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(navigationBarBackgroundName(c.height), c.name);
        // The size is set before the controller is made and its view loaded, since the picture is
        // picked from the screen's height by then.
        ui::Screen::setSize({ 320, c.height });
        auto nav = MainNavigationController::create(std::make_shared<ui::ViewController>());
        (void)nav->view();
        ASSERT_TRUE(nav->navigationBar()->backgroundImage);
        EXPECT_EQ(nav->navigationBar()->backgroundImage->name(), c.name);
        EXPECT_FALSE(nav->navigationBar()->translucent);
        EXPECT_FALSE(nav->navigationBar()->showsShadow);
    }
}

TEST_F(RXMainTabBarVCTest, TheDrawerPansOnlyOnTheFirstScreenOfATab)
{
    setFlags(std::vector<const char*> { "main_page", "message" });
    auto tabs = std::make_shared<RXMainTabBarVC>();
    // The drawer is the window's root here, with the tab bar as its main screen, so show() does
    // not fit.
    auto drawer = TYDrawerSliderVC::create(std::make_shared<ui::ViewController>(), tabs, 250);
    window->setRootViewController(drawer);
    window->layoutIfNeeded();
    auto pan = TYDrawerSliderVC::screenPanGesture();
    ASSERT_TRUE(pan);
    // The casts give the list a single element type, which a braced range needs. Only the messages
    // tab is selected, yet a push in any of these tabs must switch off the same gesture.
    for (const auto& nav :
        { std::static_pointer_cast<ui::NavigationController>(tabs->sessionNavController()),
            std::static_pointer_cast<ui::NavigationController>(tabs->contactsNavController()),
            tabs->taskNavController(), tabs->discoverNavController() }) {
        SCOPED_TRACE(nav->className());
        nav->pushViewController(std::make_shared<ui::ViewController>(), true);
        // Lets the animated push finish on the test's clock before the gesture is read.
        clock->runFor(0.5);
        EXPECT_FALSE(pan->isEnabled());
        nav->popViewController(true);
        clock->runFor(0.5);
        EXPECT_TRUE(pan->isEnabled());
    }
}

TEST_F(RXMainTabBarVCTest, TheSelectedTabIgnoresTouchesWhileTheDrawerIsOpen)
{
    auto tabs = show();
    // Kept from before the drawer opens, so both checks look at the same view. The two callbacks
    // are called directly, with no drawer in the window.
    auto selected = tabs->selectedViewController();
    tabs->leftSideViewDidShow();
    EXPECT_FALSE(selected->view()->isUserInteractionEnabled());
    tabs->leftSideViewDidHide();
    EXPECT_TRUE(selected->view()->isUserInteractionEnabled());
}

TEST_F(RXMainTabBarVCTest, EveryTabsDotSitsOverItsOwnItem)
{
    auto tabs = show();
    auto bar = tabs->tabBar();
    ASSERT_EQ(bar->itemCount(), static_cast<std::size_t>(kMainTabCount));
    for (int i = kMessagesTab; i < kMainTabCount; ++i) {
        SCOPED_TRACE(i);
        setBadgeOnItemIndex(*bar, i, 1);
        std::shared_ptr<ui::View> dot;
        // The dot is a direct subview of the bar, found by its tag, the base plus the item's
        // index. Its frame therefore shares the coordinates of itemFrame() and needs no
        // conversion.
        for (const auto& sub : bar->subviews()) {
            if (sub->tag() == kTabBadgeTagBase + i)
                dot = sub;
        }
        ASSERT_TRUE(dot);
        const ui::Rect item = bar->itemFrame(i);
        EXPECT_GE(dot->frame().x(), item.x());
        EXPECT_LE(dot->frame().maxX(), item.maxX());
        removeBadgeOnItemIndex(*bar, i);
    }
}

TEST(MainTabRootsTest, ALaterRootIsWiredInThroughTheTable)
{
    auto contacts = std::make_shared<ui::ViewController>();
    // The maker captures the pointer and hands out the same object each time, which is what lets
    // the next line compare by identity.
    setMainTabRootMaker(kContactsTab, [contacts] { return contacts; });
    EXPECT_EQ(mainTabRoots()[kContactsTab].make(), contacts);
    // A null maker brings back the table's own one. Without this the replacement would stay for
    // later tests in the same process.
    setMainTabRootMaker(kContactsTab, nullptr);
    EXPECT_NE(mainTabRoots()[kContactsTab].make(), contacts);
}

}  // namespace

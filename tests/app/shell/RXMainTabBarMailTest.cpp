// The mail tab 邮箱 of the main tab bar: every item side by side at each screen size, a tap shows
// the mail home, a colleague's mail request selects it from any tab, the side drawer's pan stays
// off on it, and a corp switch shows the new corp's accounts in the new tab bar. The mail engine
// runs over the screen fixture's clients (no server).
#include "app/account/JTAccountNotifications.h"
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/Mail_Nav/JTMailMainVC.h"
#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/UI/Mail_Nav/engine/JTMailAccountList.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/internal/MailScreenFixture.h"
#include "app/UI/contacts/JTContactsDetailVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/TYDrawerSliderVC.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/app/shell/ShellRoutingTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TempHome.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the tab bar with plain pages in the other tabs and the real mail root, so a failure here
// points at the tab bar or the mail tab. A test calls show() to build the bar, then tapTab() or a
// notification to move, then settle() before it looks at any state.
class RXMainTabBarMailTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The signed-out state is set up first, and the user, corp and flags are laid over it.
        // User 10001 and corp 1001 are also the pair that the corp switch test stores its first
        // account under.
        servicetest::startSignedOut();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        auto user = std::make_shared<JTUserInfo>();
        user->userID = "10001";
        JTUserInfoManager::shareInstance()->setUserInfo(user);
        JTProfile::shareInstance()->setCorpID(foundation::Value("1001"));
        foundation::Dictionary flags;
        for (const char* flag : { "main_page", "message" })
            flags.set(flag, foundation::Value(true));
        JTProfile::shareInstance()->setFunctionsPermission(flags);
        // The stubs go in for the page roots first, then single tabs are overridden, so the order
        // of these calls decides which maker a tab ends up with.
        shelltest::stubPageRoots();
        // The mail tab's own root; the others are plain pages.
        setMainTabRootMaker(kMailTab, nullptr);
        setMainTabRootMaker(kMessagesTab, [] { return std::make_shared<ui::ViewController>(); });
        setMainTabRootMaker(kContactsTab, [] { return std::make_shared<ui::ViewController>(); });
        // Any engine left over goes before the factory is installed, so the one the tests get is
        // built after the fixture's clients are in place.
        JTMailCore2Manager::releaseShareInstance();
        JTMailClientFactory::install(mailfixture::clientFactory(mailfixture::Server::Cache));
    }
    void TearDown() override
    {
        // Dismissing one alert may bring up another, so this repeats until no alert is current.
        while (auto alert = ui::AlertView::current())
            alert->dismissWithClickedButtonIndex(0);
        Alert::dismissLoadingView();
        clock->runFor(1);
        settle();
        // The window and the member both hold the tab bar, so both let go before the engine is
        // released. The settle after that runs what the release queued while the fixture's client
        // factory is still installed.
        window->setRootViewController(nullptr);
        tabs.reset();
        TYDrawerSliderVCTestApi::reset();
        JTMailCore2Manager::releaseShareInstance();
        settle();
        JTMailClientFactory::install({});
        // The makers outlive the fixture object, so every tab's is cleared, including those that
        // only stubPageRoots() may have set.
        for (int tab = kHomeTab; tab < kMainTabCount; ++tab)
            setMainTabRootMaker(static_cast<MainTabIndex>(tab), nullptr);
        foundation::Reachability::setStatusOverride(std::nullopt);
        servicetest::endSignedOut();
        UiTest::TearDown();
    }

    // Drains the main loop, runs the clock until idle, then drains again, because a timer that
    // fires may post more work to the loop. It is a single pass: work from the last drain can
    // start new timers, which is why the waits below call it repeatedly.
    void settle()
    {
        foundation::RunLoop::main().drain();
        clock->runUntilIdle();
        foundation::RunLoop::main().drain();
    }
    // Always builds a new tab bar and replaces the one in tabs, so controllers fetched before a
    // second call belong to the old bar. With inDrawer the bar sits inside the drawer controller
    // instead of being the window's root.
    void show(bool inDrawer = false)
    {
        tabs = std::make_shared<RXMainTabBarVC>();
        if (inDrawer)
            window->setRootViewController(
                TYDrawerSliderVC::create(std::make_shared<ui::ViewController>(), tabs, 250));
        else
            window->setRootViewController(tabs);
        window->layoutIfNeeded();
        settle();
    }
    // Taps through the window at the item's centre, so hit testing takes part, unlike
    // setSelectedIndex(). The item's frame is relative to the bar, so the bar's own window
    // position is added: an item at x 64, 64 wide, in a bar at x 0 is tapped at x 96.
    void tapTab(int index)
    {
        auto bar = tabs->tabBar();
        ui::Rect item = bar->itemFrame(index);
        ui::Rect frame = bar->convertRectTo(bar->bounds(), nullptr);
        ui::drive::tapAt(*window, { frame.x() + item.midX(), frame.y() + item.midY() });
        clock->runFor(0.5);
        settle();
    }
    // Takes the bottom of the mail stack, not its top, so it finds the mail home even while other
    // screens are pushed over it. Gives null when there is no mail navigation controller or its
    // root is of another type.
    [[nodiscard]] std::shared_ptr<JTMailMainVC> mailHome() const
    {
        auto nav = tabs->mailNavController();
        return nav ? std::dynamic_pointer_cast<JTMailMainVC>(nav->viewControllers().front())
                   : nullptr;
    }

    // Built with the fixture object, so before SetUp, and destroyed after TearDown; it covers the
    // whole life of the engine and its accounts.
    testsupport::TempHome home_;
    std::shared_ptr<RXMainTabBarVC> tabs;
};

TEST_F(RXMainTabBarMailTest, EveryItemSitsSideBySideAtEachSize)
{
    for (ui::Size size : { ui::Size { 320, 568 }, ui::Size { 375, 667 }, ui::Size { 414, 736 } }) {
        SCOPED_TRACE(size.width);
        // The size is set before the window is created, so that the window and the tab bar are
        // built for it.
        ui::Screen::setSize(size);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        show();
        auto bar = tabs->tabBar();
        ASSERT_EQ(bar->itemCount(), static_cast<std::size_t>(kMainTabCount));
        EXPECT_EQ(tabs->viewControllers()[kMailTab]->tabBarItem().title, "邮箱");
        // The right edge of the item before. Half a point of rounding is allowed: if one item ends
        // at 64, the next may start at 63.5 but not at 63. The last edge is then held to the
        // screen's width with the same slack.
        double right = 0;
        for (int i = 0; i < kMainTabCount; ++i) {
            const ui::Rect item = bar->itemFrame(i);
            EXPECT_GE(item.x(), right - 0.5) << "item " << i << " overlaps the one before";
            EXPECT_GT(item.width(), 40);
            right = item.maxX();
        }
        EXPECT_LE(right, size.width + 0.5);
        window->setRootViewController(nullptr);
        tabs.reset();
    }
}

// From the tab bar, at each size: the mail home lists the inbox first and shows the account's
// whole address, the small screen included, and the inbox's back button shows it whole too.
TEST_F(RXMainTabBarMailTest, TheAccountShowsWholeOnTheMailScreensAtEachSize)
{
    for (ui::Size size : { ui::Size { 320, 568 }, ui::Size { 375, 667 }, ui::Size { 414, 736 } }) {
        SCOPED_TRACE(size.width);
        ui::Screen::setSize(size);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        // Prepared again for each size, since the end of each round releases the engine.
        ASSERT_TRUE(mailfixture::prepare(mailfixture::Server::Cache));
        show();
        tapTab(kMailTab);
        auto home = mailHome();
        ASSERT_TRUE(home);
        // The folders arrive asynchronously, so this steps the clock by 0.1 up to 50 times, 5
        // seconds of clock time at most, and stops at the first folder.
        for (int i = 0; i < 50 && home->folders().empty(); ++i) {
            clock->runFor(0.1);
            settle();
        }
        ASSERT_FALSE(home->folders().empty());
        auto nav = tabs->mailNavController();
        auto bar = nav->navigationBar();
        bar->layoutIfNeeded();
        EXPECT_EQ(bar->titleLabel()->text(), mailfixture::kUserName);
        // Asked to fit in 1000 points, the label reports the width its whole text needs; a frame
        // at least that wide means nothing is cut. The 1e-6 only absorbs floating point error.
        EXPECT_GE(bar->titleLabel()->frame().width() + 1e-6,
            bar->titleLabel()->sizeThatFits({ 1000, 44 }).width);
        ASSERT_FALSE(home->folderNames().empty());
        EXPECT_EQ(home->folderNames().front(), "收件箱");
        auto inbox = ui::drive::findShownByText(*home->view(), "收件箱");
        ASSERT_TRUE(inbox);
        ASSERT_TRUE(ui::drive::tap(*inbox));
        clock->runFor(1);
        settle();
        // The mail home and the inbox above it; the back button checked next belongs to the inbox.
        ASSERT_EQ(nav->viewControllers().size(), 2u);
        bar->layoutIfNeeded();
        auto back = bar->backButton();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->currentTitle(), std::string("‹ ") + mailfixture::kUserName);
        EXPECT_GE(back->frame().width() + 1e-6, back->sizeThatFits({ 1000, 44 }).width);
        window->setRootViewController(nullptr);
        tabs.reset();
        JTMailCore2Manager::releaseShareInstance();
        settle();
    }
}

TEST_F(RXMainTabBarMailTest, ATapOnTheMailTabShowsTheMailHome)
{
    show();
    // The tap proves something only if another tab is selected first.
    ASSERT_NE(tabs->selectedIndex(), kMailTab);
    tapTab(kMailTab);
    EXPECT_EQ(tabs->selectedIndex(), kMailTab);
    // SetUp grants just main_page and message, so a flag check on this tab would show up here. No
    // account is stored in this test either, which is why the add account button is expected.
    EXPECT_FALSE(ui::AlertView::current()) << "the mail tab is behind no flag";
    auto home = mailHome();
    ASSERT_TRUE(home);
    ASSERT_TRUE(home->isViewLoaded());
    EXPECT_TRUE(ui::drive::isShown(*home->addAccountButton()));
    EXPECT_EQ(home->title(), "邮箱");
}

TEST_F(RXMainTabBarMailTest, AColleaguesMailRequestSelectsTheMailTabFromAnyTab)
{
    show();
    auto li = std::make_shared<JTContacter>();
    li->contacterID = "10002";
    li->email = "lina@orbalt.test";
    // The round includes the mail tab itself, where the request must leave the selection as it is.
    for (int from = kHomeTab; from < kMainTabCount; ++from) {
        SCOPED_TRACE(from);
        tabs->setSelectedIndex(from);
        settle();
        // The page is on no navigation stack and its action is called directly, so the request has
        // to reach the tab bar without help from the page's place in the tabs.
        auto page = std::make_shared<JTContactsDetailVC>(li);
        page->emailBtnAction();
        clock->runFor(0.5);
        settle();
        EXPECT_EQ(tabs->selectedIndex(), kMailTab);
        // Clears whatever the request put on the mail stack, so each round starts from the mail
        // home.
        tabs->mailNavController()->popToRootViewController(false);
        settle();
    }
}

TEST_F(RXMainTabBarMailTest, TheDrawersPanStaysOffOnTheMailTab)
{
    show(true);
    auto pan = TYDrawerSliderVC::screenPanGesture();
    ASSERT_TRUE(pan);
    // Going into a contacts page and back leaves the pan on. This is the baseline: without it,
    // finding the pan off on the mail tab could just mean it was never on.
    tapTab(kContactsTab);
    tabs->contactsNavController()->pushViewController(std::make_shared<ui::ViewController>(), true);
    clock->runFor(0.5);
    tabs->contactsNavController()->popViewController(true);
    clock->runFor(0.5);
    ASSERT_TRUE(pan->isEnabled());

    tapTab(kMailTab);
    EXPECT_FALSE(pan->isEnabled());
    auto nav = tabs->mailNavController();
    // The same push and pop as on the contacts tab, with the opposite result expected.
    nav->pushViewController(std::make_shared<ui::ViewController>(), true);
    clock->runFor(0.5);
    nav->popViewController(true);
    clock->runFor(0.5);
    EXPECT_FALSE(pan->isEnabled()) << "back on the mail home, which has no drawer button";

    // Selected by code too.
    tapTab(kContactsTab);
    EXPECT_TRUE(pan->isEnabled());
    // No tap on the tab bar is involved here, so the pan has to follow the selection however it
    // changes.
    foundation::NotificationCenter::defaultCenter().post(kSendEMailNtf);
    clock->runFor(0.5);
    settle();
    EXPECT_EQ(tabs->selectedIndex(), kMailTab);
    EXPECT_FALSE(pan->isEnabled());
}

TEST_F(RXMainTabBarMailTest, ACorpSwitchShowsThatCorpsAccountsInTheNewTabBar)
{
    // One account for each corp under the same user, stored before the tab bar exists. SetUp's
    // corp is 1001, so alice's must show first.
    for (auto [corp, address] :
        { std::pair { "1001", "alice@orbalt.test" }, std::pair { "1002", "bob@orbalt.test" } }) {
        auto list = JTMailAccountList::load("10001", corp);
        ASSERT_TRUE(list);
        auto account = JTMailAccount::create(
            address, "pw", "imap.orbalt.test", std::nullopt, "smtp.orbalt.test", std::nullopt);
        ASSERT_TRUE(list->store(*account, true));
    }
    show();
    tapTab(kMailTab);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            // The wait settles on each check because the test clock moves only when the test runs
            // it.
            settle();
            return mailHome()->currentUserName() == "alice@orbalt.test";
        },
        10));

    // The corp switch: the engine lets the old pair go, the shell makes a new tab bar.
    JTProfile::shareInstance()->setCorpID(foundation::Value("1002"));
    foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
    settle();
    window->setRootViewController(nullptr);
    show();
    tapTab(kMailTab);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            settle();
            return mailHome()->currentUserName() == "bob@orbalt.test";
        },
        10));
    // Compares the whole list, so alice's account still being held beside bob's would fail too.
    EXPECT_EQ(JTMailCore2Manager::shareDefaultInstance()->getUserNameArray(),
        std::vector<std::string> { "bob@orbalt.test" });
}

}  // namespace

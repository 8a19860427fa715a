// The side drawer, the guide, the transition page and the developer screens, opened by name.
// Without a signed-in user the drawer's menu shows a stand-in one. The developer screens (one
// of them wipes every stored setting) are offered only in builds with assertions on; release
// builds (NDEBUG) leave them out, and then nothing links them into the app.
#include "app/shell/ShellScreens.h"

#include "app/common/RXBaseViewController.h"
#include "app/common/ScreenRegistry.h"
#include "app/shell/JTGuideViewController.h"
#include "app/shell/JTLeftSideBarVC.h"
#include "app/shell/JTTransitionalPageView.h"
#include "app/shell/RXMainTabBarVC.h"
#include "app/shell/ShellMain.h"
#include "app/shell/TYDrawerSliderVC.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#ifndef NDEBUG
#include "app/shell/RXOneVC.h"
#include "app/shell/RXSecVC.h"
#include "app/shell/TabBarBadge.h"
#endif

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kDrawerOffset = 250;

// The signed-in user, else the fixture user, whom the shell signs out again when it ends.
void ensureStandInUser()
{
    (void)signInFixtureUser();
}

// Four tabs of plain titled screens, standing for the main tab bar.
std::shared_ptr<ui::TabBarController> standInTabBar()
{
    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    // Each title goes to both the screen and its tab item, since the item belongs to the
    // navigation controller around the screen.
    for (const char* title : { "首页", "消息", "通信录", "更多" }) {
        auto screen = std::make_shared<RXBaseViewController>();
        screen->setTitle(title);
        auto nav = ui::NavigationController::create(screen);
        nav->tabBarItem().title = title;
        tabs.push_back(nav);
    }
    auto tabBar = std::make_shared<ui::TabBarController>();
    tabBar->setViewControllers(tabs);
    // Counted from 0, so "消息" is selected; set after the controllers, when that index has a tab.
    tabBar->setSelectedIndex(1);
    return tabBar;
}

// Signs the user in before building the drawer, so that the side menu finds one from the start.
void openDrawer(ui::Window& window)
{
    ensureStandInUser();
    auto drawer = TYDrawerSliderVC::create(
        std::make_shared<JTLeftSideBarVC>(), standInTabBar(), kDrawerOffset);
    window.setRootViewController(drawer);
}

// Recognises the page by its place, as the first subview of the root's view, where the
// "transition-page" entry puts it. Returns null for a missing root, an unloaded or empty view, or
// a first subview of another type.
std::shared_ptr<JTTransitionalPageView> transitionPageOn(ui::Window& window)
{
    auto root = window.rootViewController();
    if (!root || !root->isViewLoaded() || root->view()->subviews().empty())
        return nullptr;
    return std::dynamic_pointer_cast<JTTransitionalPageView>(root->view()->subviews().front());
}

#ifndef NDEBUG
// Compiled under the same NDEBUG condition as the includes it needs and its call in
// registerShellDrawerScreens; the three conditions must change together. The entries have no stage
// step, since opening them already gives their final state.
void registerDeveloperScreens(ScreenRegistry& registry)
{
    registry.add({ "dev-one", "developer: the empty page",
        [](ui::Window& window) {
            auto nav = std::make_shared<RXOneNavController>();
            nav->setViewControllers({ std::make_shared<RXOneVC>() });
            window.setRootViewController(nav);
        },
        nullptr });
    registry.add({ "dev-interfaces", "developer: the four interface test buttons",
        [](ui::Window& window) {
            auto nav = std::make_shared<RXSecNavController>();
            nav->setViewControllers({ std::make_shared<RXSecVC>() });
            window.setRootViewController(nav);
        },
        nullptr });
    registry.add({ "tab-badges", "developer: a number badge and dots on the tab items",
        [](ui::Window& window) {
            auto tabBar = standInTabBar();
            window.setRootViewController(tabBar);
            // Lays the tab bar out first, so its items have their places before badges are put on
            // them.
            window.layoutIfNeeded();
            auto bar = tabBar->tabBar();
            // Indexes count from 0: "首页" gets 120, "通信录" and "更多" get 1 each, and the selected
            // "消息" gets none.
            setBadgeOnItemIndex(*bar, 0, 120);
            setBadgeOnItemIndex(*bar, 2, 1);
            setBadgeOnItemIndex(*bar, 3, 1);
        },
        nullptr });
}
#endif

}  // namespace

// Each entry gives a name, a summary, a function that opens the screen and an optional one that
// stages it. Staging runs later, once the opened screen has had its turn, so it finds its objects
// again through the window or shared state instead of capturing them.
void registerShellDrawerScreens(ScreenRegistry& registry)
{
    registry.add({ "guide", "the first-launch guide (its last page in screenshots)",
        [](ui::Window& window) {
            window.setRootViewController(std::make_shared<JTGuideViewController>());
        },
        [](ui::Window& window) {
            auto guide
                = std::dynamic_pointer_cast<JTGuideViewController>(window.rootViewController());
            // The root is looked up afresh, so a window that holds another screen by now is left
            // as it is.
            if (!guide)
                return;
            const double w = ui::Screen::bounds().size.width;
            // Pages lie side by side, one screen width each, so the last starts at width * (count
            // - 1): three pages of 375 points would give 750.
            guide->scrollView()->setContentOffset(
                { w * (JTGuideViewController::kPageCount - 1), 0 });
        } });
    registry.add({ "transition-page", "the corp's transition page with its skip count-down",
        [](ui::Window& window) {
            // The page is a view, not a controller, so a plain controller carries it.
            auto root = std::make_shared<ui::ViewController>();
            auto page = JTTransitionalPageView::create({}, {}, {}, ui::Screen::bounds());
            page->setView({}, {}, "同心协力 共创未来");
            // Must stay the first subview, or transitionPageOn no longer finds the page for the
            // stage step.
            root->view()->addSubview(page);
            window.setRootViewController(root);
        },
        [](ui::Window& window) {
            if (auto page = transitionPageOn(window))
                page->removeOutDelayed(nullptr);
        } });
    // showLeftSideVC is static and names no drawer; it relies on the one that the open step has
    // just created.
    registry.add({ "side-drawer", "the side drawer over stand-in tabs (open in screenshots)",
        openDrawer, [](ui::Window&) { TYDrawerSliderVC::showLeftSideVC(); } });
    registry.add(
        { "main-drawer", "the main tab bar in the side drawer as signed in (open in screenshots)",
            [](ui::Window& window) {
                // Comes before the tab bar, whose viewDidLoad reads the profile's feature flags to
                // pick its first tab; the fixture user brings those flags along. A user already
                // signed in is kept with his own flags.
                ensureStandInUser();
                window.setRootViewController(
                    TYDrawerSliderVC::create(std::make_shared<JTLeftSideBarVC>(),
                        std::make_shared<RXMainTabBarVC>(), kDrawerOffset));
            },
            [](ui::Window&) { TYDrawerSliderVC::showLeftSideVC(); } });
#ifndef NDEBUG
    // Under the same condition as the function's definition, as a build with NDEBUG has no such
    // function to call.
    registerDeveloperScreens(registry);
#endif
}

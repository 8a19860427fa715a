// The pages around the tab bar opened by name, each in a navigation controller as in the app,
// for the signed-in user or else the fixture user 张伟 in corp 1001 with every flag.
#include "app/UI/Mail_Nav/MailKeptLeaving.h"
#include "app/common/ScreenRegistry.h"
#include "app/shell/FeedBackViewController.h"
#include "app/shell/JTAboutVC.h"
#include "app/shell/JTHomePageVC.h"
#include "app/shell/JTSettingVC.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/MoreViewController.h"
#include "app/shell/RXMainTabBarVC.h"
#include "app/shell/SettingViewController.h"
#include "app/shell/ShellMain.h"
#include "app/shell/ShellOlderPageScreens.h"
#include "app/shell/ShellScreens.h"
#include "app/shell/SkinsViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>

namespace {

using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

// Opens `make()` at the root of a navigation controller, or pushed over a plain root.
std::function<void(ui::Window&)> opener(Factory make, bool pushed)
{
    // The factory is stored and not run yet, so a new screen is built each time the entry is
    // opened, after the fixture sign-in.
    return [make = std::move(make), pushed](ui::Window& window) {
        (void)signInFixtureUser();
        auto screen = make();
        // A pushed screen gets an empty page titled 更多 beneath it, so it appears one level down
        // the stack; otherwise the screen is itself the root and nothing is pushed.
        auto root = pushed ? std::make_shared<ui::ViewController>() : screen;
        if (pushed)
            root->setTitle("更多");
        auto nav = ui::NavigationController::create(root);
        window.setRootViewController(nav);
        if (pushed)
            nav->pushViewController(screen, false);
    };
}

// Gives null when the window's root is not a navigation controller or its top page is not a T, so
// the callers skip their extra step and don't touch the wrong page.
template <class T> std::shared_ptr<T> topOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
}

}  // namespace

void registerShellPageScreens(ScreenRegistry& registry)
{
    registerShellOlderPageScreens(registry);
    // The second function of an entry works on a screen already in place: it finds the page
    // through the window, because it shares no variable with the function that opened it. Entries
    // with nothing more to do pass nullptr.
    registry.add({ "home", "the home tab: promotion banner, function grid and corp ticker",
        opener([] { return std::make_shared<JTHomePageVC>(); }, false), [](ui::Window& window) {
            if (auto home = topOf<JTHomePageVC>(window))
                home->showMarquee("欢迎使用企业通讯录          本周五下午三点全员大会          ");
        } });
    registry.add({ "more", "the More tab: own row, feature rows and logout",
        opener([] { return std::make_shared<MoreViewController>(); }, false), nullptr });
    // The question is asked directly, without a tap on the logout row, and its last argument is an
    // empty callback, so this entry supplies no sign-out of its own.
    registry.add({ "more-kept-question",
        "the More tab asking before 注销登录 leaves drafts and a Sent copy only this device keeps",
        opener([] { return std::make_shared<MoreViewController>(); }, false), [](ui::Window&) {
            // What 注销登录 asks once the kept mail was tried again and still refused.
            mailwrites::askBeforeLeaving(mailwrites::Leaving::SignOut, { 2, 1 }, {}, [] {});
        } });
    registry.add({ "settings", "message alert settings: notification status and three switches",
        opener([] { return std::make_shared<JTSettingVC>(); }, true), nullptr });
    registry.add({ "settings-list", "the older settings list of four rows",
        opener([] { return std::make_shared<SettingViewController>(); }, true), nullptr });
    registry.add({ "skins", "the grid of the ten skins",
        opener([] { return std::make_shared<SkinsViewController>(); }, true), nullptr });
    registry.add({ "skins-in-more",
        "the grid of the ten skins pushed from 更多 in the main tab bar, scrolled to its end",
        [](ui::Window& window) {
            (void)signInFixtureUser();
            auto tabs = std::make_shared<RXMainTabBarVC>();
            window.setRootViewController(tabs);
            // The More tab has to be selected before the next step, which takes the navigation
            // controller of whichever tab is selected and pushes the grid there.
            tabs->setSelectedIndex(kMoreTab);
            if (auto more = std::dynamic_pointer_cast<ui::NavigationController>(
                    tabs->selectedViewController()))
                more->pushViewController(std::make_shared<SkinsViewController>(), false);
        },
        [](ui::Window& window) {
            // Walks the same path as the opening function: tab bar, selected navigation
            // controller, top page. A failed cast at one step makes the later ones null, and the
            // check below then leaves the screen as it is.
            auto tabs = std::dynamic_pointer_cast<RXMainTabBarVC>(window.rootViewController());
            auto more = tabs ? std::dynamic_pointer_cast<ui::NavigationController>(
                            tabs->selectedViewController())
                             : nullptr;
            auto skins = more
                ? std::dynamic_pointer_cast<SkinsViewController>(more->topViewController())
                : nullptr;
            if (!skins)
                return;
            // The grid knows its length once laid out.
            window.layoutIfNeeded();
            auto grid = skins->functionBlockInCollectionView();
            // Moves to the end of the content; the second layout pass then places the cells for
            // the new offset.
            grid->setContentOffset(grid->maximumOffset());
            window.layoutIfNeeded();
        } });
    registry.add({ "skin-preview", "the preview of the finance skin with its apply button",
        opener(
            [] {
                // Does by hand what the grid does on a tap. The three values repeat the 金融 row of
                // kJTSkins, so a change to that row belongs here too, and they are set before the
                // page's view loads because viewDidLoad reads them.
                auto preview = std::make_shared<certainSkinViewController>();
                preview->skinName = "金融";
                preview->imgName = "皮肤_金融";
                preview->skinType = 3;
                return preview;
            },
            true),
        nullptr });
    registry.add({ "about", "the about page with the help-and-feedback row",
        opener([] { return std::make_shared<JTAboutVC>(); }, true), nullptr });
    registry.add({ "feedback", "help and feedback: the opinion box, counter and submit button",
        opener([] { return std::make_shared<FeedBackViewController>(); }, true),
        [](ui::Window& window) {
            if (auto page = topOf<FeedBackViewController>(window)) {
                // The box takes the focus first because typeText is given only the text and no
                // target.
                page->text_feedBack()->becomeFirstResponder();
                window.typeText("希望增加夜间模式。");
            }
        } });
}

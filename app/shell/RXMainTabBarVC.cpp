// Builds the seven tabs from MainTabRoots and gates taps by the feature flags read at each tap
// (the flags may arrive after the tab bar is shown).
#include "app/shell/RXMainTabBarVC.h"

#include "app/UI/Mail_Nav/JTMailNavController.h"
#include "app/account/JTProfile.h"
#include "app/shell/MainNavigationController.h"
#include "app/shell/MainTabRoots.h"
#include "app/shell/NavigationBarStyle.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"

#include <algorithm>

namespace {

// Looks up the current skin's colour for `key` and copies its four components unchanged, so the
// skin and ui::Color must use the same scale.
ui::Color skinColor(const char* key)
{
    JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType(key);
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

}  // namespace

// Removes the skin observer under the same key, `this`, that viewDidLoad registered it with.
RXMainTabBarVC::~RXMainTabBarVC()
{
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void RXMainTabBarVC::viewDidLoad()
{
    TabBarController::viewDidLoad();
    auto bar = tabBar();
    bar->barTintColor = ui::Color::rgb(kBarTint, kBarTint, kBarTint);
    bar->tintColor = skinColor("bgcor6");
    view()->setBackgroundColor(ui::Color::white());

    const auto& roots = mainTabRoots();
    // Needs the controller to be owned by a shared_ptr before its view loads.
    auto self = std::static_pointer_cast<RXMainTabBarVC>(shared_from_this());
    std::weak_ptr<ui::NavigationControllerDelegate> navDelegate = self;

    // Home and more get no navigation delegate, so screens shown in their stacks do not reach
    // didShowViewController and leave the drawer's pan alone.
    homeNavController_ = makeStyledNavigationController(roots[kHomeTab].make());
    auto sessionRoot = roots[kMessagesTab].make();
    sessionNavController_ = JTSessionNavController::create(sessionRoot);
    sessionNavController_->setDelegate(navDelegate);
    // The conversation list owns the IM session: it starts working even while another tab shows.
    (void)sessionRoot->view();
    contactsNavController_ = JTContactsNavController::create(roots[kContactsTab].make());
    contactsNavController_->setDelegate(navDelegate);
    taskNavController_ = makeStyledNavigationController(roots[kTasksTab].make());
    taskNavController_->setDelegate(navDelegate);
    // The mail home has no drawer button: the pan stays off on every mail screen.
    mailNavController_ = JTMailNavController::create(roots[kMailTab].make());
    // This controller does not come from makeStyledNavigationController, so the bar style is
    // applied here.
    applyNavigationBarStyle(*mailNavController_->navigationBar());
    mailNavController_->setDelegate(navDelegate);
    mailNavController_->setAppearHandler([] { TYDrawerSliderVC::setGestureEnable(false); });
    discoverNavController_ = makeStyledNavigationController(roots[kDiscoverTab].make());
    discoverNavController_->setDelegate(navDelegate);
    more_ = makeStyledNavigationController(roots[kMoreTab].make());

    // The order must match mainTabRoots(): refreshBarSkin and shouldSelectViewController pair a
    // tab with its root by position alone.
    setViewControllers({ homeNavController_, sessionNavController_, contactsNavController_,
        taskNavController_, mailNavController_, discoverNavController_, more_ });
    // Runs after setViewControllers because it fills in the items of the tabs already set.
    refreshBarSkin();
    // Chosen before this object becomes the tab bar's delegate, so the first selection does not
    // pass through shouldSelectViewController and its alert.
    setSelectedIndex(firstPermittedMainTab(JTProfile::shareInstance()->getFunctionsPermission()));
    setDelegate(std::weak_ptr<ui::TabBarControllerDelegate>(self));

    // A strong capture would let the observer keep the tab bar alive, and the destructor that
    // removes the observer would not run.
    std::weak_ptr<RXMainTabBarVC> weak = self;
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, JTProfile::kAppSkinChangedNtf, [weak](const foundation::Notification&) {
            if (auto tabs = weak.lock())
                tabs->refreshBarSkin();
        });
}

void RXMainTabBarVC::refreshBarSkin()
{
    setNavigationBarStyle();
    const auto& roots = mainTabRoots();
    const auto& tabs = viewControllers();
    // Stops at the shorter of the two lists, so a missing root leaves its tab's item untouched
    // rather than reading past the end.
    for (std::size_t i = 0; i < tabs.size() && i < roots.size(); ++i) {
        ui::TabBarItem& item = tabs[i]->tabBarItem();
        item.title = roots[i].title;
        item.image = skinImage(roots[i].image);
        item.selectedImage = skinImage(roots[i].selectedImage);
    }
    tabBar()->tintColor = skinColor("bgcor6");
    // The items were edited in place through references, so the bar is told once, after the last
    // of them.
    tabBarItemsChanged();
}

// Finds the tapped tab by address and uses its position to get the root with its flag: the
// contacts controller is at offset 2, so roots[2] decides.
std::optional<bool> RXMainTabBarVC::shouldSelectViewController(
    ui::TabBarController&, ui::ViewController& controller)
{
    const auto& tabs = viewControllers();
    auto it = std::find_if(
        tabs.begin(), tabs.end(), [&](const auto& tab) { return tab.get() == &controller; });
    // A controller outside the tabs has no root to index and is let through.
    if (it == tabs.end())
        return true;
    const MainTabRoot& root = mainTabRoots()[static_cast<std::size_t>(it - tabs.begin())];
    if (isMainTabPermitted(root.flag, JTProfile::shareInstance()->getFunctionsPermission()))
        return true;
    auto alert = std::make_shared<ui::AlertView>("", kFunctionNotPermittedText,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
    return false;
}

void RXMainTabBarVC::didSelectViewController(ui::TabBarController&, ui::ViewController& controller)
{
    // Leaving the mail tab, the pan comes back where the new tab's first screen shows.
    auto nav = dynamic_cast<ui::NavigationController*>(&controller);
    // The mail tab's pan is switched off by its appear handler, so this must not switch it again.
    if (!nav || nav == mailNavController_.get() || nav == homeNavController_.get()
        || nav == more_.get())
        return;
    const auto& stack = nav->viewControllers();
    // Judged by depth, as no screen is passed in: a stack of 1 shows its root and turns the pan
    // on, a stack of 2 turns it off.
    TYDrawerSliderVC::setGestureEnable(stack.size() == 1);
}

void RXMainTabBarVC::didShowViewController(
    ui::NavigationController& nav, ui::ViewController& shown, bool)
{
    const auto& stack = nav.viewControllers();
    // Compares addresses with the bottom of the stack; an empty stack counts as not at the root,
    // which turns the pan off.
    bool atRoot = !stack.empty() && stack.front().get() == &shown;
    TYDrawerSliderVC::setGestureEnable(atRoot && &nav != mailNavController_.get());
}

void RXMainTabBarVC::leftSideViewDidShow()
{
    setSelectedTouchable(false);
}

void RXMainTabBarVC::leftSideViewDidHide()
{
    setSelectedTouchable(true);
}

void RXMainTabBarVC::setSelectedTouchable(bool touchable)
{
    // Acts on the tab selected at the time of the call, so show and hide undo each other only
    // while the selection stays the same.
    if (auto selected = selectedViewController())
        selected->view()->setUserInteractionEnabled(touchable);
}

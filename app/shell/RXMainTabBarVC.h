// The main screen of a signed-in user in a corp: seven tabs (home, messages, contacts, tasks,
// mail, discover, more), each in its own navigation controller, built once when the view loads
// from the table of MainTabRoots. A tap on a tab whose feature flag is off is refused with an
// alert, and the tab shown first is one the flags allow. Follows the skin, and switches the side
// drawer's pan gesture on only on the first screen of the messages, contacts, tasks and discover
// tabs (the tabs whose roots carry the drawer button). Main thread only.
#pragma once

#include "app/shell/TYDrawerSliderVC.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

#include <memory>
#include <optional>
#include <string>

class JTContactsNavController;
class JTMailNavController;
class JTSessionNavController;

class RXMainTabBarVC : public ui::TabBarController,
                       public ui::TabBarControllerDelegate,
                       public ui::NavigationControllerDelegate,
                       public TYDrawerSliderVCDelegate {
public:
    // The tab bar's own colour (red, green, blue of 255).
    static constexpr int kBarTint = 250;

    RXMainTabBarVC() = default;
    ~RXMainTabBarVC() override;
    [[nodiscard]] std::string className() const override { return "RXMainTabBarVC"; }

    // The tabs, once the view has loaded.
    [[nodiscard]] std::shared_ptr<ui::NavigationController> homeNavController() const
    {
        return homeNavController_;
    }
    [[nodiscard]] std::shared_ptr<JTSessionNavController> sessionNavController() const
    {
        return sessionNavController_;
    }
    [[nodiscard]] std::shared_ptr<JTContactsNavController> contactsNavController() const
    {
        return contactsNavController_;
    }
    [[nodiscard]] std::shared_ptr<ui::NavigationController> taskNavController() const
    {
        return taskNavController_;
    }
    [[nodiscard]] std::shared_ptr<JTMailNavController> mailNavController() const
    {
        return mailNavController_;
    }
    [[nodiscard]] std::shared_ptr<ui::NavigationController> discoverNavController() const
    {
        return discoverNavController_;
    }
    [[nodiscard]] std::shared_ptr<ui::NavigationController> more() const { return more_; }

    // Takes the current skin's tab pictures, tint and bar picture.
    void refreshBarSkin();

    // Overrides of ViewController:
    void viewDidLoad() override;

    // Overrides of TabBarControllerDelegate:
    [[nodiscard]] std::optional<bool> shouldSelectViewController(
        ui::TabBarController& tabBar, ui::ViewController& controller) override;
    void didSelectViewController(
        ui::TabBarController& tabBar, ui::ViewController& controller) override;

    // Overrides of NavigationControllerDelegate:
    void didShowViewController(
        ui::NavigationController& nav, ui::ViewController& shown, bool animated) override;

    // Overrides of TYDrawerSliderVCDelegate:
    void leftSideViewDidShow() override;
    void leftSideViewDidHide() override;

private:
    void setSelectedTouchable(bool touchable);

    std::shared_ptr<ui::NavigationController> homeNavController_;
    std::shared_ptr<JTSessionNavController> sessionNavController_;
    std::shared_ptr<JTContactsNavController> contactsNavController_;
    std::shared_ptr<ui::NavigationController> taskNavController_;
    std::shared_ptr<JTMailNavController> mailNavController_;
    std::shared_ptr<ui::NavigationController> discoverNavController_;
    std::shared_ptr<ui::NavigationController> more_;
};

// The profile group's screens opened by name, each in a navigation controller as in the app.
// Without a signed-in user they show a stand-in one.
#include "app/UI/account/JTChangePhoneSubVC.h"
#include "app/UI/account/JTChangePhoneVC.h"
#include "app/UI/account/JTRegNameVC.h"
#include "app/UI/account/JTRegPassWordVC.h"
#include "app/UI/account/JTRegPhoneVC.h"
#include "app/UI/account/JTUserCenterVC.h"
#include "app/UI/account/JTUserInfoEditVC.h"
#include "app/UI/account/PersonalViewController.h"
#include "app/UI/account/internal/AccountScreenGroups.h"
#include "app/UI/account/signViewController.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/RXBaseViewController.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <memory>

namespace {

// Adds the registration and profile screens to the registry by name and makes sure there is a user
// for them to show. Opening one first fills the user holder if its user ID is empty, then pushes
// the screen over a blank root in a new navigation controller. A signed-in user is never replaced.
// Entries with a second function use it to type sample input into the screen already on top, so it
// has to run after the opening one.
void ensureStandInUser()
{
    auto holder = JTUserInfoManager::shareInstance();
    if (!holder->getUID().empty())
        return;
    auto record = std::make_shared<JTUserInfo>();
    record->userID = "10001";
    record->name = "张伟";
    record->phone = "13800000001";
    record->email = "zhangwei@example.com";
    record->shortNum = 6601;
    holder->setUserInfo(record);
}

// With underRoot a blank screen becomes the root and the wanted one is pushed on it, so the screen
// has something to go back to. Without it the screen itself is the root.
std::shared_ptr<ui::NavigationController> openInNavigation(
    ui::Window& window, const std::shared_ptr<ui::ViewController>& screen, bool underRoot = false)
{
    // Callers have already constructed the screen when this runs, so a constructor cannot count on
    // the user being there. PersonalViewController, for one, reads the holder in viewDidLoad.
    ensureStandInUser();
    auto root = underRoot ? std::make_shared<RXBaseViewController>() : screen;
    auto nav = ui::NavigationController::create(root);
    window.setRootViewController(nav);
    if (underRoot)
        nav->pushViewController(screen, false);
    return nav;
}

// Gives null when the root is not a navigation controller or the top screen is of another type;
// the typing functions then do nothing.
template <class T> std::shared_ptr<T> topOf(ui::Window& window)
{
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
}

}  // namespace

void registerProfileScreens(ScreenRegistry& registry)
{
    registry.add({ "reg-name", "registration: the name step",
        [](ui::Window& window) { openInNavigation(window, std::make_shared<JTRegNameVC>(), true); },
        [](ui::Window& window) {
            if (auto screen = topOf<JTRegNameVC>(window)) {
                // typeText goes to the window and names no field, so the field must have the focus
                // before the text is sent.
                screen->nameTextField()->becomeFirstResponder();
                window.typeText("张伟");
            }
        } });
    registry.add({ "reg-phone", "registration: the phone step",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTRegPhoneVC>(), true);
        },
        [](ui::Window& window) {
            if (auto screen = topOf<JTRegPhoneVC>(window)) {
                screen->phoneTextField()->becomeFirstResponder();
                window.typeText("13900000009");
            }
        } });
    registry.add({ "reg-password", "registration: the password step with \"跳过\"",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTRegPassWordVC>(), true);
        },
        [](ui::Window& window) {
            if (auto screen = topOf<JTRegPassWordVC>(window)) {
                screen->pswTextField()->becomeFirstResponder();
                window.typeText("secret1");
            }
        } });
    registry.add({ "user-center", "the own account page",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTUserCenterVC>(), true);
        },
        nullptr });
    // The typing function here sets no focus, so the number goes to whichever field the screen has
    // focused itself.
    registry.add({ "change-phone", "change of phone number: the new number",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTChangePhoneVC>(), true);
        },
        [](ui::Window& window) { window.typeText("13900000009"); } });
    // The new number is passed in directly, so the code screen opens without the change-phone step
    // before it.
    registry.add({ "change-phone-code", "change of phone number: the code, counting down",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTChangePhoneSubVC>("13900000009"), true);
        },
        nullptr });
    registry.add({ "personal", "the personal profile page",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<PersonalViewController>(), true);
        },
        nullptr });
    registry.add({ "signature", "the signature screen",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<signViewController>(), true);
        },
        nullptr });
    registry.add({ "password-confirm", "the login-password confirmation dialog",
        [](ui::Window& window) {
            auto nav = openInNavigation(window, std::make_shared<JTUserCenterVC>(), true);
            // The dialog needs a page to appear over, so the account page is opened and laid out
            // before show is called with it.
            window.layoutIfNeeded();
            std::make_shared<JTUserInfoEditVC>()->show(nav->topViewController());
        },
        nullptr });
}

// The login group's screens opened by name, each in a navigation controller as in the app.
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginVC.h"
#include "app/UI/account/JTPlatformUrlVC.h"
#include "app/UI/account/JTSmsLoginVC.h"
#include "app/UI/account/JTVerifCodeVC.h"
#include "app/UI/account/internal/AccountScreenGroups.h"
#include "app/common/JTTextField.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <memory>

namespace {

// Adds the login screens to the registry by name, each with a function that makes the screen the
// window's content inside a navigation controller. Some entries have a second function that types
// sample input. It receives nothing but the window, so it relies on the first having run: it
// either finds the screen again through the navigation controller or types into whichever field
// has the focus.
constexpr const char* kStandInPhone = "13800000001";

void openInNavigation(ui::Window& window, const std::shared_ptr<ui::ViewController>& screen)
{
    window.setRootViewController(ui::NavigationController::create(screen));
}

// The login screen's own views, for the pictures: field texts typed as a user would.
void typeLogin(ui::Window& window, const char* password)
{
    // Either cast gives null when the root is not a navigation controller or its top is another
    // screen, and then nothing is typed.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(window.rootViewController());
    auto login = nav ? std::dynamic_pointer_cast<JTLoginVC>(nav->topViewController()) : nullptr;
    if (!login)
        return;
    login->phoneTextField()->setText(kStandInPhone);
    // typeText names no field, so the password field has to take the focus first; the phone number
    // is set directly and needs none.
    login->pswTextField()->becomeFirstResponder();
    window.typeText(password);
}

}  // namespace

void registerLoginScreens(ScreenRegistry& registry)
{
    registry.add({ "server-sets", "the hidden picker between the test and production servers",
        [](ui::Window& window) {
            // The picker is always reached from another screen, so it has a back button.
            auto navigation
                = ui::NavigationController::create(std::make_shared<ui::ViewController>());
            window.setRootViewController(navigation);
            navigation->pushViewController(std::make_shared<JTPlatformUrlVC>(), false);
        },
        nullptr });
    registry.add({ "login", "password login with the SMS-code link (bubble until dismissed once)",
        [](ui::Window& window) { openInNavigation(window, std::make_shared<JTLoginVC>()); },
        [](ui::Window& window) { typeLogin(window, "secret"); } });
    registry.add({ "login-bubble", "the login screen under its first-use bubble",
        [](ui::Window& window) {
            openInNavigation(window, std::make_shared<JTLoginVC>());
            window.layoutIfNeeded();
            // Layout runs before this search, so a bubble the login screen has put up by then is
            // found and no second one is laid over it. When there is none, one covering the whole
            // screen is added.
            if (!ui::drive::find(window, "JTGuideBubbleView"))
                window.addSubview(std::make_shared<JTGuideBubbleView>(
                    ui::Rect { { 0, 0 }, ui::Screen::size() }, JTGuideBubbleView::kLoginGuide));
        },
        nullptr });
    // The screen is built directly and not through openForLogin, so no code is requested on this
    // path.
    registry.add({ "verif-code", "the SMS code screen counting down to a resend",
        [](ui::Window& window) {
            openInNavigation(
                window, std::make_shared<JTVerifCodeVC>(kStandInPhone, JTVerifCodeVC::kTypeLogin));
        },
        [](ui::Window& window) { window.typeText("4821"); } });
    registry.add({ "sms-login", "login by SMS code: the phone step",
        [](ui::Window& window) { openInNavigation(window, std::make_shared<JTSmsLoginVC>()); },
        nullptr });
}

#include "app/api/ui/ApiScreens.h"

#include "app/api/ui/JTPlatformUrlVC.h"
#include "app/common/ScreenRegistry.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

void registerApiScreens(ScreenRegistry& registry)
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
}

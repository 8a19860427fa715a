// The older about page and questions list opened by name, each pushed over a plain root titled
// "更多" in a navigation controller, as the pages around the tab bar are.
#include "app/shell/ShellOlderPageScreens.h"

#include "app/common/ScreenRegistry.h"
#include "app/shell/AboutViewController.h"
#include "app/shell/FAQTableViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>

namespace {

std::function<void(ui::Window&)> pushedOverMore(
    std::function<std::shared_ptr<ui::ViewController>()> make)
{
    return [make = std::move(make)](ui::Window& window) {
        auto root = std::make_shared<ui::ViewController>();
        root->setTitle("更多");
        auto nav = ui::NavigationController::create(root);
        window.setRootViewController(nav);
        nav->pushViewController(make(), false);
    };
}

}  // namespace

void registerShellOlderPageScreens(ScreenRegistry& registry)
{
    registry.add({ "about-older", "the older about page: version, update row and download code",
        pushedOverMore([] { return std::make_shared<AboutViewController>(); }), nullptr });
    registry.add({ "faq", "the older list of frequently asked questions",
        pushedOverMore([] { return std::make_shared<FAQTableViewController>(); }), nullptr });
}

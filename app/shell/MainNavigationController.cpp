/*
 * Builds the shell's three navigation controllers through one template, so each gets its root and
 * the shared bar style the same way. MainNavigationController then sets its own colours, picture
 * and opacity on the bar when its view loads.
 */
#include "app/shell/MainNavigationController.h"

#include "app/shell/NavigationBarStyle.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace {

// NavigationController::create() wires the root's parent link; the subclasses do the same.
template <class Nav> std::shared_ptr<Nav> makeNav(std::shared_ptr<ui::ViewController> root)
{
    auto nav = std::make_shared<Nav>();
    // A null root leaves the controller without screens, but its bar is still styled.
    if (root)
        nav->setViewControllers({ std::move(root) });
    applyNavigationBarStyle(*nav->navigationBar());
    return nav;
}

}  // namespace

std::shared_ptr<JTSessionNavController> JTSessionNavController::create(
    std::shared_ptr<ui::ViewController> root)
{
    return makeNav<JTSessionNavController>(std::move(root));
}

std::shared_ptr<JTContactsNavController> JTContactsNavController::create(
    std::shared_ptr<ui::ViewController> root)
{
    return makeNav<JTContactsNavController>(std::move(root));
}

std::shared_ptr<MainNavigationController> MainNavigationController::create(
    std::shared_ptr<ui::ViewController> root)
{
    return makeNav<MainNavigationController>(std::move(root));
}

void MainNavigationController::viewDidLoad()
{
    // The base class loads first, so the bar settings below are made after its own set-up.
    NavigationController::viewDidLoad();
    auto bar = navigationBar();
    bar->tintColor = ui::Color::white();
    bar->backgroundImage = skinImage(navigationBarBackgroundName(ui::Screen::size().height));
    bar->translucent = false;
    bar->showsShadow = false;
}

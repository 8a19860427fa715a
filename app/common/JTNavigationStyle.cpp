/*
 * Keeps one styler for the whole process and runs it on a navigation controller's bar, with the
 * skin colour as the fallback. Installing only stores the styler, so a bar styled earlier keeps
 * its look until it goes through apply() again.
 */
#include "app/common/JTNavigationStyle.h"

#include "app/Categories/ui/ColorEX.h"
#include "app/common/JTSkinAccent.h"

#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <utility>

namespace {

JTNavigationStyle::Styler& installedStyler()
{
    // Made on first use, so install() works however early it is called.
    static JTNavigationStyle::Styler styler;
    return styler;
}

}  // namespace

void JTNavigationStyle::install(Styler styler)
{
    installedStyler() = std::move(styler);
}

void JTNavigationStyle::apply(ui::NavigationController& nav)
{
    if (const Styler& styler = installedStyler()) {
        styler(*nav.navigationBar());
        nav.updateNavigationBar();
        return;
    }
    colorex::setNavigationBarBackGroundColor(nav, JTSkinAccent::color(), false);
}

void JTNavigationStyle::applyToOwnBar(const ui::ViewController& screen)
{
    auto nav = screen.navigationController();
    // Compared by address: a pushed screen sits at index 1 or later, so it never matches.
    if (nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() == &screen)
        apply(*nav);
}

std::shared_ptr<ui::NavigationController> JTNavigationStyle::navigationController(
    std::shared_ptr<ui::ViewController> root)
{
    auto nav = ui::NavigationController::create(std::move(root));
    apply(*nav);
    return nav;
}

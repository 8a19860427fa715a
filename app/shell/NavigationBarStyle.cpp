#include "app/shell/NavigationBarStyle.h"

#include "app/account/JTProfile.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <vector>

namespace {

std::shared_ptr<ui::Image>& keptBackground()
{
    // Never destroyed: what it holds is let go by the run's end on the main thread, never
    // by the exit handlers, where a screen's destructor might still ask for it.
    static auto* image = new std::shared_ptr<ui::Image>();
    return *image;
}

// Every bar given the kept style that is still alive: a skin change reaches the bars made
// before it (the tabs' bars live as long as the tab bar), not only the ones made after.
std::vector<std::weak_ptr<ui::View>>& styledBars()
{
    static std::vector<std::weak_ptr<ui::View>> bars;
    return bars;
}

void rememberStyledBar(ui::NavigationBar& bar)
{
    auto& bars = styledBars();
    std::erase_if(bars, [](const std::weak_ptr<ui::View>& b) { return b.expired(); });
    for (const auto& b : bars) {
        if (b.lock().get() == &bar)
            return;
    }
    bars.push_back(bar.weak_from_this());
}

bool sameBackground(const std::shared_ptr<ui::Image>& a, const std::shared_ptr<ui::Image>& b)
{
    if (a == b)
        return true;
    return a && b && !a->name().empty() && a->name() == b->name();
}

}  // namespace

std::string navigationBarBackgroundName(double height)
{
    if (height == 736)
        return "nav_bg_1242_192";
    if (height == 667)
        return "nav_bg_750_128";
    return "nav_bg_640_128";
}

std::shared_ptr<ui::Image> skinImage(const std::string& name)
{
    std::string chosen = JTProfile::shareInstance()->getSkinIconWithType(name,
        [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; });
    return ui::Image::named(chosen);
}

std::shared_ptr<ui::Image> imageWithColor(ui::Color color)
{
    ui::ImageContext context({ 1, 1 }, ui::Screen::scale());
    context.context().fillRect({ 0, 0, 1, 1 }, color);
    return context.makeImage();
}

void setNavigationBarStyle()
{
    const auto old = keptBackground();
    keptBackground() = skinImage(navigationBarBackgroundName(ui::Screen::size().height));
    // A bar that a screen gave a picture of its own keeps it.
    auto& bars = styledBars();
    std::erase_if(bars, [](const std::weak_ptr<ui::View>& b) { return b.expired(); });
    for (const auto& weak : bars) {
        auto bar = std::static_pointer_cast<ui::NavigationBar>(weak.lock());
        if (!bar || !sameBackground(bar->backgroundImage, old)
            || sameBackground(bar->backgroundImage, keptBackground()))
            continue;
        bar->backgroundImage = keptBackground();
        bar->setNeedsDisplay();
    }
}

void applyNavigationBarStyle(ui::NavigationBar& bar)
{
    if (!keptBackground())
        setNavigationBarStyle();
    bar.tintColor = ui::Color::white();
    bar.titleColor = ui::Color::white();
    bar.titleFont = ui::Font::named("SourceHanSansCN-Normal", 18);
    bar.backgroundImage = keptBackground();
    bar.showsShadow = false;
    rememberStyledBar(bar);
}

std::shared_ptr<ui::NavigationController> makeStyledNavigationController(
    std::shared_ptr<ui::ViewController> root)
{
    auto nav = ui::NavigationController::create(std::move(root));
    applyNavigationBarStyle(*nav->navigationBar());
    return nav;
}

#include "app/shell/NavigationBarStyle.h"

#include "app/account/JTProfile.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

std::shared_ptr<ui::Image>& keptBackground()
{
    static std::shared_ptr<ui::Image> image;
    return image;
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
    keptBackground() = skinImage(navigationBarBackgroundName(ui::Screen::size().height));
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
}

std::shared_ptr<ui::NavigationController> makeStyledNavigationController(
    std::shared_ptr<ui::ViewController> root)
{
    auto nav = ui::NavigationController::create(std::move(root));
    applyNavigationBarStyle(*nav->navigationBar());
    return nav;
}

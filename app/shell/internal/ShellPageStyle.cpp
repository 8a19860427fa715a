/*
 * Looks up skin colours and images through the shared JTProfile and works out sizes for the
 * shell's pages.
 */
#include "app/shell/internal/ShellPageStyle.h"

#include "app/account/JTProfile.h"

#include "platform/ui/Screen.h"

#include <algorithm>

namespace shellpages {

ui::Color skinColor(std::string_view key)
{
    JTSkinColor c = JTProfile::shareInstance()->getSkinColorWithType(key);
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

std::shared_ptr<ui::Image> skinImage(const std::string& name)
{
    // The callback lets the profile ask whether the app has an image of a given name before
    // settling on it.
    std::string chosen = JTProfile::shareInstance()->getSkinIconWithType(name,
        [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; });
    return ui::Image::named(chosen);
}

std::string navigationBarImageName()
{
    double h = ui::Screen::size().height;
    // Exact matches: an 812-point screen gets the last name.
    if (h == 736)
        return "nav_bg_1242_192";
    if (h == 667)
        return "nav_bg_750_128";
    return "nav_bg_640_128";
}

ui::Rect wholeLines(const ui::Rect& design, const ui::Font& font, int lines)
{
    // Example: y 10, height 10 and a 14-point line give height 14 at y 8; the middle stays at 15.
    double height = std::max(design.size.height, font.lineHeight() * lines);
    return { design.origin.x, design.midY() - height / 2, design.size.width, height };
}

}  // namespace shellpages

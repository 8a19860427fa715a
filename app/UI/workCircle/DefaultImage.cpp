// Both pictures are drawn in pixels into a bitmap of their own and handed out at scale 2, so
// they keep their point size on every screen; the cells scale their image views instead.
#include "app/UI/workCircle/DefaultImage.h"

#include "app/account/JTProfile.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

namespace {

void drawName(
    ui::GraphicsContext& g, const std::string& text, const ui::Rect& box, const ui::Color& color)
{
    if (text.empty())
        return;
    ui::TextLayoutOptions options;
    options.maxSize = box.size;
    g.save();
    g.clipToRect(box);
    g.drawText(text, box, ui::Font::boldSystem(30), color, ui::TextAlignment::Left, options);
    g.restore();
}

}  // namespace

std::string DefaultImage::formatContactName(const std::optional<std::string>& name)
{
    if (!name)
        return {};
    const std::size_t units = foundation::utf16Length(*name);
    if (units < 3)
        return *name;
    return foundation::substringFromIndex(*name, units - 2);
}

std::shared_ptr<ui::Image> DefaultImage::makeDefaultAvatar(const std::optional<std::string>& name)
{
    const JTSkinColor skin = JTProfile::shareInstance()->getSkinColorWithType("bgcor6");
    ui::ImageContext canvas({ 80, 80 }, 1.0);
    ui::GraphicsContext& g = canvas.context();
    g.fillEllipse({ 0, 0, 80, 80 }, ui::Color { skin.red, skin.green, skin.blue, skin.alpha });
    drawName(g, formatContactName(name), { 10, 20, 60, 40 }, ui::Color::white());
    return canvas.makeImage()->withScale(2.0);
}

std::shared_ptr<ui::Image> DefaultImage::makeDefaultPicture(const std::optional<std::string>& name)
{
    ui::ImageContext canvas({ 200, 200 }, 1.0);
    ui::GraphicsContext& g = canvas.context();
    // The fill covers the inner half of the stroke, which leaves a thin dark edge.
    g.strokeRoundedRect({ 5, 5, 190, 190 }, 0, 1, ui::Color::black());
    g.fillRect({ 5, 5, 190, 190 }, ui::Color::rgb(247, 247, 247));
    drawName(g, formatContactName(name), { 17, 27, 60, 40 }, ui::Color { 0.5, 0.5, 0.5, 1 });
    return canvas.makeImage()->withScale(2.0);
}

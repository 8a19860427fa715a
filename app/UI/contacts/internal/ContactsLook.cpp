/*
 * Gives the contacts screens their labels, skin pictures and colours, row avatars, permission
 * checks and current ids. Skin, flags and corp id are read from the shared profile at each call,
 * so nothing here goes stale when the profile changes. Only the drawn avatars are kept between
 * calls.
 */
#include "app/UI/contacts/internal/ContactsLook.h"

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/account/PXFunctionsPermission.h"

#include "app/Categories/ui/NSUtilAvatar.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/GraphicsContext.h"

#include <unordered_map>

namespace contactsinternal {

std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, double fontSize, const ui::Color& color, const std::string& text)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(ui::Font::system(fontSize));
    label->setTextColor(color);
    label->setText(text);
    return label;
}

std::shared_ptr<ui::Image> skinIcon(const std::string& name)
{
    auto profile = JTProfile::shareInstance();
    // The profile picks the name, using the callback to ask whether a picture of that name exists;
    // without a profile the plain name is used.
    std::string chosen = profile
        ? profile->getSkinIconWithType(name,
            [](std::string_view n) { return ui::Image::namedIfExists(std::string(n)) != nullptr; })
        : name;
    return ui::Image::named(chosen);
}

std::shared_ptr<ui::Image> rowAvatarPlaceholder(const std::string& name, double side)
{
    // More than a few screens of rows; past it the cache starts again rather than grow.
    constexpr std::size_t kKept = 512;
    static std::unordered_map<std::string, std::shared_ptr<ui::Image>> cache;
    static double cachedSide = 0;
    // The key is the name alone, so pictures of another side must be dropped first. The size is
    // tested before the lookup: once 512 names are held, the next call empties the cache, even for
    // a name it holds.
    if (side != cachedSide || cache.size() >= kKept) {
        cache.clear();
        cachedSide = side;
    }
    // A new name gets a null entry here, which is filled through the reference below.
    auto& image = cache[name];
    if (!image) {
        auto drawn = NSUtil::makeDefaultAvatarImage(name, false);
        // At scale 2 a side of 40 points gives 80 by 80 pixels. Grey goes down first; if no avatar
        // could be drawn, the plain grey square is what gets cached.
        ui::ImageContext canvas({ side, side }, 2.0);
        canvas.context().fillRect({ 0, 0, side, side }, avatarBackground());
        if (drawn)
            canvas.context().drawImage(*drawn, { 0, 0, side, side });
        image = canvas.makeImage();
    }
    return image;
}

ui::Color skinColor(const std::string& key)
{
    auto profile = JTProfile::shareInstance();
    // Without a profile there is no skin to ask, so a fixed blue stands in for every key.
    if (!profile)
        return ui::Color::rgb(58, 150, 236);
    auto c = profile->getSkinColorWithType(key);
    return ui::Color { c.red, c.green, c.blue, c.alpha };
}

void showNotPermittedAlert()
{
    auto alert = std::make_shared<ui::AlertView>("", kFunctionNotPermittedText,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}

bool isPermitted(Feature feature)
{
    auto profile = JTProfile::shareInstance();
    // A missing profile and missing flags both end as nullopt and refuse every feature.
    auto flags = profile ? profile->getFunctionsPermission() : std::nullopt;
    if (!flags)
        return false;
    switch (feature) {
    case Feature::PersonalContact:
        return flags->personal_contact;
    case Feature::CorpContact:
        return flags->corp_contact;
    case Feature::Card:
        return flags->card;
    case Feature::Message:
        return flags->message;
    }
    // Reached only by a value outside the enum, which is refused too.
    return false;
}

std::string currentCorpID()
{
    auto profile = JTProfile::shareInstance();
    return profile ? profile->getCorpID().value_or("") : "";
}

std::string currentUserID()
{
    auto info = JTUserInfoManager::shareInstance();
    return info ? info->getUID() : "";
}

}  // namespace contactsinternal

// Small shared pieces of the contacts screens: colours, labelled views, skin pictures and
// colours, the alert of the feature flags and the names of the app-wide notifications.
#pragma once

#include "app/contacts/JTContactNotifications.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

inline constexpr const char* kNotiRefreshContactForSearch = "NOTI_REFRESH_CONTACT_FOR_SEARCH";
inline constexpr const char* kNotiRefreshCorpContactWithDepartment
    = "noti_refresh_corpcontact_with_department";

namespace contactsinternal {

[[nodiscard]] inline ui::Color rgb(int r, int g, int b)
{
    return ui::Color::rgb(r, g, b);
}
[[nodiscard]] std::shared_ptr<ui::Label> makeLabel(
    const ui::Rect& frame, double fontSize, const ui::Color& color, const std::string& text = {});
// The picture of `name` in the current skin (the plain one when the skin has none).
[[nodiscard]] std::shared_ptr<ui::Image> skinIcon(const std::string& name);
[[nodiscard]] ui::Color skinColor(const std::string& key);
// The grey a row's round avatar shows until its picture comes.
[[nodiscard]] inline ui::Color avatarBackground()
{
    return rgb(230, 230, 230);
}
// The drawn placeholder of `name` at `side` points and scale 2, kept for the names drawn last,
// so a row shows a picture of its own size: copied, not scaled, every frame. It is opaque, the
// avatar grey behind the disc, so a view showing it needs no background of its own.
[[nodiscard]] std::shared_ptr<ui::Image> rowAvatarPlaceholder(const std::string& name, double side);
// The alert of a feature the user's flags do not grant.
void showNotPermittedAlert();
// True when the stored flags grant it; no stored flags grant nothing.
enum class Feature { PersonalContact, CorpContact, Card, Message };
[[nodiscard]] bool isPermitted(Feature feature);
// The current corp id, "" when none.
[[nodiscard]] std::string currentCorpID();
[[nodiscard]] std::string currentUserID();

}  // namespace contactsinternal

/*
 * Gathers stateless helpers for the form screens: building labels, showing alerts, cutting text
 * and saving changed credentials. Server errors and plain titles end in the same one-button alert.
 * The two saving helpers write to different stores and return nothing, so a caller cannot learn
 * that a save failed.
 */
#include "app/UI/account/internal/ProfileForms.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/api/JTCredentialStore.h"
#include "app/api/JTError.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Font.h"

namespace profileforms {

std::shared_ptr<ui::Label> addLabel(ui::View& parent, const ui::Rect& frame,
    const std::string& text, float designSize, const ui::Color& color, ui::TextAlignment alignment)
{
    auto label = std::make_shared<ui::Label>(frame);
    label->setText(text);
    // Only the font size is scaled here; passing a `designSize` that is already scaled would scale
    // it twice.
    label->setFont(ui::Font::named(kFormFont, layout::scaled(designSize)));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    parent.addSubview(label);
    return label;
}

void showErrorAlert(const JTError& error)
{
    showTitleAlert(error.displayText());
}

void showTitleAlert(const std::string& title, const std::string& message)
{
    // The empty delegate means nobody is told when the alert closes, so no step may depend on it.
    auto alert = std::make_shared<ui::AlertView>(title, message,
        std::weak_ptr<ui::AlertViewDelegate> {}, "确定", std::vector<std::string> {});
    alert->show();
}

std::string prefixUtf16(const std::string& text, std::size_t units)
{
    if (foundation::utf16Length(text) <= units)
        return text;
    // The unit index is turned into a byte offset first: for "你好吗" and 2 units the offset is 6,
    // which leaves "你好".
    return text.substr(0, foundation::utf8OffsetOfUtf16Index(text, units));
}

void rememberChangedPassword(const std::string& password)
{
    JTCredentialStore::userNeedsKeyring();
    JTCredentialStore::setSavedLoginPassword(password);
}

void rememberChangedPhone(const std::string& phone)
{
    auto defaults = foundation::UserDefaults::standard();
    defaults->setObject(foundation::Value(phone), kJTSaveLoginPhoneKey);
    if (!defaults->synchronize())
        foundation::logWarning("account", "the changed login phone was not saved");
}

}  // namespace profileforms

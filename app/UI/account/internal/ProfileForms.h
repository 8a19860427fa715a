// Small pieces the registration and own-profile screens share: the design-scaled form labels,
// the server-error alert, the UTF-16 cut of typed text and the saved sign-in credentials that
// the kick-off re-login reads. Main thread only.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <memory>
#include <string>

class JTError;

namespace profileforms {

inline constexpr const char* kFormFont = "SourceHanSansCN-Normal";

// A label at `frame` (already scaled) in the form font of `designSize` points scaled by the
// 667-point rule, added to `parent`.
std::shared_ptr<ui::Label> addLabel(ui::View& parent, const ui::Rect& frame,
    const std::string& text, float designSize, const ui::Color& color,
    ui::TextAlignment alignment = ui::TextAlignment::Left);

// The alert every failed server call shows: the error's text as title, no message, "确定".
void showErrorAlert(const JTError& error);
// The same look for a plain title.
void showTitleAlert(const std::string& title, const std::string& message = "");

// `text` cut to its first `units` UTF-16 units, never inside a character.
[[nodiscard]] std::string prefixUtf16(const std::string& text, std::size_t units);

// After the server accepted a new password or phone, the credentials kept for the re-login
// after a kick-off follow it: the password in the keychain, the phone in the user defaults.
void rememberChangedPassword(const std::string& password);
void rememberChangedPhone(const std::string& phone);

}  // namespace profileforms

// The desktop's clipboard and primary selection through SDL's video subsystem, where the app's
// window opened it on a real display. SDL's clipboard calls belong to the thread that runs the
// video subsystem, the main thread; elsewhere, and without a display, the clipboard is not
// available.
#pragma once

#include <optional>
#include <string>

namespace device::internal {

[[nodiscard]] bool desktopClipboardAvailable();
// The clipboard's text; nullopt when it holds none (or another kind of content).
[[nodiscard]] std::optional<std::string> readDesktopText();
// Takes the clipboard with `text`; an empty text leaves it holding no text.
void writeDesktopText(const std::string& text);
// The primary selection's text (X11: what was last selected anywhere); nullopt when none.
[[nodiscard]] std::optional<std::string> readDesktopPrimary();
// Takes the primary selection with `text`.
void writeDesktopPrimary(const std::string& text);

}  // namespace device::internal

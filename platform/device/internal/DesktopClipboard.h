// The desktop's clipboard through SDL's video subsystem, where the app's window opened it on a
// real display. SDL's clipboard calls belong to the thread that runs the video subsystem, the
// main thread; elsewhere, and without a display, the clipboard is not available.
#pragma once

#include <optional>
#include <string>

namespace device::internal {

[[nodiscard]] bool desktopClipboardAvailable();
// The clipboard's text; nullopt when it holds none (or another kind of content).
[[nodiscard]] std::optional<std::string> readDesktopText();
// Takes the clipboard with `text`; an empty text leaves it holding no text.
void writeDesktopText(const std::string& text);

}  // namespace device::internal

// Hands a URL to the desktop's handler for its scheme (the user's browser, mail program),
// through GLib's desktop-entry lookup: the handler is started directly with the URL as one
// argument, never through a shell.
#pragma once

#include <string>

namespace device::internal {

// True when a handler was started; false with `error` set when the desktop has none for the
// scheme or it failed to start.
[[nodiscard]] bool launchDesktopHandler(const std::string& url, std::string* error);

}  // namespace device::internal

// Hands a URL to the desktop's handler for its scheme (the user's browser, mail program), or a
// file to the default application for its type, through GLib's desktop-entry lookup: the
// handler is started directly with the URL or file as one argument, never through a shell.
#pragma once

#include <filesystem>
#include <string>

namespace device::internal {

// True when a handler was started; false with `error` set when the desktop has none for the
// scheme or it failed to start.
[[nodiscard]] bool launchDesktopHandler(const std::string& url, std::string* error);

// True when the file's type (by its name and first bytes) is one that can run as a program:
// executables, scripts, desktop entries, and plain text, which a desktop may run as a script.
[[nodiscard]] bool mayRunAsProgram(const std::filesystem::path& file);
// True when the default application for the file's type was started with it; false with
// `error` set when the desktop has none or it failed to start.
[[nodiscard]] bool launchDefaultApplication(const std::filesystem::path& file, std::string* error);

}  // namespace device::internal

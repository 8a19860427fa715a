// Hands a URL to the desktop's handler for its scheme (the user's browser, mail program), or a
// file to the default application for a content type, through GLib's desktop-entry lookup: the
// handler is started directly with the URL or file as one argument, never through a shell.
#pragma once

#include <filesystem>
#include <string>

namespace device::internal {

// True when a handler was started; false with `error` set when the desktop has none for the
// scheme or it failed to start.
[[nodiscard]] bool launchDesktopHandler(const std::string& url, std::string* error);

// GIO's two guesses of a file's content type, each made alone: from its name, and from its
// first kSniffBytes bytes. A guess GIO is not sure of, or a file that cannot be read, gives
// an empty text.
struct ContentTypeGuess {
    std::string byName;
    std::string byData;
};
inline constexpr std::size_t kSniffBytes = 64 * 1024;
[[nodiscard]] ContentTypeGuess guessContentType(const std::filesystem::path& file);
// True when `type` is `expected` or one of its aliases in the desktop's type table.
[[nodiscard]] bool isContentType(const std::string& type, const char* expected);

// True when the default application for `type` was started with the file; false with `error`
// set when the desktop has none or it failed to start.
[[nodiscard]] bool launchDefaultApplication(
    const std::filesystem::path& file, const std::string& type, std::string* error);

}  // namespace device::internal

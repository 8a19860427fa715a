// A local text file shown in the web view as the text it is. Given as a file address the
// engine guesses the type from the name and reads the text in its default charset (Latin-1),
// so a Chinese file becomes mojibake; here the bytes go to the view with their MIME type and
// charset. Files can be large: they are read on a global queue.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class WebView;
}  // namespace ui

namespace localtext {

// Whether a type shown this way: text of any kind, which the engine shows itself.
[[nodiscard]] bool isTextType(std::string_view mimeType);

// The charset to show `bytes` in: `declared` when the sender declared one; else UTF-16 by its
// byte-order mark, or UTF-8 when the bytes are valid UTF-8; else `fallback` (may be empty: the
// engine's default).
[[nodiscard]] std::string charsetFor(
    std::string_view bytes, std::string_view declared, std::string_view fallback);

// Reads `path` on a global queue; `done` gets the bytes, or nullopt when the file cannot be
// read, on the main queue.
void readFile(std::string path, std::function<void(std::optional<std::string>)> done);

// Loads `bytes` into `view` as `mimeType` in `charset`, with no base address (the document can
// reach nothing beside it). HTML gets the no-script policy in front, in any charset that keeps
// ASCII as it is.
void show(
    ui::WebView& view, std::string bytes, const std::string& mimeType, const std::string& charset);

}  // namespace localtext

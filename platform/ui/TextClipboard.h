// Where text inputs copy to and paste from. The app points it at its general pasteboard (which
// follows the desktop's clipboard); until then, and in tests, it is a text kept in memory.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {

class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    // The text on the clipboard; nullopt when it holds none.
    [[nodiscard]] virtual std::optional<std::string> text() const = 0;
    virtual void setText(const std::string& text) = 0;

    // The installed clipboard, or the in-memory one.
    [[nodiscard]] static TextClipboard& shared();
    // Installs `clipboard`; null goes back to a fresh in-memory one.
    static void setShared(std::shared_ptr<TextClipboard> clipboard);
};

}  // namespace ui

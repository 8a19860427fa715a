// Where text inputs copy to and paste from, and the primary selection: the text last selected
// with the mouse or Shift and the arrows, which a middle click pastes. The app points it at its
// general pasteboard (which follows the desktop's clipboard and primary selection); until then,
// and in tests, both are texts kept in memory. Main thread only.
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
    // The primary selection's text; nullopt when it holds none.
    [[nodiscard]] virtual std::optional<std::string> primaryText() const = 0;
    virtual void setPrimaryText(const std::string& text) = 0;

    // The installed clipboard, or the in-memory one.
    [[nodiscard]] static TextClipboard& shared();
    // Installs `clipboard`; null goes back to a fresh in-memory one.
    static void setShared(std::shared_ptr<TextClipboard> clipboard);
};

}  // namespace ui

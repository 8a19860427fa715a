// The general pasteboard: one item, a text or a picture, and a count that grows with every
// change so a reader can tell that the content is new. While the app's window is open on a
// display, text goes to and comes from the desktop's clipboard (on the main thread), so other
// programs paste what the app copied and the other way round; a picture stays in the app, and
// the desktop's clipboard is emptied of text meanwhile. Without a display, and off the main
// thread, the content is the app's own, kept in memory. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ui {
class Image;
}  // namespace ui

namespace device {

class Pasteboard {
public:
    // The app-wide pasteboard.
    [[nodiscard]] static std::shared_ptr<Pasteboard> general();
    static void resetGeneral();

    Pasteboard() = default;
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // The text on the pasteboard; nullopt when it holds a picture or nothing.
    [[nodiscard]] std::optional<std::string> string() const;
    // Replaces the content with `text`.
    void setString(std::string text);
    // The picture on the pasteboard; null when it holds a text or nothing.
    [[nodiscard]] std::shared_ptr<ui::Image> image() const;
    // Replaces the content with `image` (null empties the pasteboard).
    void setImage(std::shared_ptr<ui::Image> image);

    // The primary selection: the text last selected, in the app or in another program, which
    // a middle click pastes. While the window is open on a display it is the desktop's; else
    // the app's own, kept in memory. It is not the pasteboard's item: changeCount() stays.
    [[nodiscard]] std::optional<std::string> primarySelection() const;
    void setPrimarySelection(std::string text);

    [[nodiscard]] bool hasStrings() const { return string().has_value(); }
    [[nodiscard]] bool hasImages() const { return image() != nullptr; }
    [[nodiscard]] std::int64_t changeCount() const;

    // Points the text inputs' copy, cut and paste and their primary selection
    // (ui::TextClipboard) at the general pasteboard, and so at the desktop's while the window
    // is open.
    static void serveTextInputs();

private:
    // Takes in a text another program put on the desktop's clipboard. Under mutex_.
    void followDesktop() const;

    mutable std::mutex mutex_;
    mutable std::optional<std::string> string_;
    mutable std::shared_ptr<ui::Image> image_;
    mutable std::int64_t changeCount_ = 0;
    std::optional<std::string> primary_;  // without a desktop
    // The desktop clipboard's text as last written or read here.
    mutable std::optional<std::string> desktopSeen_;
};

}  // namespace device

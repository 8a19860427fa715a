/*
 * Keeps one item, a text or a picture, in step with the desktop's clipboard when that is
 * available. Readers first take in what another program put there, by comparing the desktop's text
 * with the text last seen; writers push to the desktop and note what they wrote, so their own text
 * does not come back as a foreign change. Both happen under one lock per pasteboard. The primary
 * selection goes its own way and leaves the item and its count alone. An adapter at the end serves
 * all this to the text inputs.
 */
#include "platform/device/Pasteboard.h"

#include "platform/device/internal/DesktopClipboard.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextClipboard.h"

#include <utility>

namespace device {
namespace {

std::mutex pasteboardMutex;
std::shared_ptr<Pasteboard> generalPasteboard;

}  // namespace

std::shared_ptr<Pasteboard> Pasteboard::general()
{
    std::lock_guard lock(pasteboardMutex);
    if (!generalPasteboard)
        generalPasteboard = std::make_shared<Pasteboard>();
    return generalPasteboard;
}

void Pasteboard::resetGeneral()
{
    std::lock_guard lock(pasteboardMutex);
    generalPasteboard.reset();
}

void Pasteboard::followDesktop() const
{
    if (!internal::desktopClipboardAvailable())
        return;
    std::optional<std::string> text = internal::readDesktopText();
    // Equal means nothing new, so the app's item and the count stay. After setImage the last seen
    // text is nullopt, so the picture survives as long as the desktop reports no text.
    if (text == desktopSeen_)
        return;
    desktopSeen_ = text;
    // Another program copied a text, or took the clipboard with something the app cannot
    // paste; the app's own picture is gone either way.
    string_ = std::move(text);
    image_.reset();
    ++changeCount_;
}

std::optional<std::string> Pasteboard::string() const
{
    std::lock_guard lock(mutex_);
    followDesktop();
    return string_;
}

void Pasteboard::setString(std::string text)
{
    std::lock_guard lock(mutex_);
    if (internal::desktopClipboardAvailable()) {
        internal::writeDesktopText(text);
        // Copied before the move below. An empty text is noted as no text, so a later read that
        // finds none is no change and string_ keeps its empty string.
        desktopSeen_ = text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    string_ = std::move(text);
    image_.reset();
    ++changeCount_;
}

std::shared_ptr<ui::Image> Pasteboard::image() const
{
    std::lock_guard lock(mutex_);
    followDesktop();
    return image_;
}

void Pasteboard::setImage(std::shared_ptr<ui::Image> image)
{
    std::lock_guard lock(mutex_);
    if (internal::desktopClipboardAvailable()) {
        internal::writeDesktopText("");
        desktopSeen_.reset();
    }
    image_ = std::move(image);
    string_.reset();
    ++changeCount_;
}

std::optional<std::string> Pasteboard::primarySelection() const
{
    std::lock_guard lock(mutex_);
    if (internal::desktopClipboardAvailable())
        return internal::readDesktopPrimary();
    return primary_;
}

void Pasteboard::setPrimarySelection(std::string text)
{
    std::lock_guard lock(mutex_);
    if (internal::desktopClipboardAvailable())
        internal::writeDesktopPrimary(text);
    // Kept even when the desktop has taken the text, so primarySelection() has an answer once the
    // desktop is unavailable.
    primary_ = std::move(text);
}

std::int64_t Pasteboard::changeCount() const
{
    std::lock_guard lock(mutex_);
    // Without this step, a poller that calls only changeCount() would miss a copy made in another
    // program.
    followDesktop();
    return changeCount_;
}

namespace {
// Reads the general pasteboard at each use, so a reset one (in tests) is the one served.
class PasteboardClipboard final : public ui::TextClipboard {
public:
    [[nodiscard]] std::optional<std::string> text() const override
    {
        return Pasteboard::general()->string();
    }
    void setText(const std::string& text) override { Pasteboard::general()->setString(text); }
    [[nodiscard]] std::optional<std::string> primaryText() const override
    {
        return Pasteboard::general()->primarySelection();
    }
    void setPrimaryText(const std::string& text) override
    {
        Pasteboard::general()->setPrimarySelection(text);
    }
};
}  // namespace

void Pasteboard::serveTextInputs()
{
    ui::TextClipboard::setShared(std::make_shared<PasteboardClipboard>());
}

}  // namespace device

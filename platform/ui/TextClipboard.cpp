/*
 * Keeps one process-wide clipboard behind TextClipboard::shared(), starting with an in-memory one
 * built on first use, whose clipboard and primary texts are separate and both nullopt until set.
 */
#include "platform/ui/TextClipboard.h"

#include <utility>

namespace ui {
namespace {

class MemoryClipboard final : public TextClipboard {
public:
    [[nodiscard]] std::optional<std::string> text() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    [[nodiscard]] std::optional<std::string> primaryText() const override { return primary_; }
    void setPrimaryText(const std::string& text) override { primary_ = text; }

private:
    std::optional<std::string> text_;
    std::optional<std::string> primary_;
};

std::shared_ptr<TextClipboard>& installed()
{
    static std::shared_ptr<TextClipboard> clipboard = std::make_shared<MemoryClipboard>();
    return clipboard;
}

}  // namespace

TextClipboard& TextClipboard::shared()
{
    return *installed();
}

void TextClipboard::setShared(std::shared_ptr<TextClipboard> clipboard)
{
    // The previous clipboard loses this owner here, so a reference kept from shared() must not be
    // used across a swap.
    installed() = clipboard ? std::move(clipboard) : std::make_shared<MemoryClipboard>();
}

}  // namespace ui

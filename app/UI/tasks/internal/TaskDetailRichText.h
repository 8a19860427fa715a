// The document of a task description without views: text in UTF-16 units in which each
// picture takes one character (U+FFFC) standing on a line of its own, its line break before
// and after. It turns the stored content list into the document and back, inserts pictures
// at the cursor, bends edits so that no text lands on a picture's line and no picture loses
// its line breaks, and works out the content's height from the pictures' size suffixes alone.
// Main thread only.
#pragma once

#include "app/common/ImageTextAttachment.h"

#include "platform/foundation/TextUnits.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Font.h"
#include "platform/ui/Text.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

class RichTextDocument {
public:
    using AttachmentPtr = std::shared_ptr<ImageTextAttachment>;
    static constexpr char16_t kPictureUnit = u'\uFFFC';

    // Replaces the document: text runs (strings) as they stand, pictures (dictionaries) each on
    // a line of its own with `delegate` as their attachment's delegate; other items are left
    // out. Answers the pictures made, in order.
    std::vector<AttachmentPtr> setContent(
        const foundation::Array& content, std::weak_ptr<ImageAttachementDelegate> delegate);
    // {"type": "text"|"image", "content": …} items in order.
    [[nodiscard]] foundation::Array content() const;
    // The text with its attachments; `font` and `color` over all of it, line spacing 10.
    [[nodiscard]] ui::AttributedString attributed(
        const ui::Font& font, const ui::Color& color) const;
    [[nodiscard]] std::string plainText() const { return foundation::utf16ToUtf8(text_); }
    [[nodiscard]] std::size_t length() const { return text_.size(); }
    [[nodiscard]] const std::map<std::size_t, AttachmentPtr>& pictures() const { return pictures_; }
    [[nodiscard]] bool isPicture(long index) const;

    // Selection ----
    [[nodiscard]] foundation::TextRange selectedRange() const { return selected_; }
    void setSelectedRange(foundation::TextRange range);

    // Editing ----
    // Inserts `image` at the cursor with the line breaks it needs and puts the cursor after
    // them; nothing for a null image. Answers the new attachment.
    AttachmentPtr insertImage(std::shared_ptr<ui::Image> image, foundation::Dictionary param,
        std::weak_ptr<ImageAttachementDelegate> delegate);
    // The range the change of `range` to `replacement` really applies to, or nullopt when it
    // is refused (the line break before a leading picture).
    [[nodiscard]] std::optional<foundation::TextRange> adjustedRange(
        foundation::TextRange range, const std::string& replacement) const;
    // Replaces `range` (clamped to the text) as it stands; pictures inside it go. The cursor
    // ends after the replacement.
    void replace(foundation::TextRange range, const std::string& replacement);
    // What typing `replacement` over the selection does: adjusted, then applied. False when
    // refused.
    bool change(foundation::TextRange range, const std::string& replacement);
    // A backspace at the cursor (or over the selection).
    bool deleteBackward();

    // Measuring ----
    // Content height at text width `width` (insets and padding already taken off): the text
    // without its pictures laid out with line spacing 10, each picture's height from its
    // "?h=…&w=…" scaled to fit `width` (a missing or damaged size counts zero), plus
    // `bottomInset`.
    [[nodiscard]] double contentHeight(
        double width, const ui::Font& font, double bottomInset) const;
    // A picture's height and width from its tag; {0, 0} when unusable.
    [[nodiscard]] static ui::Size sizeOfTag(const std::string& tag);

private:
    std::u16string text_;
    std::map<std::size_t, AttachmentPtr> pictures_;
    foundation::TextRange selected_ { 0, 0 };
};

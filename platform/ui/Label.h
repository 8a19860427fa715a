// A label: plain or attributed text, lines, alignment, line-break mode, size-to-fit. Text is
// vertically centred in the bounds like the screens expect.
#pragma once

#include "platform/ui/Text.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace ui {

class Label : public View {
public:
    explicit Label(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "Label"; }

    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(const std::string& text);
    // Setting attributed text replaces the plain text with its string.
    [[nodiscard]] const std::optional<AttributedString>& attributedText() const
    {
        return attributed_;
    }
    void setAttributedText(std::optional<AttributedString> text);
    [[nodiscard]] const Font& font() const { return font_; }
    void setFont(const Font& font);
    [[nodiscard]] const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; }
    [[nodiscard]] TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    [[nodiscard]] int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int n) { numberOfLines_ = n < 0 ? 0 : n; }
    [[nodiscard]] LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    [[nodiscard]] bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    std::optional<Color> highlightedTextColor;
    bool highlighted = false;

    // The size the text needs within `size` (width limits wrapping when lines != 1).
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    [[nodiscard]] Size intrinsicContentSize() const override;
    // Where the text is drawn inside `bounds` for `lines` lines.
    [[nodiscard]] virtual Rect textRectForBounds(const Rect& bounds, int lines) const;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    [[nodiscard]] TextLayoutOptions options(Size max) const;
    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int numberOfLines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    bool enabled_ = true;
};

}  // namespace ui

#include "platform/ui/Label.h"

#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace ui {

Label::Label(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
}

void Label::setText(const std::string& text)
{
    if (text_ == text && !attributed_)
        return;
    text_ = text;
    attributed_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedString> text)
{
    attributed_ = std::move(text);
    text_ = attributed_ ? attributed_->string() : std::string();
    setNeedsDisplay();
}

void Label::setFont(const Font& font)
{
    font_ = font;
    setNeedsDisplay();
}

TextLayoutOptions Label::options(Size max) const
{
    TextLayoutOptions o;
    o.maxSize = max;
    o.numberOfLines = numberOfLines_;
    // A one-line label never wraps; a multi-line label wraps by word and truncates its last line.
    o.lineBreak = numberOfLines_ == 1
        ? lineBreak_
        : (lineBreak_ == LineBreakMode::CharWrap ? LineBreakMode::CharWrap
                                                 : LineBreakMode::WordWrap);
    return o;
}

Size Label::sizeThatFits(Size size) const
{
    if (text_.empty())
        return { 0, 0 };
    Size max { numberOfLines_ == 1 || size.width <= 0 ? kUnlimited : size.width, kUnlimited };
    TextLayoutOptions o = options(max);
    if (numberOfLines_ == 1)
        o.lineBreak = LineBreakMode::Clip;
    Size s = attributed_ ? TextMeasurer::shared().measure(*attributed_, font_, o)
                         : TextMeasurer::shared().measure(text_, font_, o);
    return { std::ceil(s.width), std::ceil(s.height) };
}

Size Label::intrinsicContentSize() const
{
    return sizeThatFits({ 0, 0 });
}

Rect Label::textRectForBounds(const Rect& b, int lines) const
{
    TextLayoutOptions o = options({ b.width(), b.height() });
    Size s = attributed_ ? TextMeasurer::shared().measure(*attributed_, font_, o)
                         : TextMeasurer::shared().measure(text_, font_, o);
    // Only lines that fit are measured, but always the first: a line taller than the label (a
    // fixed layout gives a label its font's size as height) is centred like a shorter one. Were
    // it pinned to the top, the bottom of every glyph would be cut (the hook of 于 makes it 干).
    return { b.x(), b.y() + (b.height() - s.height) / 2, b.width(), s.height };
}

void Label::drawRect(GraphicsContext& g, const Rect&)
{
    if (text_.empty())
        return;
    Rect r = textRectForBounds(bounds(), numberOfLines_);
    Color c = highlighted && highlightedTextColor ? *highlightedTextColor : textColor_;
    if (!enabled_)
        c = c.withAlpha(c.alpha * 0.45);
    TextLayoutOptions o = options(r.size);
    // A line taller than the bounds keeps to what a view may draw past them; its glyphs, which
    // sit inside the line's middle, are whole.
    const Rect b = bounds();
    const bool overflows = r.minY() < b.minY() || r.maxY() > b.maxY();
    if (overflows) {
        g.save();
        g.clipToRect(b.insetBy(-kDrawingOverdraw, -kDrawingOverdraw));
    }
    if (attributed_)
        g.drawText(*attributed_, r, font_, c, alignment_, o);
    else
        g.drawText(text_, r, font_, c, alignment_, o);
    if (overflows)
        g.restore();
}

}  // namespace ui

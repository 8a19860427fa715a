// Text field and text view editing. Edits replace a UTF-16 range of the text; deleting
// backward removes the whole last composed character (an emoji pair, a combined mark).
#include "platform/ui/TextField.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {

foundation::TextRange lastCharacter(const std::string& text)
{
    std::size_t n = foundation::utf16Length(text);
    if (n == 0)
        return { 0, 0 };
    return foundation::rangeOfComposedCharacterSequenceAtIndex(text, n - 1);
}

std::string replaced(const std::string& text, foundation::TextRange r, const std::string& with)
{
    std::size_t a = foundation::utf8OffsetOfUtf16Index(text, r.location);
    std::size_t b = foundation::utf8OffsetOfUtf16Index(text, r.end());
    return text.substr(0, a) + with + text.substr(b);
}

bool visible(TextFieldViewMode mode, bool editing)
{
    switch (mode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::Always:
        return true;
    case TextFieldViewMode::WhileEditing:
        return editing;
    case TextFieldViewMode::UnlessEditing:
        return !editing;
    }
    return false;
}

}  // namespace

TextField::TextField(const Rect& frame)
    : Control(frame)
{
    contentVerticalAlignment = ContentVerticalAlignment::Center;
}

void TextField::setText(const std::string& text)
{
    text_ = text;
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> v)
{
    if (leftView_)
        leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    if (leftView_)
        addSubview(leftView_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> v)
{
    if (rightView_)
        rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    if (rightView_)
        addSubview(rightView_);
    setNeedsLayout();
}

bool TextField::isClearButtonVisible() const
{
    return !text_.empty() && visible(clearButtonMode, editing_);
}

Rect TextField::clearButtonRect() const
{
    return { bounds().width() - 27, (bounds().height() - 19) / 2, 19, 19 };
}

Rect TextField::textRect() const
{
    Rect r = bounds();
    double inset = borderStyle == TextBorderStyle::None ? 0 : 7;
    r = r.insetBy(inset, 0);
    if (leftView_ && visible(leftViewMode, editing_)) {
        double w = leftView_->frame().width();
        r = { r.x() + w, r.y(), r.width() - w, r.height() };
    }
    if (rightView_ && visible(rightViewMode, editing_))
        r.size.width -= rightView_->frame().width();
    else if (isClearButtonVisible())
        r.size.width -= 31;
    return r;
}

std::string TextField::displayedText() const
{
    if (!secureTextEntry)
        return text_;
    std::string dots;
    std::size_t n = foundation::composedCharacterCount(text_);
    for (std::size_t i = 0; i < n; ++i)
        dots += "•";
    return dots;
}

bool TextField::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (auto d = delegate_.lock())
        if (auto ok = d->textFieldShouldBeginEditing(*this); ok && !*ok)
            return false;
    if (!Control::becomeFirstResponder())
        return false;
    editing_ = true;
    if (clearsOnBeginEditing)
        text_.clear();
    if (auto d = delegate_.lock())
        d->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
    setNeedsLayout();
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (auto d = delegate_.lock())
        if (auto ok = d->textFieldShouldEndEditing(*this); ok && !*ok)
            return false;
    resigning_ = true;
    Control::resignFirstResponder();
    resigning_ = false;
    return true;
}

void TextField::didResignFirstResponder()
{
    if (!editing_)
        return;
    editing_ = false;
    setNeedsLayout();
    if (auto d = delegate_.lock())
        d->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
}

bool TextField::replace(foundation::TextRange range, const std::string& replacement)
{
    if (auto d = delegate_.lock())
        if (auto ok = d->shouldChangeCharacters(*this, range, replacement); ok && !*ok)
            return false;
    text_ = replaced(text_, range, replacement);
    setNeedsDisplay();
    setNeedsLayout();
    sendActions(ControlEvent::EditingChanged);
    return true;
}

void TextField::insertText(const std::string& text)
{
    // A one-line field drops line breaks that arrive in pasted text.
    std::string clean = text;
    std::erase(clean, '\n');
    if (clean.empty())
        return;
    std::size_t n = foundation::utf16Length(text_);
    replace({ n, 0 }, clean);
}

void TextField::deleteBackward()
{
    if (text_.empty())
        return;
    replace(lastCharacter(text_), "");
}

void TextField::returnKeyPressed()
{
    std::optional<bool> answer;
    if (auto d = delegate_.lock())
        answer = d->textFieldShouldReturn(*this);
    if (answer && !*answer)
        return;
    // Ending on exit resigns only when somebody listens for it, like a phone's return key.
    bool resign = hasActions(ControlEvent::EditingDidEndOnExit);
    sendActions(ControlEvent::EditingDidEndOnExit);
    if (resign)
        resignFirstResponder();
}

void TextField::touchesEnded(const Touches& t)
{
    Control::touchesEnded(t);
    if (!isEnabled() || t.empty())
        return;
    Point p = t.front()->locationIn(this);
    if (isClearButtonVisible() && clearButtonRect().insetBy(-6, -6).contains(p)) {
        bool ok = true;
        if (auto d = delegate_.lock())
            if (auto a = d->textFieldShouldClear(*this))
                ok = *a;
        if (ok && !text_.empty()) {
            text_.clear();
            setNeedsLayout();
            sendActions(ControlEvent::EditingChanged);
        }
        return;
    }
    if (bounds().contains(p))
        becomeFirstResponder();
}

void TextField::layoutSubviews()
{
    if (leftView_) {
        leftView_->setHidden(!visible(leftViewMode, editing_));
        Rect f = leftView_->frame();
        leftView_->setFrame({ 0, (bounds().height() - f.height()) / 2, f.width(), f.height() });
    }
    if (rightView_) {
        rightView_->setHidden(!visible(rightViewMode, editing_));
        Rect f = rightView_->frame();
        rightView_->setFrame({ bounds().width() - f.width(), (bounds().height() - f.height()) / 2,
            f.width(), f.height() });
    }
}

void TextField::drawRect(GraphicsContext& g, const Rect&)
{
    if (borderStyle == TextBorderStyle::RoundedRect) {
        g.fillRoundedRect(bounds(), 5, Color::white());
        g.strokeRoundedRect(bounds().insetBy(0.25, 0.25), 5, 0.5, Color::white(0.8));
    } else if (borderStyle == TextBorderStyle::Line || borderStyle == TextBorderStyle::Bezel) {
        g.strokeRoundedRect(bounds().insetBy(0.5, 0.5), 0, 1, Color::darkGray());
    }
    Rect r = textRect();
    double lh = font.lineHeight();
    Rect line { r.x(), r.y() + (r.height() - lh) / 2, r.width(), lh };
    TextLayoutOptions o { { kUnlimited, kUnlimited }, 1, LineBreakMode::Clip };
    std::string shown = displayedText();
    if (shown.empty() && !placeholder.empty()) {
        g.drawText(placeholder, line, font, placeholderColor.value_or(Color::white(0.7)),
            textAlignment, o);
    } else {
        // Keep the end of a long text in view while typing.
        double w = TextMeasurer::shared().measure(shown, font, o).width;
        Rect textLine = line;
        if (editing_ && w > r.width())
            textLine = { r.maxX() - w, line.y(), w, lh };
        g.save();
        g.clipToRect(r);
        g.drawText(shown, textLine, font, textColor, textAlignment, o);
        g.restore();
        if (editing_) {
            double cx = std::min(r.maxX() - 1, textLine.x() + std::min(w, textLine.width()));
            if (textAlignment == TextAlignment::Center && w <= r.width())
                cx = r.midX() + w / 2;
            g.fillRect({ cx + 1, line.y() + 1, 2, lh - 2 }, Color::tint());
        }
    }
    if (isClearButtonVisible()) {
        Rect c = clearButtonRect();
        g.fillEllipse(c, Color::white(0.7));
        Rect x = c.insetBy(6, 6);
        g.strokeLine(x.origin, { x.maxX(), x.maxY() }, 1.5, Color::white());
        g.strokeLine({ x.maxX(), x.y() }, { x.x(), x.maxY() }, 1.5, Color::white());
    }
}

// TextView ----

TextView::TextView(const Rect& frame)
    : View(frame)
{
    setBackgroundColor(Color::white());
}

void TextView::setText(const std::string& text)
{
    text_ = text;
    selected_ = { foundation::utf16Length(text_), 0 };
    setNeedsDisplay();
}

void TextView::setTypingAttributes(const TextTypingAttributes& attributes)
{
    font = attributes.font;
    textColor = attributes.color;
    textAlignment = attributes.alignment;
    lineSpacing = attributes.lineSpacing < 0 ? 0 : attributes.lineSpacing;
    setNeedsDisplay();
}

TextTypingAttributes TextView::typingAttributes() const
{
    return { font, textColor, textAlignment, lineSpacing };
}

void TextView::setSelectedRange(foundation::TextRange range)
{
    std::size_t n = foundation::utf16Length(text_);
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    selected_ = range;
    setNeedsDisplay();
}

double TextView::textWidth(double viewWidth) const
{
    double w
        = viewWidth - textContainerInset.left - textContainerInset.right - 2 * lineFragmentPadding;
    return std::max(w, 1.0);
}

double TextView::textHeight(const std::string& text, double width) const
{
    // A trailing line break starts a line of its own, as the caret shows.
    std::string measured = text;
    if (measured.empty() || measured.back() == '\n')
        measured += ' ';
    AttributedString s(measured, font);
    s.setLineSpacing(lineSpacing);
    TextLayoutOptions o { { width, kUnlimited }, 0, LineBreakMode::WordWrap };
    return TextMeasurer::shared().measure(s, font, o).height;
}

Size TextView::sizeThatFits(Size size) const
{
    double h = textHeight(text_, textWidth(size.width));
    return { size.width, h + (textContainerInset.top + textContainerInset.bottom) };
}

void TextView::scrollRangeToVisible(foundation::TextRange range)
{
    std::size_t n = foundation::utf16Length(text_);
    std::size_t end = std::min(range.end(), n);
    std::string upTo = text_.substr(0, foundation::utf8OffsetOfUtf16Index(text_, end));
    double lineBottom = textContainerInset.top + textHeight(upTo, textWidth(bounds().width()));
    double lineTop = lineBottom - lineHeight();
    double contentHeight = sizeThatFits(bounds().size).height;
    double maxOffset = std::max(0.0, contentHeight - bounds().height());
    double offset = offsetY_;
    if (lineTop - textContainerInset.top < offset)
        offset = lineTop - textContainerInset.top;
    // A line taller than the view shows its bottom, where the caret is.
    if (lineBottom + textContainerInset.bottom > offset + bounds().height())
        offset = lineBottom + textContainerInset.bottom - bounds().height();
    offsetY_ = std::clamp(offset, 0.0, maxOffset);
    setNeedsDisplay();
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (auto d = delegate_.lock())
        if (auto ok = d->textViewShouldBeginEditing(*this); ok && !*ok)
            return false;
    if (!View::becomeFirstResponder())
        return false;
    editing_ = true;
    if (auto d = delegate_.lock())
        d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    View::resignFirstResponder();  // the window then calls didResignFirstResponder()
    return true;
}

void TextView::didResignFirstResponder()
{
    if (!editing_)
        return;
    editing_ = false;
    if (auto d = delegate_.lock())
        d->textViewDidEndEditing(*this);
}

bool TextView::replace(foundation::TextRange range, const std::string& replacement)
{
    if (auto d = delegate_.lock())
        if (auto ok = d->shouldChangeText(*this, range, replacement); ok && !*ok)
            return false;
    // The delegate may have changed the text while it was asked; keep the range inside it.
    std::size_t n = foundation::utf16Length(text_);
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    text_ = replaced(text_, range, replacement);
    selected_ = { range.location + foundation::utf16Length(replacement), 0 };
    setNeedsDisplay();
    if (auto d = delegate_.lock())
        d->textViewDidChange(*this);
    return true;
}

void TextView::insertText(const std::string& text)
{
    if (text.empty())
        return;
    replace(selected_, text);
}

void TextView::deleteBackward()
{
    if (selected_.length > 0) {
        replace(selected_, "");
        return;
    }
    if (selected_.location == 0)
        return;
    replace(foundation::rangeOfComposedCharacterSequenceAtIndex(text_, selected_.location - 1), "");
}

void TextView::touchesEnded(const Touches& t)
{
    if (editable)
        becomeFirstResponder();
}

void TextView::drawRect(GraphicsContext& g, const Rect&)
{
    Rect r = bounds().inset(textContainerInset);
    r = { r.x() + lineFragmentPadding, r.y() - offsetY_,
        std::max(r.width() - 2 * lineFragmentPadding, 1.0),
        offsetY_ + bounds().height() + lineHeight() };
    AttributedString s(text_, font, textColor);
    s.setLineSpacing(lineSpacing);
    g.save();
    g.clipToRect(bounds());
    g.drawText(s, r, font, textColor, textAlignment);
    g.restore();
}

}  // namespace ui

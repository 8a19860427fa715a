// Text field and text view editing and drawing. Edits replace a UTF-16 range of the text;
// deleting removes whole composed characters (an emoji pair, a combined mark). Caret and
// selection geometry come from TextMeasurer, so they sit where the drawn glyphs are. A caret's
// blink draws again only the caret's box (View::damageOwnArea); every other change redraws.
#include "platform/ui/TextField.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {
namespace {

// The caret bar's width, and the room around it a blink draws again.
constexpr double kCaretWidth = 2;
constexpr double kCaretMargin = 1;

// Translucent, and filled before the text in both drawRect() methods, so the glyphs stay on top of
// the band.
Color selectionColor()
{
    return Color::rgb(92, 154, 254, 0.3);
}

// `text` with `marked` inserted at UTF-16 index `at`.
std::string withMarked(const std::string& text, std::size_t at, const std::string& marked)
{
    if (marked.empty())
        return text;
    // The index counts UTF-16 units but substr() counts bytes, so it is converted first: in "éa",
    // index 1 is byte 2, and cutting at byte 1 would split the é.
    std::size_t b = foundation::utf8OffsetOfUtf16Index(text, at);
    return text.substr(0, b) + marked + text.substr(b);
}

// Both ends are converted against the unchanged text before it is cut. An empty range makes this a
// plain insertion, an empty `with` a plain deletion.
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
    // Reached only by a value outside the enumerators; each listed mode has returned above.
    return false;
}

}  // namespace

TextField::TextField(const Rect& frame)
    : Control(frame)
{
    contentVerticalAlignment = ContentVerticalAlignment::Center;
}

// Puts the caret at the end of the new text, so the text must be stored before its length is
// taken. Neither the delegate nor EditingChanged is told, since this is not a user's edit.
void TextField::setText(const std::string& text)
{
    text_ = text;
    editor_.select({ foundation::utf16Length(text_), 0 });
    setNeedsDisplay();
}

// The old view leaves the hierarchy before its pointer is overwritten; null just removes it.
// Position and visibility wait for layoutSubviews().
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
    // Leaves 8 points to the right of a 19-point button: in a field 200 wide and 31 high it covers
    // x 173 to 192 and y 6 to 25.
    return { bounds().width() - 27, (bounds().height() - 19) / 2, 19, 19 };
}

// The area left for text after the border inset and the side views. A visible right view takes its
// own width and the clear button's room is then not reserved; otherwise a visible button costs 31
// points, so a borderless field 200 wide ends its text at 169, 4 points before the button.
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
    // One bullet per composed character, not per code unit. A bullet is a single UTF-16 unit, so
    // an index into the dots is also a count of composed characters, which displayIndex() and
    // caretIndexAt() rely on.
    std::size_t n = foundation::composedCharacterCount(text_);
    for (std::size_t i = 0; i < n; ++i)
        dots += "•";
    return dots;
}

// Asks the delegate first; only an explicit false refuses, and no answer means yes. A field that
// already has focus returns early, so the begin notifications are not repeated.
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
    // Selects after the optional clearing, so the caret index belongs to the text that remains.
    // Callers that want the caret elsewhere must move it after this method returns.
    editor_.select({ foundation::utf16Length(text_), 0 });
    editor_.startBlinking();
    if (auto d = delegate_.lock())
        d->textFieldDidBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
    setNeedsLayout();
    return true;
}

bool TextField::shouldYieldFirstResponder()
{
    auto d = delegate_.lock();
    auto ok = d ? d->textFieldShouldEndEditing(*this) : std::nullopt;
    return ok.value_or(true);
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // The delegate is asked while the field still has focus and its editing state, so a refusal
    // leaves nothing to undo.
    if (!shouldYieldFirstResponder())
        return false;
    resigning_ = true;
    Control::resignFirstResponder();
    resigning_ = false;
    return true;
}

void TextField::didResignFirstResponder()
{
    // Makes the end of editing run once per session: a second call finds editing_ already false
    // and sends nothing.
    if (!editing_)
        return;
    editing_ = false;
    editor_.stopBlinking();
    // Text still being composed is dropped here, before the delegate and the actions run, so they
    // find the field with editing over and no marked text.
    editor_.setMarkedText("");
    setNeedsLayout();
    setNeedsDisplay();
    if (auto d = delegate_.lock())
        d->textFieldDidEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
}

// Returns false, with the text untouched, when the delegate refuses. Layout is requested as well
// as drawing, because the text becoming empty or non-empty can show or hide the clear button and
// so change textRect().
bool TextField::replaceEditedText(foundation::TextRange range, const std::string& replacement)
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
    editor_.insert(text);
}

std::string TextField::acceptedText(const std::string& text) const
{
    // A one-line field drops line breaks that arrive in pasted text.
    std::string clean = text;
    // The pieces are joined without a space: "a\nb" becomes "ab".
    std::erase(clean, '\n');
    return clean;
}

void TextField::deleteBackward()
{
    editor_.deleteBackward();
}

bool TextField::performKeyCommand(KeyCommand command, bool extend)
{
    // The editor is not asked at all unless the field is editing; false tells the caller that the
    // command was not handled.
    return editing_ && editor_.perform(command, extend);
}

void TextField::returnKeyPressed()
{
    std::optional<bool> answer;
    if (auto d = delegate_.lock())
        answer = d->textFieldShouldReturn(*this);
    // Only an explicit false stops here; a missing delegate or no answer carries on to the exit
    // event.
    if (answer && !*answer)
        return;
    // Ending on exit resigns only when somebody listens for it, like a phone's return key.
    bool resign = hasActions(ControlEvent::EditingDidEndOnExit);
    // Listeners were looked up before this call, so a handler that unregisters itself while
    // running does not change whether the field resigns.
    sendActions(ControlEvent::EditingDidEndOnExit);
    if (resign)
        resignFirstResponder();
}

bool TextField::pasteSelection(const std::string& text, Point p)
{
    if (!isEnabled())
        return false;
    // The character under the pointer as the field shows it now, before focus may scroll it.
    std::size_t at = caretIndexAt(convertPointFrom(p, nullptr));
    if (becomeFirstResponder()) {
        // Taking focus puts the caret at the end of the text, so the move to the index found
        // earlier has to come after it and before the insertion.
        editor_.moveCaret(at, false);
        editor_.insert(text);
    }
    // An enabled field reports the click as handled even when it could not take focus and nothing
    // was inserted.
    return true;
}

void TextField::touchesBegan(const Touches& t)
{
    Control::touchesBegan(t);
    editor_.pressCancelled();
    if (!isEnabled() || t.empty())
        return;
    Point p = t.front()->locationIn(this);
    // The button's target is its 19-point circle grown by 6 on each side, 31 by 31 points. A press
    // there is kept from the editor so that it cannot start a selection; touchesEnded() tests the
    // same area, and the two must stay equal.
    if (!isClearButtonVisible() || !clearButtonRect().insetBy(-6, -6).contains(p))
        editor_.pressBegan(p);
}

void TextField::touchesMoved(const Touches& t)
{
    Control::touchesMoved(t);
    if (!t.empty())
        editor_.pressMoved(t.front()->locationIn(this));
}

void TextField::touchesCancelled(const Touches& t)
{
    Control::touchesCancelled(t);
    editor_.pressCancelled();
}

void TextField::touchesEnded(const Touches& t)
{
    Control::touchesEnded(t);
    // True means the editor has dealt with this press, so it must not count as a tap that moves
    // the caret or clears the text as well.
    if (editor_.pressEnded())
        return;
    if (!isEnabled() || t.empty())
        return;
    Point p = t.front()->locationIn(this);
    if (isClearButtonVisible() && clearButtonRect().insetBy(-6, -6).contains(p)) {
        bool ok = true;
        if (auto d = delegate_.lock())
            if (auto a = d->textFieldShouldClear(*this))
                ok = *a;
        // Clearing goes past replaceEditedText(), so the delegate answers textFieldShouldClear
        // rather than shouldChangeCharacters. Listeners still get EditingChanged, sent once the
        // caret is back at 0 and valid for the empty text.
        if (ok && !text_.empty()) {
            text_.clear();
            editor_.select({ 0, 0 });
            setNeedsLayout();
            sendActions(ControlEvent::EditingChanged);
        }
        // A tap on the button ends here even when the delegate refused, so it neither takes focus
        // nor moves the caret.
        return;
    }
    // The order matters: becoming first responder moves the caret to the end, may clear the text
    // and may scroll the line, so the tapped index is looked up only afterwards, against the field
    // as it then stands.
    if (bounds().contains(p) && becomeFirstResponder())
        editor_.moveCaret(caretIndexAt(p), false);
}

// Side views keep their own size and are centred vertically: a view 20 high in a field 30 high
// sits at y 5. They touch the field's outer edges, as the border inset applies only to the text.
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

// Maps an index in text_ to one in displayedText(). In a secure field an emoji of two UTF-16 units
// is one bullet, so index 2 after it becomes 1.
std::size_t TextField::displayIndex(std::size_t index) const
{
    if (!secureTextEntry)
        return index;
    return foundation::composedCharacterCount(foundation::substringToIndex(text_, index));
}

double TextField::offsetOf(const std::string& shown, std::size_t index) const
{
    if (index == 0 || shown.empty())
        return 0;
    // Unlimited width and a single line keep the text from wrapping, so the caret's x is the
    // distance from the line's start.
    TextLayoutOptions o { { kUnlimited, kUnlimited }, 1, LineBreakMode::Clip };
    return TextMeasurer::shared().caretRect(AttributedString(shown), font, o, index).x();
}

// Works out the one line that drawing, the caret and hit testing share: the shown text with the
// marked text inserted at the caret, the caret's index after that insertion, and the x where the
// text starts. They must all use this result to agree on where a glyph is.
TextField::LineLayout TextField::lineLayout() const
{
    LineLayout l;
    Rect r = textRect();
    double lh = font.lineHeight();
    // Centres a box one line high in the text area: with 40 points of height and a 20-point line
    // it starts 10 points down.
    l.line = { r.x(), r.y() + (r.height() - lh) / 2, r.width(), lh };
    std::size_t at = displayIndex(editor_.caret());
    l.shown = withMarked(displayedText(), at, editor_.markedText());
    l.caretIndex = at + foundation::utf16Length(editor_.markedText());
    double w = offsetOf(l.shown, foundation::utf16Length(l.shown));
    if (w <= r.width()) {
        l.x = r.x();
        if (textAlignment == TextAlignment::Center)
            l.x += (r.width() - w) / 2;
        else if (textAlignment == TextAlignment::Right)
            l.x += r.width() - w;
    } else if (editing_) {
        // Scrolled just far enough that the caret shows at the right edge; at the end that is
        // the end of the text, where typing happens.
        double caret = offsetOf(l.shown, l.caretIndex);
        // With an area at x 7, 100 wide, and text 150 wide, a caret at 120 scrolls by 120 + 2 -
        // 100 = 22, so the bar ends at the right edge, 107. A caret at 150 would give 52 and is
        // held to 50, which puts the text's end on that edge; a caret at 30 gives no scroll.
        l.x = r.x() - std::clamp(caret + kCaretWidth - r.width(), 0.0, w - r.width());
    } else {
        // Text too wide for a field that is not editing shows its beginning, whatever the
        // alignment.
        l.x = r.x();
    }
    return l;
}

Rect TextField::caretRect() const
{
    LineLayout l = lineLayout();
    double x = l.x + offsetOf(l.shown, l.caretIndex);
    // Holds the whole bar inside the line: with the text's end at 107 in a line that ends there,
    // the bar moves back to 105. The inner max keeps the upper bound from falling below the lower
    // one in a very narrow field, which std::clamp does not allow.
    x = std::clamp(x, l.line.x(), std::max(l.line.x(), l.line.maxX() - kCaretWidth));
    return { x, l.line.y() + 1, kCaretWidth, l.line.height() - 2 };
}

std::size_t TextField::caretIndexAt(Point p) const
{
    LineLayout l = lineLayout();
    std::string shown = displayedText();
    TextLayoutOptions o { { kUnlimited, kUnlimited }, 1, LineBreakMode::Clip };
    // The point is moved into the layout's coordinates, and y is fixed at the middle of the line,
    // so a tap above or below the text still picks by x alone.
    std::size_t shownIndex = TextMeasurer::shared().caretIndexAt(
        AttributedString(shown), font, o, { p.x - l.x, l.line.height() / 2 });
    if (!secureTextEntry)
        return shownIndex;
    // Each bullet stands for one composed character of the text.
    std::size_t index = 0;
    // Steps over one composed character per bullet to get back to UTF-16 units: in an emoji pair
    // followed by "a", two bullets lead from 0 to 2 to 3.
    for (std::size_t i = 0; i < shownIndex; ++i)
        index = foundation::rangeOfComposedCharacterSequenceAtIndex(text_, index).end();
    return index;
}

bool TextField::isCaretVisible() const
{
    // A selection hides the caret even while editing, and the editor's blink state decides the
    // rest.
    return editing_ && editor_.selection().length == 0 && editor_.isCaretShown();
}

std::optional<Rect> TextField::textInputRect() const
{
    if (!editing_ || !window())
        return std::nullopt;
    return convertRectTo(caretRect(), nullptr);
}

void TextField::editingDisplayChanged(bool caretOnly)
{
    if (!caretOnly) {
        setNeedsDisplay();
        return;
    }
    // A blink repaints the bar and one point around it: a 2 by 18 caret gives a box of 4 by 20.
    damageOwnArea(caretRect().insetBy(-kCaretMargin, -kCaretMargin));
}

void TextField::drawRect(GraphicsContext& g, const Rect&)
{
    if (borderStyle == TextBorderStyle::RoundedRect) {
        g.fillRoundedRect(bounds(), 5, Color::white());
        // A stroke is centred on its path, so insetting by half its width, 0.25 for 0.5, keeps the
        // whole border inside the bounds.
        g.strokeRoundedRect(bounds().insetBy(0.25, 0.25), 5, 0.5, Color::white(0.8));
    } else if (borderStyle == TextBorderStyle::Line || borderStyle == TextBorderStyle::Bezel) {
        g.strokeRoundedRect(bounds().insetBy(0.5, 0.5), 0, 1, Color::darkGray());
    }
    Rect r = textRect();
    TextLayoutOptions o { { kUnlimited, kUnlimited }, 1, LineBreakMode::Clip };
    LineLayout l = lineLayout();
    const Rect& line = l.line;
    // Tests the shown text, which includes marked text, so the placeholder goes away as soon as
    // composing starts and not only when text is committed.
    if (l.shown.empty() && !placeholder.empty()) {
        g.drawText(placeholder, line, font, placeholderColor.value_or(Color::white(0.7)),
            textAlignment, o);
    } else {
        double w = offsetOf(l.shown, foundation::utf16Length(l.shown));
        g.save();
        // A scrolled line runs past the text area on either side; without the clip it would be
        // drawn over the side views and the border.
        g.clipToRect(r);
        foundation::TextRange sel = editor_.selection();
        // Selection indices refer to text_, while l.shown also holds any marked text, so the band
        // is drawn only when there is none and the indices match.
        if (editing_ && sel.length > 0 && editor_.markedText().empty()) {
            double a = l.x + offsetOf(l.shown, displayIndex(sel.location));
            double b = l.x + offsetOf(l.shown, displayIndex(sel.end()));
            g.fillRect({ a, line.y(), b - a, line.height() }, selectionColor());
        }
        g.drawText(l.shown, { l.x, line.y(), w + 2, line.height() }, font, textColor,
            TextAlignment::Left, o);
        if (!editor_.markedText().empty()) {
            // lineLayout() puts the caret index after the marked text, so going back by its length
            // finds where the underline starts.
            std::size_t start = l.caretIndex - foundation::utf16Length(editor_.markedText());
            double a = l.x + offsetOf(l.shown, start);
            double b = l.x + offsetOf(l.shown, l.caretIndex);
            double y = line.maxY() - 1;
            g.strokeLine({ a, y }, { b, y }, 1, textColor);
        }
        // The clip ends before the clear button is drawn, because the button lies outside the text
        // area and would be cut away.
        g.restore();
    }
    if (isCaretVisible())
        g.fillRect(caretRect(), Color::tint());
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
    editor_.select({ foundation::utf16Length(text_), 0 });
    setNeedsDisplay();
}

void TextView::setTypingAttributes(const TextTypingAttributes& attributes)
{
    font = attributes.font;
    textColor = attributes.color;
    textAlignment = attributes.alignment;
    // Negative spacing becomes 0, as AttributedString::setLineSpacing() does, so that code reading
    // the member directly, such as caretIndexOnLine(), agrees with the laid out text.
    lineSpacing = attributes.lineSpacing < 0 ? 0 : attributes.lineSpacing;
    setNeedsDisplay();
}

TextTypingAttributes TextView::typingAttributes() const
{
    return { font, textColor, textAlignment, lineSpacing };
}

// The width lines wrap at. A view 320 wide with side insets of 8 and a padding of 5 leaves 320 -
// 16 - 10 = 294. The minimum of 1 keeps the wrap width positive in a view narrower than its
// margins.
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
    // The added space gives the last line something to measure: empty text, which would measure
    // zero, becomes one line high, and "a\n" becomes two.
    if (measured.empty() || measured.back() == '\n')
        measured += ' ';
    AttributedString s(measured, font);
    s.setLineSpacing(lineSpacing);
    TextLayoutOptions o { { width, kUnlimited }, 0, LineBreakMode::WordWrap };
    return TextMeasurer::shared().measure(s, font, o).height;
}

// Keeps the proposed width and ignores the proposed height. The scrolling methods use the result
// as the height of the whole content.
Size TextView::sizeThatFits(Size size) const
{
    double h = textHeight(text_, textWidth(size.width));
    return { size.width, h + (textContainerInset.top + textContainerInset.bottom) };
}

// Finds the line that holds the end of the range by measuring the text up to it, then moves the
// offset as little as needed. With insets of 8, 20-point lines and a view 100 high at offset 0, an
// end on the sixth line has its bottom at 128, and 128 + 8 - 100 scrolls to 36.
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
    // Clamped last, so neither adjustment can scroll past the top or the end of the content.
    offsetY_ = std::clamp(offset, 0.0, maxOffset);
    setNeedsDisplay();
}

// Unlike TextField, leaves the caret where it was; a tap or a paste then moves it.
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
    editor_.startBlinking();
    setNeedsDisplay();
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
    editor_.stopBlinking();
    // Goes straight to the editor, so the delegate hears that editing ended without a
    // textViewDidChange for the dropped marked text.
    editor_.setMarkedText("");
    setNeedsDisplay();
    if (auto d = delegate_.lock())
        d->textViewDidEndEditing(*this);
}

bool TextView::replaceEditedText(foundation::TextRange range, const std::string& replacement)
{
    if (auto d = delegate_.lock())
        if (auto ok = d->shouldChangeText(*this, range, replacement); ok && !*ok)
            return false;
    // The delegate may have changed the text while it was asked; keep the range inside it.
    std::size_t n = foundation::utf16Length(text_);
    // For a text of 10 units, a range at 8 of length 4 shrinks to length 2, and one at 12 becomes
    // an empty range at 10. The location must be clamped first, or the subtraction below could
    // wrap around.
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    text_ = replaced(text_, range, replacement);
    // The caret follows the replacement before the delegate hears of the change.
    editor_.moveCaret(range.location + foundation::utf16Length(replacement), false);
    setNeedsDisplay();
    if (auto d = delegate_.lock())
        d->textViewDidChange(*this);
    return true;
}

void TextView::setMarkedText(const std::string& text)
{
    // Marked text that did not change is ignored, so the delegate is told only of real changes to
    // what is shown.
    if (text == editor_.markedText())
        return;
    editor_.setMarkedText(text);
    if (auto d = delegate_.lock())
        d->textViewDidChange(*this);
}

foundation::TextRange TextView::markedTextRange() const
{
    if (editor_.markedText().empty())
        return { editor_.caret(), 0 };
    // This range counts in the shown text, with the marked text inserted at the caret; text_
    // itself does not contain it.
    return { editor_.caret(), foundation::utf16Length(editor_.markedText()) };
}

void TextView::insertText(const std::string& text)
{
    editor_.insert(text);
}

void TextView::deleteBackward()
{
    editor_.deleteBackward();
}

bool TextView::performKeyCommand(KeyCommand command, bool extend)
{
    if (!editing_ || !editor_.perform(command, extend))
        return false;
    // Scrolls only after a command the editor accepted, since one it ignored leaves the view where
    // the user scrolled it.
    scrollCaretToVisible();
    return true;
}

bool TextView::pasteSelection(const std::string& text, Point p)
{
    if (!editable)
        return false;
    std::size_t at = caretIndexAt(convertPointFrom(p, nullptr));
    if (becomeFirstResponder()) {
        // The index was taken before focus and is applied after it, so a delegate that scrolls or
        // redraws on begin does not shift the place that was clicked.
        editor_.moveCaret(at, false);
        editor_.insert(text);
        scrollCaretToVisible();
    }
    return true;
}

void TextView::touchesBegan(const Touches& t)
{
    View::touchesBegan(t);
    editor_.pressCancelled();
    // A view that is not editable starts no press, but an earlier one has still been cancelled
    // above.
    if (editable && !t.empty())
        editor_.pressBegan(t.front()->locationIn(this));
}

void TextView::touchesMoved(const Touches& t)
{
    View::touchesMoved(t);
    if (!t.empty())
        editor_.pressMoved(t.front()->locationIn(this));
}

void TextView::touchesCancelled(const Touches& t)
{
    View::touchesCancelled(t);
    editor_.pressCancelled();
}

void TextView::touchesEnded(const Touches& t)
{
    if (editor_.pressEnded())
        return;
    if (!editable || !becomeFirstResponder() || t.empty())
        return;
    editor_.moveCaret(caretIndexAt(t.front()->locationIn(this)), false);
}

// Caret geometry ----

AttributedString TextView::shownText() const
{
    // Indices into this text equal those in text_ up to the caret; past it they are larger by the
    // marked text's length.
    AttributedString s(withMarked(text_, editor_.caret(), editor_.markedText()), font, textColor);
    s.setLineSpacing(lineSpacing);
    return s;
}

// Where the layout's (0, 0) falls in the view. Scrolling lifts it: with a top inset of 8 and an
// offset of 36 it lies at y -28.
Point TextView::layoutOrigin() const
{
    return { textContainerInset.left + lineFragmentPadding, textContainerInset.top - offsetY_ };
}

TextLayoutOptions TextView::layoutOptions() const
{
    return { { textWidth(bounds().width()), kUnlimited }, 0, LineBreakMode::WordWrap };
}

// Takes an index into `shown` and returns the box in view coordinates, scroll included, so it can
// be filled directly.
Rect TextView::caretBoxAt(const AttributedString& shown, std::size_t index) const
{
    Rect c = TextMeasurer::shared().caretRect(shown, font, layoutOptions(), index);
    Point o = layoutOrigin();
    return c.offsetBy(o.x, o.y);
}

Rect TextView::caretRect() const
{
    std::size_t at = editor_.caret() + foundation::utf16Length(editor_.markedText());
    Rect c = caretBoxAt(shownText(), at);
    double maxX = std::max(c.x(), bounds().width() - textContainerInset.right - kCaretWidth);
    return { std::min(c.x(), maxX), c.y() + 1, kCaretWidth, std::max(c.height() - 2, 1.0) };
}

std::size_t TextView::caretIndexAt(Point p) const
{
    Point o = layoutOrigin();
    // Lays out text_ without the marked text, so the result is an index that edits can use as it
    // is.
    AttributedString s(text_, font);
    s.setLineSpacing(lineSpacing);
    return TextMeasurer::shared().caretIndexAt(s, font, layoutOptions(), { p.x - o.x, p.y - o.y });
}

std::optional<std::size_t> TextView::caretIndexOnLine(std::size_t index, int lines) const
{
    AttributedString s(text_, font);
    s.setLineSpacing(lineSpacing);
    TextLayoutOptions o = layoutOptions();
    Rect c = TextMeasurer::shared().caretRect(s, font, o, index);
    // Aims at the middle of the target line; negative `lines` go up. With 20-point lines and a
    // spacing of 4, a caret on the second line (y 24) has its middle at 34, so -1 aims at 10 and 1
    // at 58. From the first line, -1 gives -14 and so nullopt.
    double y = c.y() + c.height() / 2 + lines * (c.height() + lineSpacing);
    Rect last = TextMeasurer::shared().caretRect(s, font, o, foundation::utf16Length(text_));
    if (y < 0 || y > last.maxY())
        return std::nullopt;
    return TextMeasurer::shared().caretIndexAt(s, font, o, { c.x(), y });
}

std::size_t TextView::lineStart(std::size_t index) const
{
    AttributedString s(text_, font);
    s.setLineSpacing(lineSpacing);
    Rect c = TextMeasurer::shared().caretRect(s, font, layoutOptions(), index);
    // An x left of the text makes the line's first index the nearest, and the caret's own middle
    // height keeps the lookup on that line even when it was wrapped.
    return TextMeasurer::shared().caretIndexAt(s, font, layoutOptions(), { -1, c.midY() });
}

std::size_t TextView::lineEnd(std::size_t index) const
{
    AttributedString s(text_, font);
    s.setLineSpacing(lineSpacing);
    Rect c = TextMeasurer::shared().caretRect(s, font, layoutOptions(), index);
    // Far right of any line, but not so far that distances lose their precision.
    return TextMeasurer::shared().caretIndexAt(s, font, layoutOptions(), { 1e6, c.midY() });
}

void TextView::scrollCaretToVisible()
{
    Rect c = caretRect();
    double contentHeight = sizeThatFits(bounds().size).height;
    double maxOffset = std::max(0.0, contentHeight - bounds().height());
    double offset = offsetY_;
    // caretRect() is in view coordinates and one point short at both ends. Adding the offset and
    // giving back those points yields the line's edges in the content: a caret at y 121, 18 high,
    // at offset 0 stands for 120 to 140.
    double top = c.y() - 1 + offsetY_, bottom = c.maxY() + 1 + offsetY_;
    if (top - textContainerInset.top < offset)
        offset = top - textContainerInset.top;
    // Runs second so that, when the line does not fit the view, its bottom wins over its top.
    if (bottom + textContainerInset.bottom > offset + bounds().height())
        offset = bottom + textContainerInset.bottom - bounds().height();
    offset = std::clamp(offset, 0.0, maxOffset);
    if (offset != offsetY_) {
        offsetY_ = offset;
        setNeedsDisplay();
    }
}

bool TextView::isCaretVisible() const
{
    return editing_ && editor_.selection().length == 0 && editor_.isCaretShown();
}

std::optional<Rect> TextView::textInputRect() const
{
    if (!editing_ || !window())
        return std::nullopt;
    return convertRectTo(caretRect(), nullptr);
}

void TextView::editingDisplayChanged(bool caretOnly)
{
    if (!caretOnly) {
        setNeedsDisplay();
        return;
    }
    damageOwnArea(caretRect().insetBy(-kCaretMargin, -kCaretMargin));
}

void TextView::drawRect(GraphicsContext& g, const Rect&)
{
    Rect r = bounds().inset(textContainerInset);
    // Must start at layoutOrigin() and wrap at textWidth(), or the glyphs would part from the
    // caret and the selection. The height makes up for the scrolled part and adds a line: at
    // offset 36, in a view 100 high with a top inset of 8 and 20-point lines, the box runs from
    // -28 to 128, past the bottom edge.
    r = { r.x() + lineFragmentPadding, r.y() - offsetY_,
        std::max(r.width() - 2 * lineFragmentPadding, 1.0),
        offsetY_ + bounds().height() + lineHeight() };
    AttributedString s = shownText();
    g.save();
    g.clipToRect(bounds());
    foundation::TextRange sel = editor_.selection();
    if (editing_ && sel.length > 0 && editor_.markedText().empty()) {
        // One band per line the selection crosses.
        Rect a = caretBoxAt(s, sel.location), b = caretBoxAt(s, sel.end());
        double left = r.x(), right = r.maxX();
        // Compares the tops with some tolerance, as measured positions are fractional and may
        // differ slightly on one line.
        if (std::abs(a.y() - b.y()) < 0.5) {
            g.fillRect({ a.x(), a.y(), b.x() - a.x(), a.height() }, selectionColor());
        } else {
            g.fillRect({ a.x(), a.y(), right - a.x(), a.height() }, selectionColor());
            // The first band runs to the right edge and the last starts at the left one; this
            // block fills all between. With 20-point lines and a selection from y 0 to a line at y
            // 60, it covers 20 to 60. It is skipped when the two lines touch.
            if (b.y() > a.maxY())
                g.fillRect({ left, a.maxY(), right - left, b.y() - a.maxY() }, selectionColor());
            g.fillRect({ left, b.y(), b.x() - left, b.height() }, selectionColor());
        }
    }
    g.drawText(s, r, font, textColor, textAlignment);
    if (!editor_.markedText().empty()) {
        // Both indices count in the shown text, where the marked text starts exactly at the caret.
        std::size_t start = editor_.caret();
        std::size_t end = start + foundation::utf16Length(editor_.markedText());
        Rect a = caretBoxAt(s, start), b = caretBoxAt(s, end);
        if (std::abs(a.y() - b.y()) < 0.5)
            g.strokeLine({ a.x(), a.maxY() - 1 }, { b.x(), b.maxY() - 1 }, 1, textColor);
        else
            g.strokeLine({ r.x(), b.maxY() - 1 }, { b.x(), b.maxY() - 1 }, 1, textColor);
    }
    // Drawn after the text and still inside the clip, so a caret on a line scrolled out of view
    // does not show outside the bounds.
    if (isCaretVisible())
        g.fillRect(caretRect(), Color::tint());
    g.restore();
}

}  // namespace ui

// The body editor's drawing and geometry. The shared TextEditor decides selections, caret moves
// and compositions; every change of the text goes through replaceEditedText into the document,
// so the runs keep their styles. Caret and selection boxes come from TextMeasurer over the
// styled text, so they sit where the drawn glyphs are.
#include "app/UI/Mail_Nav/JTMailBodyView.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kBodyCaretWidth = 2;
constexpr double kBodyCaretMargin = 1;
const ui::Color kBodyCaretColor = ui::Color::rgb(59, 160, 237);
const ui::Color kBodySelectionColor = ui::Color::rgb(92, 154, 254, 0.3);

}  // namespace

JTMailBodyView::JTMailBodyView(const ui::Rect& frame)
    : ui::View(frame)
{
}

// Old composition and caret belong to the previous text, so both are reset; the caret starts at
// index 0.
void JTMailBodyView::setDocument(mailcompose::MailBodyDocument document)
{
    document_ = std::move(document);
    text_ = document_.text();
    editor_.setMarkedText("");
    editor_.moveCaret(0, false);
    setNeedsDisplay();
}

void JTMailBodyView::setCaret(std::size_t index)
{
    editor_.moveCaret(index, false);
}

// Height is unlimited so that text wraps at the view's width and is never cut. Drawing, caret
// boxes and hit tests share these options; different ones would put the caret away from its glyph.
ui::TextLayoutOptions JTMailBodyView::options() const
{
    ui::TextLayoutOptions o;
    o.maxSize = { bounds().width(), ui::kUnlimited };
    return o;
}

// Measures at the width asked about, not the present bounds. An empty document still gets the
// height of one line, leaving room for the caret.
double JTMailBodyView::heightThatFits(double width) const
{
    ui::TextLayoutOptions o;
    o.maxSize = { width, ui::kUnlimited };
    double h = ui::TextMeasurer::shared().measure(document_.attributedString(font), font, o).height;
    return std::max(h, ui::TextMeasurer::shared().lineHeight(font));
}

// Editing ----

void JTMailBodyView::insertText(const std::string& text)
{
    editor_.insert(text);
}

void JTMailBodyView::deleteBackward()
{
    editor_.deleteBackward();
}

// While not editing the editor isn't asked at all, and false tells the caller that the command was
// not used.
bool JTMailBodyView::performKeyCommand(ui::KeyCommand command, bool extend)
{
    return editing_ && editor_.perform(command, extend);
}

void JTMailBodyView::setMarkedText(const std::string& text)
{
    if (text != editor_.markedText())
        editor_.setMarkedText(text);
}

// Indices and lengths are UTF-16 units. The range is cut to the text, location first, so that n -
// location cannot wrap below zero. With 5 units, a range at 3 of length 10 becomes length 2;
// replacing it with "ab" leaves the caret at 5.
bool JTMailBodyView::replaceEditedText(foundation::TextRange range, const std::string& replacement)
{
    const std::size_t n = foundation::utf16Length(text_);
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    document_.replace(range, replacement);
    // text_ mirrors the document and must be refreshed before the caret moves to an index that may
    // exist only in the new text.
    text_ = document_.text();
    editor_.moveCaret(range.location + foundation::utf16Length(replacement), false);
    setNeedsDisplay();
    return true;
}

void JTMailBodyView::didBecomeFirstResponder()
{
    editing_ = true;
    editor_.startBlinking();
    setNeedsDisplay();
    if (onBeginEditing)
        onBeginEditing();
}

void JTMailBodyView::didResignFirstResponder()
{
    editing_ = false;
    editor_.stopBlinking();
    // An unfinished composition is dropped; shownText had only added it to a copy, so the document
    // needs no repair.
    editor_.setMarkedText("");
    setNeedsDisplay();
    if (onEndEditing)
        onEndEditing();
}

void JTMailBodyView::touchesEnded(const ui::Touches& t)
{
    if (t.empty())
        return;
    // Found before focus is taken, since onBeginEditing runs caller code that could change the
    // layout under the touch. The caret is placed last, so the touched spot wins.
    const std::size_t at = caretIndexAtPoint(t.front()->locationIn(this));
    if (!editing_)
        becomeFirstResponder();
    editor_.moveCaret(at, false);
}

std::size_t JTMailBodyView::caretIndexAtPoint(ui::Point p) const
{
    return ui::TextMeasurer::shared().caretIndexAt(
        document_.attributedString(font), font, options(), p);
}

// Geometry ----

ui::AttributedString JTMailBodyView::shownText() const
{
    if (editor_.markedText().empty())
        return document_.attributedString(font);
    mailcompose::MailBodyDocument shown = document_;
    shown.replace({ editor_.caret(), 0 }, editor_.markedText());
    return shown.attributedString(font);
}

ui::Rect JTMailBodyView::caretBoxAt(const ui::AttributedString& shown, std::size_t index) const
{
    return ui::TextMeasurer::shared().caretRect(shown, font, options(), index);
}

ui::Rect JTMailBodyView::caretRect() const
{
    // The caret stands behind the composition: with the editor's caret at 4 and 2 composed units,
    // it is drawn at index 6 of the shown text.
    const std::size_t at = editor_.caret() + foundation::utf16Length(editor_.markedText());
    ui::Rect c = caretBoxAt(shownText(), at);
    return { c.x(), c.y(), kBodyCaretWidth, c.height() };
}

bool JTMailBodyView::isCaretVisible() const
{
    return editing_ && editor_.selection().length == 0 && editor_.isCaretShown();
}

std::optional<ui::Rect> JTMailBodyView::textInputRect() const
{
    // The input method places its window by this: window coordinates, while editing.
    if (!editing_ || !window())
        return std::nullopt;
    // A null target means the window's coordinates.
    return convertRectTo(caretRect(), nullptr);
}

// Aims at the middle of the caret, moved by whole caret heights. For a caret at y 20 and 16 high,
// one line down aims at 44 and one up at 12. From the first line at y 0, going up gives -8, so
// there is no such line and the result is empty.
std::optional<std::size_t> JTMailBodyView::caretIndexOnLine(std::size_t index, int lines) const
{
    const ui::AttributedString s = document_.attributedString(font);
    const ui::TextLayoutOptions o = options();
    const ui::Rect c = ui::TextMeasurer::shared().caretRect(s, font, o, index);
    // Lines of different sizes: a step of the caret's own height lands inside the next line.
    const double y = c.y() + c.height() / 2 + lines * c.height();
    const ui::Rect last
        = ui::TextMeasurer::shared().caretRect(s, font, o, foundation::utf16Length(text_));
    if (y < 0 || y > last.maxY())
        return std::nullopt;
    return ui::TextMeasurer::shared().caretIndexAt(s, font, o, { c.x(), y });
}

std::size_t JTMailBodyView::lineStart(std::size_t index) const
{
    const ui::AttributedString s = document_.attributedString(font);
    const ui::Rect c = ui::TextMeasurer::shared().caretRect(s, font, options(), index);
    // An x left of the text picks the first index of the line as laid out, so a wrapped line
    // counts as a line of its own.
    return ui::TextMeasurer::shared().caretIndexAt(s, font, options(), { -1, c.midY() });
}

std::size_t JTMailBodyView::lineEnd(std::size_t index) const
{
    const ui::AttributedString s = document_.attributedString(font);
    const ui::Rect c = ui::TextMeasurer::shared().caretRect(s, font, options(), index);
    // Far right of any line, but not so far that distances lose their precision.
    return ui::TextMeasurer::shared().caretIndexAt(s, font, options(), { 1e6, c.midY() });
}

void JTMailBodyView::editingDisplayChanged(bool caretOnly)
{
    if (!caretOnly) {
        setNeedsDisplay();
        return;
    }
    // A negative inset enlarges the box by the margin on each side, so the caret's soft edges are
    // repainted too.
    damageOwnArea(caretRect().insetBy(-kBodyCaretMargin, -kBodyCaretMargin));
}

// Drawing ----

void JTMailBodyView::drawRect(ui::GraphicsContext& g, const ui::Rect& /*rect*/)
{
    const ui::AttributedString shown = shownText();
    const foundation::TextRange selection = editor_.selection();
    // No selection is painted during a composition. The bands go down before the text, so the
    // glyphs stay on top of the tint.
    if (editing_ && selection.length > 0 && editor_.markedText().empty()) {
        // One band per line the selection crosses.
        const ui::Rect a = caretBoxAt(shown, selection.location);
        const ui::Rect b = caretBoxAt(shown, selection.end());
        const double left = 0, right = bounds().width();
        if (std::abs(a.y() - b.y()) < 0.5) {
            g.fillRect({ a.x(), a.y(), b.x() - a.x(), a.height() }, kBodySelectionColor);
        } else {
            g.fillRect({ a.x(), a.y(), right - a.x(), a.height() }, kBodySelectionColor);
            if (b.y() > a.maxY())
                g.fillRect({ left, a.maxY(), right - left, b.y() - a.maxY() }, kBodySelectionColor);
            g.fillRect({ left, b.y(), b.x() - left, b.height() }, kBodySelectionColor);
        }
    }
    g.drawText(shown, bounds(), font, textColor, ui::TextAlignment::Left, options());
    if (!editor_.markedText().empty()) {
        // These indices count in the shown text, where the composition begins at the caret.
        const std::size_t start = editor_.caret();
        const std::size_t end = start + foundation::utf16Length(editor_.markedText());
        const ui::Rect a = caretBoxAt(shown, start), b = caretBoxAt(shown, end);
        if (std::abs(a.y() - b.y()) < 0.5)
            g.strokeLine({ a.x(), a.maxY() - 1 }, { b.x(), b.maxY() - 1 }, 1, textColor);
        else
            g.strokeLine({ 0, b.maxY() - 1 }, { b.x(), b.maxY() - 1 }, 1, textColor);
    }
    if (isCaretVisible())
        g.fillRect(caretRect(), kBodyCaretColor);
}

// Selection, marked text and editing keys for the text inputs. Indexes are UTF-16 units and
// always sit on composed character boundaries, so a caret never splits an emoji or a letter
// from its marks. The blink is one timer at a time on foundation::Clock.
#include "platform/ui/internal/TextEditor.h"

#include "platform/ui/TextClipboard.h"

#include <algorithm>
#include <utility>

namespace ui::internal {

// Edits text that the client owns, keeping here the selection, the marked text and the caret's
// blink. The selection runs between anchor_, which stays put while extending, and caret_, which
// moves. An edit asks the client to replace a range and, if it agrees, calls moveCaret, so the
// caret is fitted to the new text. Selection changes end in selectionChanged, which restarts a
// running blink and tells the client to redraw. Mouse selection goes through pressBegan,
// pressMoved, then pressEnded or pressCancelled.
TextEditor::TextEditor(TextEditorClient& client)
    : client_(client)
{
}

TextEditor::~TextEditor()
{
    stopBlinking();
}

std::size_t TextEditor::textLength() const
{
    return foundation::utf16Length(client_.editedText());
}

// Looks up the character that holds the unit before `index`. In "a👍" the index 3 looks at unit 2
// and gives 1, the emoji's start.
std::size_t TextEditor::boundaryBefore(std::size_t index) const
{
    if (index == 0)
        return 0;
    return foundation::rangeOfComposedCharacterSequenceAtIndex(client_.editedText(), index - 1)
        .location;
}

std::size_t TextEditor::boundaryAfter(std::size_t index) const
{
    std::size_t n = textLength();
    if (index >= n)
        return n;
    return foundation::rangeOfComposedCharacterSequenceAtIndex(client_.editedText(), index).end();
}

// The anchor may lie after the caret, so the two are put in order.
foundation::TextRange TextEditor::selection() const
{
    std::size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    return { a, b - a };
}

void TextEditor::select(foundation::TextRange range)
{
    std::size_t n = textLength();
    range.location = std::min(range.location, n);
    // The location is capped first, so the subtraction cannot wrap. In "Hello" a range at 3 of
    // length 10 becomes 3 and 2.
    range.length = std::min(range.length, n - range.location);
    range = foundation::rangeOfComposedCharacterSequencesForRange(client_.editedText(), range);
    anchor_ = range.location;
    caret_ = range.end();
    selectionChanged();
}

void TextEditor::moveCaret(std::size_t index, bool extend)
{
    std::size_t n = textLength();
    index = std::min(index, n);
    // An index inside a character goes back to its start. The text's end holds no character and is
    // kept as it is.
    if (index < n)
        index = foundation::rangeOfComposedCharacterSequenceAtIndex(client_.editedText(), index)
                    .location;
    caret_ = index;
    if (!extend)
        anchor_ = index;
    selectionChanged();
}

void TextEditor::selectionChanged()
{
    // A moved caret shows at once, so the eye can follow it.
    if (isBlinking())
        startBlinking();
    client_.editingDisplayChanged(false);
}

// Replaces the selection with what the client accepts of `typed`. Marked text is dropped whatever
// the outcome. False means the text did not change.
bool TextEditor::insert(const std::string& typed)
{
    marked_.clear();
    const std::string text = client_.acceptedText(typed);
    if (text.empty()) {
        client_.editingDisplayChanged(false);
        return false;
    }
    foundation::TextRange range = selection();
    if (!client_.replaceEditedText(range, text)) {
        client_.editingDisplayChanged(false);
        return false;
    }
    // Counts the accepted text, which may differ from what was typed, and runs after the
    // replacement because moveCaret caps the index to the current text.
    moveCaret(range.location + foundation::utf16Length(text), false);
    return true;
}

// Deletes the selection, or else the whole composed character before the caret. False at the
// text's start or when the client refuses.
bool TextEditor::deleteBackward()
{
    foundation::TextRange range = selection();
    if (range.length == 0) {
        if (caret_ == 0)
            return false;
        range = { boundaryBefore(caret_), caret_ - boundaryBefore(caret_) };
    }
    if (!client_.replaceEditedText(range, ""))
        return false;
    moveCaret(range.location, false);
    return true;
}

// True means the key was handled, even if nothing changed, as with Copy on an empty selection.
// `extend` matters to the moves alone.
bool TextEditor::perform(KeyCommand command, bool extend)
{
    const foundation::TextRange sel = selection();
    const bool collapsed = sel.length == 0;
    // A move with Shift selects, and what it selects is offered as the primary selection.
    auto move = [this, extend](std::size_t index) {
        moveCaret(index, extend);
        if (extend)
            offerPrimarySelection();
        return true;
    };
    switch (command) {
    case KeyCommand::MoveLeft:
        // Left over a selection lands at its start, as desktop editors do.
        return move(!extend && !collapsed ? sel.location : boundaryBefore(caret_));
    case KeyCommand::MoveRight:
        return move(!extend && !collapsed ? sel.end() : boundaryAfter(caret_));
    case KeyCommand::MoveUp:
    case KeyCommand::MoveDown: {
        bool up = command == KeyCommand::MoveUp;
        // Past the first or last line the caret goes to the text's start or end.
        return move(client_.caretIndexOnLine(caret_, up ? -1 : 1).value_or(up ? 0 : textLength()));
    }
    case KeyCommand::MoveToLineStart:
        return move(client_.lineStart(caret_));
    case KeyCommand::MoveToLineEnd:
        return move(client_.lineEnd(caret_));
    case KeyCommand::DeleteForward: {
        foundation::TextRange range = sel;
        if (collapsed)
            range = { caret_, boundaryAfter(caret_) - caret_ };
        if (range.length > 0 && client_.replaceEditedText(range, ""))
            moveCaret(range.location, false);
        return true;
    }
    case KeyCommand::SelectAll:
        anchor_ = 0;
        caret_ = textLength();
        selectionChanged();
        offerPrimarySelection();
        return true;
    case KeyCommand::Copy:
    case KeyCommand::Cut:
        if (collapsed || !client_.allowsCopy())
            return true;
        // Copied before the cut removes it; if the client refuses the removal, the copy stays on
        // the clipboard.
        TextClipboard::shared().setText(foundation::substringWithRange(client_.editedText(), sel));
        if (command == KeyCommand::Cut && client_.replaceEditedText(sel, ""))
            moveCaret(sel.location, false);
        return true;
    case KeyCommand::Paste:
        if (auto text = TextClipboard::shared().text(); text && !text->empty())
            insert(*text);
        return true;
    }
    return false;
}

// Follows the same allowsCopy rule as Copy. An empty selection leaves the earlier primary text in
// place.
void TextEditor::offerPrimarySelection()
{
    foundation::TextRange sel = selection();
    if (sel.length == 0 || !client_.allowsCopy())
        return;
    TextClipboard::shared().setPrimaryText(
        foundation::substringWithRange(client_.editedText(), sel));
}

// Only notes the point; the selection stays until the pointer reaches another caret position.
void TextEditor::pressBegan(Point p)
{
    pressedAt_ = p;
    dragSelecting_ = false;
}

void TextEditor::pressMoved(Point p)
{
    if (!pressedAt_)
        return;
    if (!dragSelecting_) {
        std::size_t from = client_.caretIndexAtPoint(*pressedAt_);
        // A press that has not left its character is still a click.
        if (client_.caretIndexAtPoint(p) == from)
            return;
        if (!client_.beginEditingForSelection()) {
            // Forgetting the press makes further moves do nothing until the next one begins.
            pressedAt_.reset();
            return;
        }
        dragSelecting_ = true;
        // Sets the anchor where the press began; the moves after it extend from there.
        moveCaret(from, false);
    }
    moveCaret(client_.caretIndexAtPoint(p), true);
}

bool TextEditor::pressEnded()
{
    // Read before pressCancelled clears it. The result lets the caller tell a drag from a click.
    const bool dragged = dragSelecting_;
    pressCancelled();
    if (dragged)
        offerPrimarySelection();
    return dragged;
}

void TextEditor::pressCancelled()
{
    pressedAt_.reset();
    dragSelecting_ = false;
}

void TextEditor::setMarkedText(const std::string& text)
{
    if (text == marked_)
        return;
    marked_ = text;
    if (isBlinking())
        startBlinking();
    client_.editingDisplayChanged(false);
}

// Stopping first keeps it to one timer, and the caret starts a full interval in its shown state.
void TextEditor::startBlinking()
{
    stopBlinking();
    caretShown_ = true;
    scheduleBlink();
}

void TextEditor::stopBlinking()
{
    // A clock that is gone took its timers with it.
    if (auto clock = blinkClock_.lock(); blinkTimer_ && clock)
        clock->cancel(*blinkTimer_);
    blinkTimer_.reset();
    blinkClock_.reset();
}

void TextEditor::scheduleBlink()
{
    auto clock = foundation::Clock::shared();
    blinkClock_ = clock;
    // Expires once alive_ is gone, so a late callback returns before touching the editor.
    std::weak_ptr<bool> alive = alive_;
    blinkTimer_ = clock->after(kBlinkSeconds, [this, alive] {
        if (alive.expired())
            return;
        caretShown_ = !caretShown_;
        // Scheduled before the client is told, so a client that stops the blink in response
        // cancels this new timer too.
        scheduleBlink();
        client_.editingDisplayChanged(true);
    });
}

}  // namespace ui::internal

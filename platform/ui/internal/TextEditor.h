// The editing state both text inputs share: the selection (an anchor that stays and a caret
// that moves), an input method's marked text, the caret's blink on the clock, and what the
// desktop's editing keys do to them; a selection the user makes becomes the primary selection. The
// input owns the text and asks its delegate; the editor decides ranges and caret places. Main
// thread only.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui::internal {

// What the editor needs from the input that owns the text.
class TextEditorClient {
public:
    virtual ~TextEditorClient() = default;
    [[nodiscard]] virtual const std::string& editedText() const = 0;
    // Replaces `range` after asking the delegate; false when it refused. On success the editor
    // puts the caret after the replacement.
    virtual bool replaceEditedText(foundation::TextRange range, const std::string& replacement) = 0;
    // The caret index one line above (`lines` < 0) or below the caret at `index`, keeping its x;
    // nullopt on the first or last line.
    [[nodiscard]] virtual std::optional<std::size_t> caretIndexOnLine(
        std::size_t index, int lines) const = 0;
    // Where the line holding `index` starts and ends.
    [[nodiscard]] virtual std::size_t lineStart(std::size_t index) const = 0;
    [[nodiscard]] virtual std::size_t lineEnd(std::size_t index) const = 0;
    // What of typed or pasted `text` the input takes (a one-line field drops line breaks).
    [[nodiscard]] virtual std::string acceptedText(const std::string& text) const { return text; }
    // False for secure entry: its text never leaves through the clipboard.
    [[nodiscard]] virtual bool allowsCopy() const { return true; }
    // The selection, the marked text or the caret's blink changed what is drawn.
    virtual void editingDisplayChanged(bool caretOnly) = 0;
    // The caret index nearest `p`, in the input's bounds coordinates.
    [[nodiscard]] virtual std::size_t caretIndexAtPoint(Point p) const = 0;
    // Starts editing for a selection the mouse makes; false when the input refuses.
    virtual bool beginEditingForSelection() = 0;
};

class TextEditor {
public:
    // The caret shows for this long, then hides for as long.
    static constexpr double kBlinkSeconds = 0.5;

    explicit TextEditor(TextEditorClient& client);
    ~TextEditor();
    TextEditor(const TextEditor&) = delete;
    TextEditor& operator=(const TextEditor&) = delete;

    // Selection ----
    [[nodiscard]] foundation::TextRange selection() const;
    [[nodiscard]] std::size_t caret() const { return caret_; }
    [[nodiscard]] std::size_t anchor() const { return anchor_; }
    // Clamped to the text and widened to whole characters; the caret goes to its end.
    void select(foundation::TextRange range);
    // Moves the caret to `index` (clamped, on a character boundary); `extend` keeps the anchor.
    void moveCaret(std::size_t index, bool extend);

    // Editing ----
    // Replaces the selection (and any marked text) with `text`; false when refused or empty.
    bool insert(const std::string& text);
    // Deletes the selection, else the character before the caret.
    bool deleteBackward();
    // A desktop editing key; false when it does nothing here (there was nothing to do counts
    // as handled, so the key does not travel on). A selection it makes (Shift with a move,
    // select all) becomes the primary selection.
    bool perform(KeyCommand command, bool extend);
    // Makes the selection the user made (with the mouse or the keys) the primary selection, which
    // a middle click pastes elsewhere; nothing when it is empty or the input is secure.
    void offerPrimarySelection();

    // Mouse selection ----
    // A press at `p` (bounds coordinates) that a drag may turn into a selection.
    void pressBegan(Point p);
    // Once the pointer leaves the pressed character, editing starts and the drag selects from
    // that character to the pointer; a refusal to edit ends the press.
    void pressMoved(Point p);
    // Ends the press; true when it was a drag, whose selection becomes the primary selection.
    bool pressEnded();
    void pressCancelled();

    // Marked text ----
    [[nodiscard]] const std::string& markedText() const { return marked_; }
    void setMarkedText(const std::string& text);

    // Caret blink ----
    // Starts the blink with the caret shown (after every edit and move as well).
    void startBlinking();
    void stopBlinking();
    [[nodiscard]] bool isBlinking() const { return blinkTimer_.has_value(); }
    // Whether the caret is drawn now: only while blinking, in its shown half.
    [[nodiscard]] bool isCaretShown() const { return isBlinking() && caretShown_; }

private:
    void selectionChanged();
    void scheduleBlink();
    [[nodiscard]] std::size_t textLength() const;
    [[nodiscard]] std::size_t boundaryBefore(std::size_t index) const;
    [[nodiscard]] std::size_t boundaryAfter(std::size_t index) const;

    TextEditorClient& client_;
    std::size_t anchor_ = 0;
    std::size_t caret_ = 0;
    std::string marked_;
    std::optional<foundation::TimerID> blinkTimer_;
    // The clock the timer is on. Weak: a screen's count-down on that clock may hold the screen
    // and so this editor, and a clock held back would never let either go.
    std::weak_ptr<foundation::Clock> blinkClock_;
    // A timer that was already handed to the main queue when we died finds this gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool caretShown_ = true;
    // Where a press began, while it may still become a drag that selects.
    std::optional<Point> pressedAt_;
    bool dragSelecting_ = false;
};

}  // namespace ui::internal

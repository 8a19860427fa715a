// The responder chain: views and controllers pass touches they do not handle to the next
// responder; the window's first responder receives typed text.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class View;
class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    Point windowLocation;
    Point previousWindowLocation;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
    double timestamp = 0;
    std::weak_ptr<View> view;  // the view hit when the touch began

    // Location in `view`'s coordinates (window coordinates when null).
    [[nodiscard]] Point locationIn(const View* view) const;
};

using Touches = std::vector<std::shared_ptr<Touch>>;

enum class KeyboardType {
    Default,
    NumberPad,
    PhonePad,
    EmailAddress,
    DecimalPad,
    URL,
    ASCIICapable
};
enum class ReturnKeyType { Default, Go, Next, Done, Send, Search, Join };

// What a desktop keyboard's editing keys ask of a text input. The host maps keys to these
// (arrows, Home/End, Delete, Ctrl+A/C/X/V); Shift with a move extends the selection.
enum class KeyCommand {
    MoveLeft,
    MoveRight,
    MoveUp,
    MoveDown,
    MoveToLineStart,
    MoveToLineEnd,
    DeleteForward,
    SelectAll,
    Copy,
    Cut,
    Paste,
};

class Responder {
public:
    virtual ~Responder() = default;

    [[nodiscard]] virtual Responder* nextResponder() const { return nullptr; }

    // Default: pass to the next responder.
    virtual void touchesBegan(const Touches& t);
    virtual void touchesMoved(const Touches& t);
    virtual void touchesEnded(const Touches& t);
    virtual void touchesCancelled(const Touches& t);

    [[nodiscard]] virtual bool canBecomeFirstResponder() const { return false; }
    // False when it cannot, is not in a window, or the current first responder will not give
    // the focus up (shouldYieldFirstResponder).
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    // Asked before another responder takes the focus from this one, as resigning would ask:
    // false keeps it here. A text field asks its delegate, which stores what was typed.
    [[nodiscard]] virtual bool shouldYieldFirstResponder() { return true; }
    [[nodiscard]] bool isFirstResponder() const;
    // Called by the window after the status changed, however it changed (asked for, or taken
    // away because the responder was hidden or left the window).
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }

    // Text input: what the keyboard sends to the first responder.
    [[nodiscard]] virtual bool acceptsText() const { return false; }
    virtual void insertText(const std::string& text) { }
    virtual void deleteBackward() { }
    virtual void returnKeyPressed() { }
    // A desktop editing key; false when this responder does not handle it. `extend` (Shift)
    // moves only the caret end of the selection.
    virtual bool performKeyCommand(KeyCommand command, bool extend) { return false; }
    // A middle click at `p` (window coordinates) pastes `text`, the primary selection, at the
    // character under the pointer, as if typed there. False when this responder takes no text.
    virtual bool pasteSelection(const std::string& text, Point p) { return false; }
    // An input method's composition in progress, shown at the caret and not yet part of the
    // text; empty ends it. The next insertText() commits in its place.
    virtual void setMarkedText(const std::string& text) { }
    [[nodiscard]] virtual const std::string& markedText() const
    {
        static const std::string none;
        return none;
    }
    // The caret (or the composition) in window coordinates, where an input method places its
    // candidate list; nullopt when there is none to show.
    [[nodiscard]] virtual std::optional<Rect> textInputRect() const { return std::nullopt; }
    // The keyboard this responder asks for while it takes text.
    [[nodiscard]] virtual KeyboardType preferredKeyboardType() const
    {
        return KeyboardType::Default;
    }
    // What its return key does, which names the key.
    [[nodiscard]] virtual ReturnKeyType preferredReturnKeyType() const
    {
        return ReturnKeyType::Default;
    }

    // The window this responder shows in, if any.
    [[nodiscard]] virtual Window* responderWindow() const { return nullptr; }
    // The view that shows this responder (itself for a view), or null.
    [[nodiscard]] virtual View* responderView() const { return nullptr; }
    // A weak handle to this responder, empty when it is not owned by a shared_ptr. The window
    // keeps its first responder this way, so a responder that dies is simply gone.
    [[nodiscard]] virtual std::weak_ptr<Responder> weakResponder() { return {}; }
};

}  // namespace ui

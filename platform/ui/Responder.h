// The responder chain: views and controllers pass touches they do not handle to the next
// responder; the window's first responder receives typed text.
#pragma once

#include "platform/ui/Geometry.h"

#include <memory>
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
    // False when it cannot or is not in a window.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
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

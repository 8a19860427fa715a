// The on-screen keyboard: a view that slides up from the bottom of the window when a text
// input becomes first responder and down when it resigns, posting
// "UIKeyboardWillShowNotification" / "UIKeyboardWillHideNotification" with the end frame and
// the animation duration. Tapping a key sends it to the first responder.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// userInfo: a dictionary {x, y, width, height} in window coordinates.
inline constexpr const char* kKeyboardFrameEndKey = "UIKeyboardFrameEndUserInfoKey";
// userInfo: seconds (double).
inline constexpr const char* kKeyboardAnimationDurationKey
    = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr double kKeyboardAnimationDuration = 0.25;

// The end frame carried by a keyboard notification.
[[nodiscard]] Rect keyboardFrameEnd(const foundation::Notification& n);
[[nodiscard]] double keyboardAnimationDuration(const foundation::Notification& n);

class KeyboardView : public View {
public:
    KeyboardView();
    [[nodiscard]] std::string className() const override { return "KeyboardView"; }

    // Height for a window `width` points wide.
    [[nodiscard]] static double heightForWidth(double width);
    [[nodiscard]] bool isShown() const { return shown_; }
    void setKeyboardType(KeyboardType t);
    [[nodiscard]] KeyboardType keyboardType() const { return type_; }
    void setReturnKeyType(ReturnKeyType t);
    [[nodiscard]] ReturnKeyType returnKeyType() const { return returnType_; }
    // The label of the return key for `t`, as the Chinese keyboard names it.
    [[nodiscard]] static std::string returnKeyLabel(ReturnKeyType t);
    // The labels of the keys as drawn now, left to right and top to bottom.
    [[nodiscard]] std::vector<std::string> keyLabels();

    // Called by the window.
    void show(View& window);
    void hide(View& window);

    void drawRect(GraphicsContext& g, const Rect& rect) override;
    void touchesBegan(const Touches& t) override { }
    void touchesEnded(const Touches& t) override;

private:
    struct Key {
        Rect frame;
        std::string label;
        std::string text;  // inserted; "\b" deletes, "\n" is return
    };
    void buildKeys();
    KeyboardType type_ = KeyboardType::Default;
    ReturnKeyType returnType_ = ReturnKeyType::Default;
    bool shown_ = false;
    std::vector<Key> keys_;
};

}  // namespace ui

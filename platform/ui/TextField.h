// A one-line text input. Typed text and deletions go through the delegate's should-change with
// the replaced range in UTF-16 units; accepted edits send the editing-changed event. The caret
// is kept at the end, where the screens' typing happens.
#pragma once

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Control.h"
#include "platform/ui/Text.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    [[nodiscard]] virtual std::optional<bool> textFieldShouldBeginEditing(TextField&)
    {
        return std::nullopt;
    }
    virtual void textFieldDidBeginEditing(TextField&) { }
    [[nodiscard]] virtual std::optional<bool> textFieldShouldEndEditing(TextField&)
    {
        return std::nullopt;
    }
    virtual void textFieldDidEndEditing(TextField&) { }
    [[nodiscard]] virtual std::optional<bool> shouldChangeCharacters(
        TextField&, foundation::TextRange range, const std::string& replacement)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<bool> textFieldShouldClear(TextField&)
    {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<bool> textFieldShouldReturn(TextField&)
    {
        return std::nullopt;
    }
};

enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

class TextField : public Control {
public:
    explicit TextField(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "TextField"; }

    [[nodiscard]] const std::string& text() const { return text_; }
    // Replaces the text without asking the delegate or sending events.
    void setText(const std::string& text);
    std::string placeholder;
    std::optional<Color> placeholderColor;
    Font font = Font::system(17);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    bool secureTextEntry = false;
    KeyboardType keyboard = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    bool clearsOnBeginEditing = false;

    void setLeftView(std::shared_ptr<View> v);
    [[nodiscard]] const std::shared_ptr<View>& leftView() const { return leftView_; }
    TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
    void setRightView(std::shared_ptr<View> v);
    TextFieldViewMode rightViewMode = TextFieldViewMode::Never;

    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
    [[nodiscard]] bool isEditing() const { return editing_; }

    // Rectangles in bounds coordinates.
    [[nodiscard]] Rect textRect() const;
    [[nodiscard]] Rect clearButtonRect() const;
    [[nodiscard]] bool isClearButtonVisible() const;
    // What is drawn: the text, or bullets for secure entry.
    [[nodiscard]] std::string displayedText() const;

    // Responder ----
    [[nodiscard]] bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    [[nodiscard]] bool acceptsText() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override;
    [[nodiscard]] KeyboardType preferredKeyboardType() const override { return keyboard; }
    void didResignFirstResponder() override;

    void touchesEnded(const Touches& t) override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    bool replace(foundation::TextRange range, const std::string& replacement);
    std::string text_;
    std::shared_ptr<View> leftView_;
    std::shared_ptr<View> rightView_;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    bool resigning_ = false;
};

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    [[nodiscard]] virtual std::optional<bool> textViewShouldBeginEditing(TextView&)
    {
        return std::nullopt;
    }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual void textViewDidEndEditing(TextView&) { }
    [[nodiscard]] virtual std::optional<bool> shouldChangeText(
        TextView&, foundation::TextRange range, const std::string& replacement)
    {
        return std::nullopt;
    }
    virtual void textViewDidChange(TextView&) { }
};

// A multi-line text input; the return key inserts a line break unless the delegate refuses it.
class TextView : public View {
public:
    explicit TextView(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "TextView"; }

    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(const std::string& text);
    Font font = Font::system(12);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    bool editable = true;
    KeyboardType keyboard = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    EdgeInsets textContainerInset { 8, 5, 8, 5 };
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }

    [[nodiscard]] bool canBecomeFirstResponder() const override { return editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    [[nodiscard]] bool acceptsText() const override { return editable; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override { insertText("\n"); }
    [[nodiscard]] KeyboardType preferredKeyboardType() const override { return keyboard; }
    void didResignFirstResponder() override;

    void touchesEnded(const Touches& t) override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    bool replace(foundation::TextRange range, const std::string& replacement);
    std::string text_;
    std::weak_ptr<TextViewDelegate> delegate_;
    bool editing_ = false;
};

}  // namespace ui

// The text inputs: a one-line field and a multi-line view. Typed text and deletions go through
// the delegate's should-change with the replaced range in UTF-16 units. While one is first
// responder a caret blinks at its selection (Left/Right/Up/Down/Home/End move it, Shift extends
// the selection, Ctrl+A/C/X/V select, copy, cut and paste through TextClipboard), an input
// method's composition shows underlined at the caret, and a click places the caret at the
// character under it; a drag selects from where it began. A selection made with the mouse or
// the keys becomes the primary selection (never a secure field's), and a middle click pastes the
// primary selection where it clicks. Setting the text puts the caret at its end.
#pragma once

#include "platform/foundation/TextUnits.h"
#include "platform/ui/Control.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextInputMode.h"
#include "platform/ui/internal/TextEditor.h"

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

// Accepted edits send the editing-changed event. A text wider than the field scrolls so the
// caret stays in view.
class TextField : public Control, private internal::TextEditorClient {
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

    // Selection and caret ----
    // UTF-16 units; empty at the caret.
    [[nodiscard]] foundation::TextRange selectedRange() const { return editor_.selection(); }
    // Clamped to the text and widened to whole characters.
    void setSelectedRange(foundation::TextRange range) { editor_.select(range); }
    // Whether the caret is drawn right now (editing, nothing selected, in its blink's shown half).
    [[nodiscard]] bool isCaretVisible() const;
    // The caret's bar in bounds coordinates, where it stands now (shown or not).
    [[nodiscard]] Rect caretRect() const;
    // The caret index nearest to `p` (bounds coordinates).
    [[nodiscard]] std::size_t caretIndexAt(Point p) const;

    // Responder ----
    [[nodiscard]] bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    [[nodiscard]] bool shouldYieldFirstResponder() override;
    [[nodiscard]] bool acceptsText() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override;
    bool performKeyCommand(KeyCommand command, bool extend) override;
    void setMarkedText(const std::string& text) override { editor_.setMarkedText(text); }
    [[nodiscard]] const std::string& markedText() const override { return editor_.markedText(); }
    [[nodiscard]] std::optional<Rect> textInputRect() const override;
    [[nodiscard]] KeyboardType preferredKeyboardType() const override { return keyboard; }
    [[nodiscard]] ReturnKeyType preferredReturnKeyType() const override { return returnKeyType; }
    void didResignFirstResponder() override;
    bool pasteSelection(const std::string& text, Point p) override;

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    // Where the drawn line lies: the text with any marked text at the caret, and its start.
    struct LineLayout {
        std::string shown;
        Rect line;  // the line's box inside textRect()
        double x = 0;  // where the shown text starts (left of line.x when scrolled)
        std::size_t caretIndex = 0;  // the caret's index in `shown`
    };
    [[nodiscard]] LineLayout lineLayout() const;
    // x of index `index` of `shown`, from the text's start.
    [[nodiscard]] double offsetOf(const std::string& shown, std::size_t index) const;
    // The index in displayedText() of text index `index` (bullets count one per character).
    [[nodiscard]] std::size_t displayIndex(std::size_t index) const;

    // Overrides of TextEditorClient:
    [[nodiscard]] const std::string& editedText() const override { return text_; }
    bool replaceEditedText(foundation::TextRange range, const std::string& replacement) override;
    [[nodiscard]] std::optional<std::size_t> caretIndexOnLine(
        std::size_t index, int lines) const override
    {
        return std::nullopt;  // one line: up and down go to the ends
    }
    [[nodiscard]] std::size_t lineStart(std::size_t) const override { return 0; }
    [[nodiscard]] std::size_t lineEnd(std::size_t) const override
    {
        return foundation::utf16Length(text_);
    }
    [[nodiscard]] std::string acceptedText(const std::string& text) const override;
    [[nodiscard]] bool allowsCopy() const override { return !secureTextEntry; }
    void editingDisplayChanged(bool caretOnly) override;
    [[nodiscard]] std::size_t caretIndexAtPoint(Point p) const override { return caretIndexAt(p); }
    bool beginEditingForSelection() override { return becomeFirstResponder(); }

    std::string text_;
    internal::TextEditor editor_ { *this };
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

// The look of typed text: the text view draws its whole text in these.
struct TextTypingAttributes {
    Font font = Font::system(12);
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    double lineSpacing = 0;  // extra points between lines
};

// A multi-line text input. Typing replaces the selected range (UTF-16 units) and leaves an
// empty selection after the inserted text; the return key types "\n", which goes through the
// delegate's should-change like any other text, so a delegate can take it as "send". When the
// text is taller than the view, it scrolls vertically inside it (contentOffsetY); a caret moved
// by a key is scrolled into view.
class TextView : public View, private internal::TextEditorClient {
public:
    explicit TextView(const Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "TextView"; }

    [[nodiscard]] const std::string& text() const { return text_; }
    // Replaces the text without asking the delegate; the selection goes to the end.
    void setText(const std::string& text);
    Font font = Font::system(12);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    // Extra points between lines.
    double lineSpacing = 0;
    bool editable = true;
    KeyboardType keyboard = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    EdgeInsets textContainerInset { 8, 5, 8, 5 };
    // Blank space at each end of a line, inside the insets.
    double lineFragmentPadding = 0;
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }

    // Sets font, colour, alignment and line spacing at once.
    void setTypingAttributes(const TextTypingAttributes& attributes);
    [[nodiscard]] TextTypingAttributes typingAttributes() const;

    // Selection ----
    [[nodiscard]] foundation::TextRange selectedRange() const { return editor_.selection(); }
    // Clamped to the text and widened to whole characters.
    void setSelectedRange(foundation::TextRange range) { editor_.select(range); }
    // Whether the caret is drawn right now (editing, nothing selected, in its blink's shown half).
    [[nodiscard]] bool isCaretVisible() const;
    // The caret's bar in bounds coordinates (scrolling applied), shown or not.
    [[nodiscard]] Rect caretRect() const;
    // The caret index nearest to `p` (bounds coordinates).
    [[nodiscard]] std::size_t caretIndexAt(Point p) const;

    // Measuring and scrolling ----
    // One line's height in the view's font.
    [[nodiscard]] double lineHeight() const { return font.lineHeight(); }
    // The width of `size` and the height the whole text needs at that width, insets
    // included; an empty text needs one line.
    [[nodiscard]] Size sizeThatFits(Size size) const override;
    [[nodiscard]] double contentOffsetY() const { return offsetY_; }
    // Scrolls the least distance that shows the line holding the end of `range`.
    void scrollRangeToVisible(foundation::TextRange range);

    // Responder ----
    [[nodiscard]] bool canBecomeFirstResponder() const override { return editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    [[nodiscard]] bool acceptsText() const override { return editable; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override { insertText("\n"); }
    bool performKeyCommand(KeyCommand command, bool extend) override;
    // The delegate hears textViewDidChange when the composition changes, as when the text
    // does; text() leaves the marked text out until it is committed.
    void setMarkedText(const std::string& text) override;
    [[nodiscard]] const std::string& markedText() const override { return editor_.markedText(); }
    [[nodiscard]] bool hasMarkedText() const { return !editor_.markedText().empty(); }
    // Where the composition stands in the text as drawn (at the caret); empty without one.
    [[nodiscard]] foundation::TextRange markedTextRange() const;
    // The keyboard's input mode while this view takes text.
    [[nodiscard]] const TextInputMode& textInputMode() const { return currentTextInputMode(); }
    [[nodiscard]] std::optional<Rect> textInputRect() const override;
    [[nodiscard]] KeyboardType preferredKeyboardType() const override { return keyboard; }
    [[nodiscard]] ReturnKeyType preferredReturnKeyType() const override { return returnKeyType; }
    void didResignFirstResponder() override;
    bool pasteSelection(const std::string& text, Point p) override;

    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;
    void drawRect(GraphicsContext& g, const Rect& rect) override;

private:
    [[nodiscard]] double textWidth(double viewWidth) const;
    [[nodiscard]] double textHeight(const std::string& text, double width) const;
    // The text as drawn (with any marked text at the caret) and where its layout starts.
    [[nodiscard]] AttributedString shownText() const;
    [[nodiscard]] Point layoutOrigin() const;
    [[nodiscard]] TextLayoutOptions layoutOptions() const;
    // The caret box before index `index` of the shown text, bounds coordinates.
    [[nodiscard]] Rect caretBoxAt(const AttributedString& shown, std::size_t index) const;
    void scrollCaretToVisible();

    // Overrides of TextEditorClient:
    [[nodiscard]] const std::string& editedText() const override { return text_; }
    bool replaceEditedText(foundation::TextRange range, const std::string& replacement) override;
    [[nodiscard]] std::optional<std::size_t> caretIndexOnLine(
        std::size_t index, int lines) const override;
    [[nodiscard]] std::size_t lineStart(std::size_t index) const override;
    [[nodiscard]] std::size_t lineEnd(std::size_t index) const override;
    void editingDisplayChanged(bool caretOnly) override;
    [[nodiscard]] std::size_t caretIndexAtPoint(Point p) const override { return caretIndexAt(p); }
    bool beginEditingForSelection() override { return becomeFirstResponder(); }

    std::string text_;
    internal::TextEditor editor_ { *this };
    double offsetY_ = 0;
    std::weak_ptr<TextViewDelegate> delegate_;
    bool editing_ = false;
};

}  // namespace ui

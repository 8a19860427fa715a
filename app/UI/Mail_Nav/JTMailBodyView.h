// The composer's body: a MailBodyDocument drawn with its styles and edited in place (typed
// text takes the style before the caret). Editing is the text inputs' own (ui::internal::
// TextEditor): a selection, the arrow, Home and End keys (Shift extends), Ctrl+A/C/X/V and an
// input method's composition shown underlined at the caret. It does not scroll; the composer's
// page does, and sizes the view with heightThatFits. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/model/MailBodyDocument.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"
#include "platform/ui/internal/TextEditor.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class JTMailBodyView : public ui::View, private ui::internal::TextEditorClient {
public:
    explicit JTMailBodyView(const ui::Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "JTMailBodyView"; }

    [[nodiscard]] const mailcompose::MailBodyDocument& document() const { return document_; }
    // Replaces the document; the caret goes to the start.
    void setDocument(mailcompose::MailBodyDocument document);
    [[nodiscard]] std::string text() const { return text_; }
    [[nodiscard]] std::size_t caret() const { return editor_.caret(); }
    // Moves the caret (clamped, on a character boundary); nothing stays selected.
    void setCaret(std::size_t index);
    [[nodiscard]] bool isEditing() const { return editing_; }

    // Selection and composition ----
    // UTF-16 units, as the document counts them.
    [[nodiscard]] foundation::TextRange selectedRange() const { return editor_.selection(); }
    // Clamped to the text and widened to whole characters.
    void setSelectedRange(foundation::TextRange range) { editor_.select(range); }
    [[nodiscard]] bool hasMarkedText() const { return !editor_.markedText().empty(); }
    // Whether the caret is drawn right now (editing, nothing selected, in its blink's shown half).
    [[nodiscard]] bool isCaretVisible() const;

    // The height the text needs at `width`, one line at least.
    [[nodiscard]] double heightThatFits(double width) const;

    ui::Font font = ui::Font::system(20);
    ui::Color textColor = ui::Color::black();
    // Called on the main thread when editing begins and ends.
    std::function<void()> onBeginEditing;
    std::function<void()> onEndEditing;

    // Overrides of Responder and View:
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    [[nodiscard]] bool acceptsText() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override { insertText("\n"); }
    bool performKeyCommand(ui::KeyCommand command, bool extend) override;
    // The composition is drawn at the caret in the style before it; text() leaves it out until
    // it is committed.
    void setMarkedText(const std::string& text) override;
    [[nodiscard]] const std::string& markedText() const override { return editor_.markedText(); }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    [[nodiscard]] std::optional<ui::Rect> textInputRect() const override;
    void touchesEnded(const ui::Touches& t) override;
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    [[nodiscard]] ui::TextLayoutOptions options() const;
    // The document as drawn: with any marked text at the caret.
    [[nodiscard]] ui::AttributedString shownText() const;
    [[nodiscard]] ui::Rect caretBoxAt(const ui::AttributedString& shown, std::size_t index) const;
    [[nodiscard]] ui::Rect caretRect() const;

    // Overrides of TextEditorClient:
    [[nodiscard]] const std::string& editedText() const override { return text_; }
    bool replaceEditedText(foundation::TextRange range, const std::string& replacement) override;
    [[nodiscard]] std::optional<std::size_t> caretIndexOnLine(
        std::size_t index, int lines) const override;
    [[nodiscard]] std::size_t lineStart(std::size_t index) const override;
    [[nodiscard]] std::size_t lineEnd(std::size_t index) const override;
    void editingDisplayChanged(bool caretOnly) override;
    [[nodiscard]] std::size_t caretIndexAtPoint(ui::Point p) const override;
    bool beginEditingForSelection() override { return becomeFirstResponder(); }

    mailcompose::MailBodyDocument document_;
    // The document's text, kept beside it for the editor.
    std::string text_;
    ui::internal::TextEditor editor_ { *this };
    bool editing_ = false;
};

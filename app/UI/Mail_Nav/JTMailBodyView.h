// The composer's body: a MailBodyDocument drawn with its styles and edited in place (typed
// text takes the style before the caret). It does not scroll; the composer's page does, and
// sizes the view with heightThatFits. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/model/MailBodyDocument.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class JTMailBodyView : public ui::View {
public:
    explicit JTMailBodyView(const ui::Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "JTMailBodyView"; }

    [[nodiscard]] const mailcompose::MailBodyDocument& document() const { return document_; }
    // Replaces the document; the caret goes to the start.
    void setDocument(mailcompose::MailBodyDocument document);
    [[nodiscard]] std::string text() const { return document_.text(); }
    [[nodiscard]] std::size_t caret() const { return caret_; }
    void setCaret(std::size_t index);
    [[nodiscard]] bool isEditing() const { return editing_; }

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
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    [[nodiscard]] std::optional<ui::Rect> textInputRect() const override;
    void touchesEnded(const ui::Touches& t) override;
    void drawRect(ui::GraphicsContext& g, const ui::Rect& rect) override;

private:
    [[nodiscard]] ui::TextLayoutOptions options() const;

    mailcompose::MailBodyDocument document_;
    std::size_t caret_ = 0;
    bool editing_ = false;
};

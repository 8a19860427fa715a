// A multi-line text view with a grey placeholder shown while it is empty. Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <string>

class UIPlaceHolderTextView : public ui::TextView {
public:
    // Tag of the placeholder label inside the view.
    static constexpr long kPlaceholderTag = 999;

    explicit UIPlaceHolderTextView(const ui::Rect& frame = {});
    [[nodiscard]] std::string className() const override { return "UIPlaceHolderTextView"; }

    [[nodiscard]] const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder);
    [[nodiscard]] const ui::Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const ui::Color& color);
    // Made once the placeholder is not empty; null before.
    [[nodiscard]] std::shared_ptr<ui::Label> placeHolderLabel() const { return label_; }

    // Replaces the text and shows or hides the placeholder. (Call it on this type: the
    // toolkit's setter is not virtual.)
    void setText(const std::string& text);
    // Shows the placeholder exactly when the text is empty.
    void textChanged();

    // Overrides of TextView:
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void layoutSubviews() override;

private:
    void refreshLabel();

    std::string placeholder_;
    ui::Color placeholderColor_ = ui::Color::lightGray();
    std::shared_ptr<ui::Label> label_;
};

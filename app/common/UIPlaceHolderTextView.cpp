// The placeholder label is made when there is first a placeholder to show and refreshed on
// every layout, so it follows the view's font and width.
#include "app/common/UIPlaceHolderTextView.h"

namespace {

constexpr double kLabelInset = 8;

}  // namespace

UIPlaceHolderTextView::UIPlaceHolderTextView(const ui::Rect& frame)
    : ui::TextView(frame)
{
    font = ui::Font::system(16);
}

// An empty string hides an existing label instead of removing it, so a later placeholder reuses
// the same one.
void UIPlaceHolderTextView::setPlaceholder(const std::string& placeholder)
{
    placeholder_ = placeholder;
    refreshLabel();
}

void UIPlaceHolderTextView::setPlaceholderColor(const ui::Color& color)
{
    placeholderColor_ = color;
    refreshLabel();
}

// The base class stores the text first, because textChanged() reads it back through text().
void UIPlaceHolderTextView::setText(const std::string& text)
{
    ui::TextView::setText(text);
    textChanged();
}

void UIPlaceHolderTextView::insertText(const std::string& text)
{
    ui::TextView::insertText(text);
    textChanged();
}

void UIPlaceHolderTextView::deleteBackward()
{
    ui::TextView::deleteBackward();
    textChanged();
}

void UIPlaceHolderTextView::layoutSubviews()
{
    ui::TextView::layoutSubviews();
    refreshLabel();
}

// With no placeholder there is nothing to switch: either no label was made, or refreshLabel() has
// already hidden it.
void UIPlaceHolderTextView::textChanged()
{
    if (placeholder_.empty() || !label_)
        return;
    label_->setAlpha(text().empty() ? 1 : 0);
}

void UIPlaceHolderTextView::refreshLabel()
{
    if (placeholder_.empty()) {
        if (label_)
            label_->setAlpha(0);
        return;
    }
    // Made once and then kept. The height of 0 is provisional: the measuring below replaces it on
    // this same pass.
    if (!label_) {
        label_ = std::make_shared<ui::Label>(
            ui::Rect { kLabelInset, kLabelInset, bounds().width() - 2 * kLabelInset, 0 });
        label_->setLineBreakMode(ui::LineBreakMode::WordWrap);
        label_->setNumberOfLines(0);
        label_->setBackgroundColor(ui::Color::clear());
        label_->setAlpha(0);
        label_->setTag(kPlaceholderTag);
        // Touches on the placeholder go to the text view beneath it, so tapping the words still
        // starts editing.
        label_->setUserInteractionEnabled(false);
        addSubview(label_);
    }
    label_->setFont(font);
    label_->setTextColor(placeholderColor_);
    label_->setText(placeholder_);
    // The inset is taken off both sides: a view 320 wide gives a label 304 wide at x = 8. Font and
    // text are set before measuring, because the height depends on them.
    double width = bounds().width() - 2 * kLabelInset;
    ui::Size fit = label_->sizeThatFits({ width, ui::kUnlimited });
    label_->setFrame({ kLabelInset, kLabelInset, width, fit.height });
    sendSubviewToBack(label_.get());
    // Decides the visibility last, so a label just created with alpha 0 appears if the text is
    // empty.
    textChanged();
}

/*
 * Builds the one-label notice row and works out where its label goes. The frame comes from a
 * static helper that the caller runs first and passes into the constructor, so the row never
 * measures the screen itself. Construction and reuse both set the text through one private setter,
 * which keeps the label's visibility in step with it.
 */
#include "app/UI/conversations/JTSessionListNetworkStatusCell.h"

#include "app/Categories/ui/LayoutScale.h"

#include <algorithm>
#include <utility>

JTSessionListNetworkStatusCell::JTSessionListNetworkStatusCell(ui::TableViewCellStyle style,
    std::string reuseIdentifier, const ui::Rect& labelFrame, const std::string& labelContent)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    setBackgroundColor(ui::Color::rgb(225, 236, 254));
    contentView().setBackgroundColor(ui::Color::rgb(225, 236, 254));
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    label_ = std::make_shared<ui::Label>(labelFrame);
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setFont(ui::Font::system(layout::scaled(kFontSize)));
    label_->setTextColor(ui::Color::rgb(102, 102, 102));
    contentView().addSubview(label_);
    setLabelContent(labelContent);
}

void JTSessionListNetworkStatusCell::reuseCellWithIdentifier(
    const std::string& reuseIdentifier, const std::optional<std::string>& labelContent)
{
    (void)reuseIdentifier;
    if (labelContent)
        setLabelContent(*labelContent);
}

ui::Rect JTSessionListNetworkStatusCell::labelFrameForWidth(double screenWidth)
{
    double width = layout::scaled(kLabelWidth);
    double height = layout::scaled(kLabelHeight);
    // Our labels cut what does not fit: the label is the font's line high, centred on the
    // design's line.
    double line = std::max(height, ui::Font::system(layout::scaled(kFontSize)).lineHeight());
    // At a scale of 1, a 320-point screen and a 14-point line give x = (320 − 300) / 2 = 10 and y
    // = 11 + 6 − 7 = 10, with height 14.
    return { (screenWidth - width) / 2, layout::scaled(kLabelY) + height / 2 - line / 2, width,
        line };
}

void JTSessionListNetworkStatusCell::setLabelContent(const std::string& text)
{
    label_->setText(text);
    label_->setHidden(text.empty());
}

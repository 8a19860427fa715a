/*
 * Builds one folder row entirely in code. The constructor creates both labels with fixed frames in
 * scaled design units, so they need no later layout, and adds the line view without a frame. The
 * line depends on the content view's real size, so layoutSubviews computes its frame at each
 * layout pass.
 */
#include "app/UI/Mail_Nav/JTMailMainCell.h"

#include "app/Categories/ui/LayoutScale.h"

#include "platform/ui/Font.h"

JTMailMainCell::JTMailMainCell(const std::string& folderName, const std::string& unReadCount)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "")
{
    using layout::scaled;
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    name_ = std::make_shared<ui::Label>(ui::Rect { scaled(40), 0, scaled(200), scaled(50) });
    name_->setFont(ui::Font::named("SourceHanSansCN-Normal", scaled(18)));
    name_->setTextColor(ui::Color::rgb(51, 51, 51));
    name_->setText(folderName);
    contentView().addSubview(name_);
    count_ = std::make_shared<ui::Label>(ui::Rect { scaled(260), 0, scaled(40), scaled(50) });
    count_->setFont(ui::Font::named("SourceHanSansCN-Normal", scaled(16)));
    count_->setTextColor(ui::Color::rgb(153, 153, 153));
    count_->setText(unReadCount);
    contentView().addSubview(count_);
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(line_);
}

// The base class lays out first because the line is measured from the content view's bounds. The
// margins here are unscaled: bounds of 375 by 50 give a line from x 15 to 365 at y 49.5, so 15
// free on the left and 10 on the right.
void JTMailMainCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView().bounds();
    line_->setFrame({ 15, b.size.height - 0.5, b.size.width - 25, 0.5 });
}

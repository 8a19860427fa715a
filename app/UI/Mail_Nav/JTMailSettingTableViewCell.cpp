/*
 * Lays out a check mark and a title once, then changes only their content, so a new row and a
 * reused one are filled by the same method.
 */
#include "app/UI/Mail_Nav/JTMailSettingTableViewCell.h"

#include "app/Categories/ui/LayoutScale.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

JTMailSettingTableViewCell::JTMailSettingTableViewCell(
    const std::string& title, bool isSelected, const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    using layout::scaled;
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    // At scale 1 the mark is centred in the 44-high row: 12.5 + 19 + 12.5.
    mark_ = std::make_shared<ui::ImageView>(
        ui::Rect { scaled(11), scaled(12.5), scaled(19), scaled(19) });
    mark_->setImage(ui::Image::named("people_select"));
    contentView().addSubview(mark_);
    title_
        = std::make_shared<ui::Label>(ui::Rect { scaled(40), 0, scaled(280), scaled(kRowHeight) });
    title_->setTextColor(ui::Color::rgb(51, 51, 51));
    title_->setFont(ui::Font::named("SourceHanSansCN-Normal", scaled(15)));
    contentView().addSubview(title_);
    reusableWithTitle(title, isSelected);
}

void JTMailSettingTableViewCell::reusableWithTitle(const std::string& title, bool isSelected)
{
    title_->setText(title);
    // Set both ways each time, since a reused row may still show the mark of the account it held
    // before.
    mark_->setHidden(!isSelected);
}

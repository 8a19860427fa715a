#include "app/UI/workapps/JTApproverSelectCell.h"

#include "app/api/models/JTModels.h"

#include "platform/ui/Screen.h"

#include <utility>

JTApproverSelectCell::JTApproverSelectCell(std::shared_ptr<JTContacter> contact, bool isShowLine)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    const double width = ui::Screen::size().width;
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::white());
    avatar_ = JTAvatarImageView::createWithContacter({ 15, 10, 35, 35 }, contact);
    contentView().addSubview(avatar_);
    // 15 points high at y 20 by the layout; the line box is a little taller than the font, so
    // the label grows about the same centre instead of clipping the glyphs.
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 65, 18, width - 125, 19 });
    nameLabel_->setFont(ui::Font::system(15));
    nameLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    contentView().addSubview(nameLabel_);
    bottomLine_ = std::make_shared<ui::View>(ui::Rect { 15, 54.5, width - 25, 0.5 });
    bottomLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(bottomLine_);
    contact_ = std::move(contact);
    nameLabel_->setText(contact_ ? contact_->name : std::string());
    bottomLine_->setHidden(!isShowLine);
}

void JTApproverSelectCell::reuseCellWithObject(
    std::shared_ptr<JTContacter> contact, bool isShowLine)
{
    contact_ = std::move(contact);
    avatar_->reusedWithContacter(contact_);
    nameLabel_->setText(contact_ ? contact_->name : std::string());
    bottomLine_->setHidden(!isShowLine);
}

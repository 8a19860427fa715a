/*
 * Builds a table row from a picture, a name label and a hairline, created once in the constructor
 * and kept for the life of the cell. The setters write straight into these views and hold no copy
 * of their own, so a reused cell shows its old picture, text, colour and font until each is set
 * again. Positions come only from layoutSubviews.
 */
#include "app/UI/contacts/JTCommonCellWithAvatarAndName.h"

JTCommonCellWithAvatarAndName::JTCommonCellWithAvatarAndName(
    ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier))
{
    avatarView_ = std::make_shared<ui::ImageView>();
    nameLb_ = std::make_shared<ui::Label>();
    nameLb_->setTextColor(ui::Color::rgb(51, 51, 51));
    nameLb_->setFont(ui::Font::system(15));
    sepLine_ = std::make_shared<ui::View>();
    sepLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(avatarView_);
    contentView().addSubview(nameLb_);
    contentView().addSubview(sepLine_);
}

void JTCommonCellWithAvatarAndName::setAvatar(std::shared_ptr<ui::Image> avatar)
{
    avatarView_->setImage(std::move(avatar));
}

void JTCommonCellWithAvatarAndName::setName(const std::string& name)
{
    nameLb_->setText(name);
}

void JTCommonCellWithAvatarAndName::setTextColor(const ui::Color& color)
{
    nameLb_->setTextColor(color);
}

void JTCommonCellWithAvatarAndName::setFont(const ui::Font& font)
{
    nameLb_->setFont(font);
}

void JTCommonCellWithAvatarAndName::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect content = contentView().bounds();
    avatarView_->setFrame({ 20, (content.height() - 35) / 2, 35, 35 });
    const double nameX = avatarView_->frame().maxX() + 20;
    // The picture ends at 20 + 35 = 55, so the name starts at 75 and stops 10 points before the
    // right edge: 235 points wide in a 320-point row.
    nameLb_->setFrame({ nameX, 5, content.width() - 10 - nameX, content.height() - 10 });
    // The line is half a point thick and sits half a point above the bottom edge: in a 55-point
    // row it covers 54 to 54.5.
    sepLine_->setFrame({ 15, content.height() - 0.5 - 0.5, content.width() - 15, 0.5 });
}

/*
 * Lays out one 55-high member row and refills it when the table reuses the cell. The constructor
 * builds the subviews once; reusedWithContacter then replaces the member, the delegate and what
 * shows them. A tap on the edit button reaches the delegate through editBtnAction, which reads the
 * stored member and delegate at tap time.
 */
#include "app/UI/corp/JTCorpMemberCell.h"

#include "app/common/JTAvatarImageView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

JTCorpMemberCell::JTCorpMemberCell(
    std::shared_ptr<JTContacter> contacter, std::weak_ptr<JTCorpMemberCellDelegate> delegate)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
    , contacter_(std::move(contacter))
    , delegate_(std::move(delegate))
{
    const double width = ui::Screen::size().width;
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    // Uses contacter_, because the parameter was moved from above and is null by now.
    avatarView_ = JTAvatarImageView::createWithContacter({ 20, 10, 35, 35 }, contacter_);
    contentView().addSubview(avatarView_);
    // 21 high around the 15-point line's centre: a 15-high frame cuts Chinese glyphs.
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 75, 17, width - 150, 21 });
    nameLabel_->setFont(ui::Font::system(15));
    nameLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    nameLabel_->setText(contacter_ ? contacter_->name : "");
    contentView().addSubview(nameLabel_);
    editButton_ = std::make_shared<ui::Button>(ui::Rect { width - 60, 7, 40, 40 });
    editButton_->setImage(ui::Image::named("edit_icon"));
    // The token dies with the cell, so a button that outlives it calls nothing.
    editButton_->addTarget(
        lifeToken_, [this](ui::Control&) { editBtnAction(); }, ui::ControlEvent::TouchUpInside);
    contentView().addSubview(editButton_);
    // 54.5 + 0.5 = 55, so the line closes the row height that JTCorpMemberVC gives.
    auto line = std::make_shared<ui::View>(ui::Rect { 15, 54.5, width - 25, 0.5 });
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(line);
    setBackgroundColor(ui::Color::white());
}

void JTCorpMemberCell::reusedWithContacter(
    std::shared_ptr<JTContacter> contacter, std::weak_ptr<JTCorpMemberCellDelegate> delegate)
{
    delegate_ = std::move(delegate);
    contacter_ = std::move(contacter);
    avatarView_->reusedWithContacter(contacter_);
    nameLabel_->setText(contacter_ ? contacter_->name : "");
    setBackgroundColor(ui::Color::white());
}

void JTCorpMemberCell::editBtnAction()
{
    // The locked pointer keeps the delegate alive during the call; a gone delegate or a null
    // member makes the tap do nothing.
    if (auto delegate = delegate_.lock(); delegate && contacter_)
        delegate->corpMemberAction(contacter_);
}

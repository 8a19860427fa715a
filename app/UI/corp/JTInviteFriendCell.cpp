/*
 * Shows one contact that can be invited: portrait with initials, name, phone number and an add
 * button. The constructor builds the subviews and ends in fill; reuse stores the new row and calls
 * fill again, so both paths give the same look. A tap goes through inviteBtnAction to the weakly
 * held delegate, with the row stored at that moment.
 */
#include "app/UI/corp/JTInviteFriendCell.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <utility>

JTInviteFriendCell::JTInviteFriendCell(
    JTInviteFriendModel::Row row, std::weak_ptr<JTInviteFriendCellDelegate> delegate, bool hasLine)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
    , row_(std::move(row))
    , delegate_(std::move(delegate))
{
    const double width = ui::Screen::size().width;
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::white());
    portraitImageView_ = std::make_shared<ui::ImageView>();
    portraitImageView_->setFrame({ 20, 10, 35, 35 });
    // Half of 35 makes a circle; the clipping below cuts the image to it.
    portraitImageView_->setCornerRadius(17.5);
    portraitImageView_->setClipsToBounds(true);
    contentView().addSubview(portraitImageView_);
    // Same frame as the portrait and added after it, so the initials lie on top.
    nameLabel_ = std::make_shared<ui::Label>(ui::Rect { 20, 10, 35, 35 });
    nameLabel_->setTextColor(ui::Color::white());
    nameLabel_->setTextAlignment(ui::TextAlignment::Center);
    nameLabel_->setFont(ui::Font::system(14));
    contentView().addSubview(nameLabel_);
    // At width 375 the title ends at 299 and the button begins at 309.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect { 75, 10, width - 151, 18 });
    titleLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    titleLabel_->setFont(ui::Font::system(15));
    contentView().addSubview(titleLabel_);
    detailLabel_ = std::make_shared<ui::Label>(ui::Rect { 75, 32, 200, 16 });
    detailLabel_->setTextColor(ui::Color::rgb(102, 102, 102));
    detailLabel_->setFont(ui::Font::system(12));
    contentView().addSubview(detailLabel_);
    // Shown: without it nobody could be invited from the list.
    inviteBtn_ = std::make_shared<ui::Button>(ui::Rect { width - 66, 15.5, 46, 24 });
    inviteBtn_->titleLabel().setFont(ui::Font::system(13));
    inviteBtn_->addTarget(
        lifeToken_, [this](ui::Control&) { inviteBtnAction(); }, ui::ControlEvent::TouchUpInside);
    contentView().addSubview(inviteBtn_);
    bottomLine_ = std::make_shared<ui::View>(ui::Rect { 15, 54.5, width - 25, 0.5 });
    bottomLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(bottomLine_);
    // Comes last, because fill writes to all the subviews made above.
    fill(hasLine);
}

void JTInviteFriendCell::reusedWithInviteFriendObject(
    JTInviteFriendModel::Row row, std::weak_ptr<JTInviteFriendCellDelegate> delegate, bool hasLine)
{
    row_ = std::move(row);
    delegate_ = std::move(delegate);
    fill(hasLine);
}

// The button's look is set in full for both states, since a reused cell still carries the last
// row's. A null row gives empty texts and an enabled button, whose tap inviteBtnAction then
// ignores.
void JTInviteFriendCell::fill(bool hasLine)
{
    const std::string name = row_ ? row_->contacterName : "";
    portraitImageView_->setImage(ui::Image::named(JTInviteFriendModel::portraitImageName(name)));
    nameLabel_->setText(JTInviteFriendModel::initials(name));
    titleLabel_->setText(name);
    detailLabel_->setText(row_ ? row_->phoneNum : "");
    const bool appended = row_ && row_->isAppended;
    inviteBtn_->setTitle(appended ? "已添加" : "添加");
    inviteBtn_->setTitleColor(appended ? ui::Color::rgb(204, 204, 204) : ui::Color::white());
    inviteBtn_->setBackgroundColor(appended ? ui::Color::clear() : ui::Color::rgb(255, 211, 89));
    inviteBtn_->setCornerRadius(appended ? 0 : 3);
    inviteBtn_->setEnabled(!appended);
    bottomLine_->setHidden(!hasLine);
}

// Leaves the button as it is; "已添加" appears only when fill runs again with isAppended set.
void JTInviteFriendCell::inviteBtnAction()
{
    if (auto delegate = delegate_.lock(); delegate && row_)
        delegate->inviteFriendAction(row_);
}

/*
 * Builds a table row for one contact, with a button that reports its tap to a delegate. The
 * constructor makes the subviews once and without a contact; setContacter() then fills in the
 * avatar and the name, and may be called again when the row is reused. A tap hands the delegate
 * the cell itself, from which contacter() tells whose row it was.
 */
#include "app/UI/tasks/JTTaskDeleteMemberCell.h"

#include "app/api/models/JTModels.h"
#include "app/common/JTAvatarImageView.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

JTTaskDeleteMemberCell::JTTaskDeleteMemberCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::white());
    avatar_ = JTAvatarImageView::createWithContacter({ 15, 10, 35, 35 }, nullptr);
    nameLabel_ = std::make_shared<ui::Label>();
    nameLabel_->setFont(ui::Font::system(15));
    nameLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    phoneLabel_ = std::make_shared<ui::Label>();
    phoneLabel_->setFont(ui::Font::system(12));
    phoneLabel_->setTextColor(ui::Color::rgb(102, 102, 102));
    optionButton_ = std::make_shared<ui::Button>();
    optionButton_->setImage(ui::Image::named("删除成员"));
    // Capturing `this` is safe: the button is this cell's own subview.
    optionButton_->addAction(
        [this](ui::Control&) {
            if (auto d = delegate_.lock())
                d->taskMemberShouldDelete(*this);
        },
        ui::ControlEvent::TouchUpInside);
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    // The element type is spelled out because the pointers are of different view classes, from
    // which none could be deduced.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             avatar_, nameLabel_, phoneLabel_, optionButton_, line_ })
        contentView().addSubview(v);
}

void JTTaskDeleteMemberCell::setContacter(std::shared_ptr<JTContacter> contacter)
{
    contacter_ = std::move(contacter);
    avatar_->reusedWithContacter(contacter_);
    // A null contact clears the name, so a reused row does not keep the previous one.
    nameLabel_->setText(contacter_ ? contacter_->name : std::string());
}

void JTTaskDeleteMemberCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    // Positions follow the screen's width, not the cell's. On a screen 320 wide the button spans
    // 255 to 295; the line at 54 ends at 55, which is kRowHeight.
    const double width = ui::Screen::size().width;
    nameLabel_->setFrame({ 65, 15, 100, 25 });
    phoneLabel_->setFrame({ 165, 17, 150, 20 });
    optionButton_->setFrame({ width - 65, 7, 40, 40 });
    line_->setFrame({ 15, 54, width - 30, 1 });
}

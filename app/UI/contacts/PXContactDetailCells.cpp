/*
 * Builds and lays out three kinds of table row for a person's details. Each constructor makes the
 * views once and adds them to the content view, and layoutSubviews places them from the row's
 * current size. Owners write texts through the accessors; a tap reads the text back from the view
 * and passes it to the owner's callback, so the number shown is the number used. A callback that
 * was not set makes its button do nothing.
 */
#include "app/UI/contacts/PXContactDetailCells.h"

#include "app/UI/contacts/internal/ContactsLook.h"

using namespace contactsinternal;

PXContactPhoneMessageCell::PXContactPhoneMessageCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    // This frame is provisional; layoutSubviews replaces it.
    contentLabel_ = makeLabel({ 15, 9, 100, 12 }, 12, rgb(162, 164, 168));
    field_ = std::make_shared<ui::TextField>();
    field_->font = ui::Font::system(15);
    field_->textColor = rgb(47, 50, 56);
    // The field only displays: without touches it cannot be edited, so a tap reports what the
    // owner wrote.
    field_->setUserInteractionEnabled(false);
    callBtn_ = std::make_shared<ui::Button>();
    callBtn_->addAction(
        [this](ui::Control&) {
            if (onCall)
                onCall(field_->text());
        },
        ui::ControlEvent::TouchUpInside);
    callImageView_ = std::make_shared<ui::ImageView>(skinIcon("icon_phone"));
    callImageView_->setUserInteractionEnabled(false);
    messageBtn_ = std::make_shared<ui::Button>();
    messageBtn_->addAction(
        [this](ui::Control&) {
            if (onMessage)
                onMessage(field_->text());
        },
        ui::ControlEvent::TouchUpInside);
    messageImageView_ = std::make_shared<ui::ImageView>(skinIcon("icon_email"));
    messageImageView_->setUserInteractionEnabled(false);
    bottomLine_ = std::make_shared<ui::View>();
    bottomLine_->setBackgroundColor(rgb(220, 220, 220));
    // Later views lie on top, so the icons cover their buttons. That is why the icons refuse
    // touches.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> { contentLabel_, field_,
             callBtn_, callImageView_, messageBtn_, messageImageView_, bottomLine_ })
        contentView().addSubview(v);
}

// The icon is a sibling of the button, not its child, so both must be switched together.
// isCallShown looks at the button alone.
void PXContactPhoneMessageCell::setCallShown(bool shown)
{
    callBtn_->setHidden(!shown);
    callImageView_->setHidden(!shown);
}

void PXContactPhoneMessageCell::setMessageShown(bool shown)
{
    messageBtn_->setHidden(!shown);
    messageImageView_->setHidden(!shown);
}

// Controls are placed from the right edge. At 375 by 65 the message button starts at 330 and its
// icon at 340; the call button starts at 278 and its icon at 288. Hidden controls keep their
// places, so the call button does not move when the message button is hidden.
void PXContactPhoneMessageCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const double w = contentView().bounds().width();
    const double h = contentView().bounds().height();
    contentLabel_->setFrame({ 15, 7, 100, 16 });
    field_->setFrame({ 15, 9 + 12 + 15, w - 15 - 10, 20 });
    messageBtn_->setFrame({ w - 11 - 34, (h - 38) / 2, 34, 38 });
    messageImageView_->setFrame({ w - 21 - 14, (h - 18) / 2, 14, 18 });
    // Depends on the message button's new frame, so that one must be set first.
    callBtn_->setFrame({ messageBtn_->frame().minX() - 12 - 40, (h - 40) / 2, 40, 40 });
    callImageView_->setFrame({ messageImageView_->frame().minX() - 32 - 20, (h - 20) / 2, 20, 20 });
    // The line takes the last point of the row's height.
    bottomLine_->setFrame({ 0, h - 1, w, 1 });
}

PXContactDetailDepartmentCell::PXContactDetailDepartmentCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    // Both labels start with empty frames and get their places in layoutSubviews.
    contentLabel_ = makeLabel({}, 15, rgb(162, 164, 168));
    contentDetailLabel_ = makeLabel({}, 15, rgb(47, 50, 56));
    contentDetailLabel_->setTextAlignment(ui::TextAlignment::Right);
    bottomLine_ = std::make_shared<ui::View>();
    bottomLine_->setBackgroundColor(rgb(220, 220, 220));
    contentView().addSubview(contentLabel_);
    contentView().addSubview(contentDetailLabel_);
    contentView().addSubview(bottomLine_);
}

void PXContactDetailDepartmentCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const double w = contentView().bounds().width();
    const double h = contentView().bounds().height();
    contentLabel_->setFrame({ 15, (h - 20) / 2, 50, 20 });
    // The value runs from 70 to 15 points before the right edge, 290 wide in a row of 375. The
    // lower bound stops a row narrower than 85 from giving a negative width.
    contentDetailLabel_->setFrame({ 70, (h - 20) / 2, std::max(0.0, w - 15 - 70), 20 });
    bottomLine_->setFrame({ 0, h - 1, w, 1 });
}

PXContactDetailPhoneCell::PXContactDetailPhoneCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    contentLabel_ = makeLabel({}, 15, rgb(0, 122, 255));
    contentTypeLabel_ = makeLabel({}, 15, rgb(0, 122, 255));
    leftBtn_ = std::make_shared<ui::Button>();
    leftBtn_->setTitle("电话");
    leftBtn_->setTitleColor(ui::Color::white());
    leftBtn_->setBackgroundColor(rgb(0, 122, 255));
    // The value is read from contentLabel_ on each tap; contentTypeLabel_ is never reported.
    leftBtn_->addAction(
        [this](ui::Control&) {
            if (onPhone)
                onPhone(contentLabel_->text());
        },
        ui::ControlEvent::TouchUpInside);
    rightBtn_ = std::make_shared<ui::Button>();
    rightBtn_->setTitle("短信");
    rightBtn_->setTitleColor(ui::Color::white());
    rightBtn_->setBackgroundColor(rgb(162, 120, 80));
    rightBtn_->addAction(
        [this](ui::Control&) {
            if (onMessage)
                onMessage(contentLabel_->text());
        },
        ui::ControlEvent::TouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             contentLabel_, contentTypeLabel_, leftBtn_, rightBtn_ })
        contentView().addSubview(v);
}

void PXContactDetailPhoneCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const double w = contentView().bounds().width();
    const double h = contentView().bounds().height();
    // Two buttons of 48 points fill the row's height side by side: in a row of 375 they start at
    // 279 and 327.
    rightBtn_->setFrame({ w - 48, 0, 48, h });
    leftBtn_->setFrame({ w - 96, 0, 48, h });
    // Boxes a little taller than the 15-point glyphs, centred on the row, so none is cut.
    contentLabel_->setFrame({ 15, h / 2 - 20, std::max(0.0, w - 96 - 20 - 15), 19 });
    // Both labels end 20 points before the buttons, 244 wide in a row of 375. With a height of 65
    // the upper box covers 12.5 to 31.5 and this one 33.5 to 52.5, so they do not overlap.
    contentTypeLabel_->setFrame({ 15, h / 2 + 1, std::max(0.0, w - 96 - 20 - 15), 19 });
}

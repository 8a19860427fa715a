/*
 * Draws one phone-book row with avatar, name, first number and a call button, and passes a tap on
 * the button to a delegate. Views and the tap action are set up once; reusing the cell only swaps
 * the contact, the delegate and the bottom line.
 */
#include "app/UI/contacts/PXContactOldCell.h"

#include "app/Categories/ui/NSUtilAvatar.h"
#include "app/UI/contacts/PXContactModel.h"
#include "app/UI/contacts/internal/ContactsLook.h"

#include "platform/ui/Screen.h"

using namespace contactsinternal;

std::shared_ptr<PXContactOldCell> PXContactOldCell::create(
    std::shared_ptr<PXContactModel> contactModel, std::weak_ptr<PXCallBtnClickDelegate> delegate,
    std::string reuseIdentifier, bool hasBottomLine)
{
    auto cell = std::shared_ptr<PXContactOldCell>(new PXContactOldCell(std::move(reuseIdentifier)));
    // The action is added here because the constructor has no shared pointer to the cell yet. It
    // holds a weak one, since the cell owns the button and the button its action, and a strong
    // pointer would close a cycle.
    std::weak_ptr<ui::View> weak = cell;
    cell->callBtn_->addAction(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<PXContactOldCell>(weak.lock()))
                self->callBtnAction();
        },
        ui::ControlEvent::TouchUpInside);
    cell->reusedWithContactModel(std::move(contactModel), std::move(delegate), hasBottomLine);
    return cell;
}

PXContactOldCell::PXContactOldCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier))
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    // Frames are fixed from the screen width at creation. At 375 points the name spans 75 to 299
    // and the button 309 to 355.
    const double w = ui::Screen::size().width;
    iconImageView_ = std::make_shared<ui::ImageView>(ui::Rect { 20, 10, 35, 35 });
    iconImageView_->setBackgroundColor(ui::Color::lightGray());
    // Half of the 35-point side, which makes the picture a circle once it is clipped.
    iconImageView_->setCornerRadius(17.5);
    iconImageView_->setClipsToBounds(true);
    // The name stops 10 points before the call button.
    nameLabel_ = makeLabel({ 75, 10, w - 151, 18 }, 15, rgb(51, 51, 51));
    phoneLabel_ = makeLabel({ 75, 32, 200, 16 }, 12, rgb(102, 102, 102));
    // Centred on the avatar: 15.5 + 12 and 10 + 17.5 both give 27.5. The bottom line ends at 55,
    // so the layout expects a row of that height.
    callBtn_ = std::make_shared<ui::Button>(ui::Rect { w - 66, 15.5, 46, 24 });
    callBtn_->setTitle("电话");
    callBtn_->setTitleColor(ui::Color::white());
    callBtn_->titleLabel().setFont(ui::Font::system(13));
    callBtn_->setBackgroundColor(rgb(255, 211, 89));
    callBtn_->setCornerRadius(3);
    bottomLine_ = std::make_shared<ui::View>(ui::Rect { 15, 54.5, w - 25, 0.5 });
    bottomLine_->setBackgroundColor(rgb(220, 220, 220));
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>> {
             iconImageView_, nameLabel_, phoneLabel_, callBtn_, bottomLine_ })
        contentView().addSubview(v);
}

void PXContactOldCell::reusedWithContactModel(std::shared_ptr<PXContactModel> contactModel,
    std::weak_ptr<PXCallBtnClickDelegate> delegate, bool hasBottomLine)
{
    // An empty contact stands in for null, so fill and callBtnAction can use contactModel_ without
    // a check.
    contactModel_ = contactModel ? std::move(contactModel) : std::make_shared<PXContactModel>();
    delegate_ = std::move(delegate);
    fill(hasBottomLine);
}

void PXContactOldCell::fill(bool hasBottomLine)
{
    // Always set, so a refilled row never keeps the previous person's picture.
    iconImageView_->setImage(contactModel_->headImage
            ? contactModel_->headImage
            : NSUtil::makeDefaultAvatarImage(contactModel_->fullName, false));
    nameLabel_->setText(contactModel_->fullName);
    phoneLabel_->setText(contactModel_->firstPhone);
    bottomLine_->setHidden(!hasBottomLine);
}

// Reads the contact at the time of the tap, so a reused cell reports the person it shows now. If
// the delegate is gone, the tap does nothing.
void PXContactOldCell::callBtnAction()
{
    if (auto delegate = delegate_.lock())
        delegate->callBtnClick(contactModel_);
}

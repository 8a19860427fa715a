// The inviter page: one rule for the number on both paths (empty, or 1 to 11 ASCII digits).
#include "app/UI/corp/JTInviteCodeVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/corp/internal/CorpRules.h"
#include "app/common/Alert.h"

#include "platform/ui/NavigationController.h"

// With the opener's object both pages see the same running state; the null test comes before the
// move, so the pointer is still intact when read.
JTInviteCodeVC::JTInviteCodeVC(std::shared_ptr<CorpCreation> creation)
    : creation_(creation ? std::move(creation) : std::make_shared<CorpCreation>())
{
}

void JTInviteCodeVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());

    invitorLabel_ = std::make_shared<ui::Label>(
        ui::Rect { 0, layout::scaled(35), layout::scaled(375), layout::scaled(24) });
    invitorLabel_->setText(kHeading);
    invitorLabel_->setTextAlignment(ui::TextAlignment::Center);
    invitorLabel_->setTextColor(ui::Color::black());
    invitorLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", layout::scaled(22)));
    view()->addSubview(invitorLabel_);

    numberField_ = std::make_shared<JTTextField>(
        ui::Rect { layout::scaled(15), invitorLabel_->frame().maxY() + layout::scaled(50),
            layout::scaled(345), layout::scaled(50) });
    numberField_->placeholder = "手机号";
    numberField_->keyboard = ui::KeyboardType::NumberPad;
    // An unset number and an empty one both mean no inviter and leave the field empty.
    if (invitePhoneCode && !invitePhoneCode->empty())
        numberField_->setText(*invitePhoneCode);
    std::weak_ptr<JTInviteCodeVC> weak
        = std::static_pointer_cast<JTInviteCodeVC>(shared_from_this());
    numberField_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->textFieldDidChange();
        },
        ui::ControlEvent::EditingChanged);
    view()->addSubview(numberField_);

    certainButton_ = std::make_shared<JTButton>(
        ui::Rect { layout::scaled(15), numberField_->frame().maxY() + layout::scaled(47),
            layout::scaled(345), layout::scaled(43) });
    certainButton_->setTitle("确定");
    // Tests that a name was handed in, not that it has text: an empty number is a valid answer for
    // such an opener, so the button starts enabled.
    certainButton_->setEnabled(CopName.has_value());
    certainButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->certainButtonClick();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(certainButton_);
}

// Warns while typing but does not disable the button for a bad number; certainButtonClick checks
// again. With 11 digits nothing shows, the 12th brings the toast, and clearing the field is valid.
void JTInviteCodeVC::textFieldDidChange()
{
    const std::string& text = numberField_->text();
    certainButton_->setEnabled(!text.empty() || CopName.has_value());
    if (!corprules::isValidInviterPhone(text))
        Alert::showPopInfoWithTimeout(view(), corprules::kBadInviterText);
}

void JTInviteCodeVC::certainButtonClick()
{
    const std::string text = numberField_->text();
    if (!corprules::isValidInviterPhone(text)) {
        Alert::showPopInfoWithTimeout(view(), corprules::kBadInviterText);
        return;
    }
    // A non-empty name creates the corp and returns without popping here; a missing or empty name
    // falls through to handing the number back.
    if (CopName && !CopName->empty()) {
        creation_->createAndEnter(*CopName, text, view());
        return;
    }
    // The number may be empty, which overwrites one set earlier. A delegate that is gone is
    // skipped and the page still closes.
    if (auto target = delegate.lock())
        target->setInviteCode(text);
    if (auto nav = navigationController())
        nav->popViewController(true);
}

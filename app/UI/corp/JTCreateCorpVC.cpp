// The create page: a thin view over CorpCreation.
#include "app/UI/corp/JTCreateCorpVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/corp/JTInviteCodeVC.h"
#include "app/UI/corp/internal/CorpRules.h"

#include "platform/device/Analytics.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

// The page shares this object with the invite page it opens, so a corp made through either is
// known to both.
JTCreateCorpVC::JTCreateCorpVC()
    : creation_(std::make_shared<CorpCreation>())
{
}

void JTCreateCorpVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());

    // Each view hangs from the one above by maxY. With a scale of 1 the heading ends at 59, the
    // field spans 109 to 159, the create button 206 to 249, and the invite-code button starts at
    // 264.
    corpLabel_ = std::make_shared<ui::Label>(
        ui::Rect { 0, layout::scaled(35), layout::scaled(375), layout::scaled(24) });
    corpLabel_->setText(kHeading);
    corpLabel_->setTextAlignment(ui::TextAlignment::Center);
    corpLabel_->setTextColor(ui::Color::rgb(51, 51, 51));
    corpLabel_->setFont(ui::Font::named("SourceHanSansCN-Normal", layout::scaled(22)));
    view()->addSubview(corpLabel_);

    corpTextField_ = std::make_shared<JTTextField>(ui::Rect { layout::scaled(15),
        corpLabel_->frame().maxY() + layout::scaled(50), layout::scaled(345), layout::scaled(50) });
    corpTextField_->placeholder = kPlaceholder;
    // The closures belong to controls this page owns, so they hold the page weakly; a strong
    // pointer would form a cycle.
    std::weak_ptr<JTCreateCorpVC> weak
        = std::static_pointer_cast<JTCreateCorpVC>(shared_from_this());
    corpTextField_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->textFieldDidChange();
        },
        ui::ControlEvent::EditingChanged);
    view()->addSubview(corpTextField_);

    createButton_ = std::make_shared<JTButton>(
        ui::Rect { layout::scaled(15), corpTextField_->frame().maxY() + layout::scaled(47),
            layout::scaled(345), layout::scaled(43) });
    createButton_->setTitle("创建");
    // Matches the empty field; textFieldDidChange enables it once there is text.
    createButton_->setEnabled(false);
    createButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->createClicked();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(createButton_);

    inviteCodeButton_ = std::make_shared<ui::Button>(
        ui::Rect { ui::Screen::size().width - 70, createButton_->frame().maxY() + 15, 55, 20 });
    inviteCodeButton_->setTitle("邀请码");
    inviteCodeButton_->setTitleColor(JTButton::skinColor());
    inviteCodeButton_->titleLabel().setFont(ui::Font::system(13));
    inviteCodeButton_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->inviteCodeButtonClicked();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(inviteCodeButton_);

    corpTextField_->becomeFirstResponder();
}

void JTCreateCorpVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

void JTCreateCorpVC::textFieldDidChange()
{
    // A name of 51 ASCII letters comes back as 50 and is written back; one within the limit equals
    // its cut, so normal typing leaves the field alone.
    std::string cut = corprules::cutToUnits(corpTextField_->text(), corprules::kCorpNameUnits);
    if (cut != corpTextField_->text())
        corpTextField_->setText(cut);
    createButton_->setEnabled(!cut.empty());
}

void JTCreateCorpVC::inviteCodeButtonClicked()
{
    auto page = std::make_shared<JTInviteCodeVC>(creation_);
    // Set before the push, since the page reads these in viewDidLoad. CopName always holds a value
    // here, even an empty one, and on an empty name the page hands the number back instead of
    // creating a corp.
    page->CopName = corpTextField_->text();
    page->delegate = std::static_pointer_cast<JTCreateCorpVC>(shared_from_this());
    page->invitePhoneCode = inviteCode_;
    if (auto nav = navigationController())
        nav->pushViewController(page, true);
}

void JTCreateCorpVC::createClicked()
{
    // isRunning also covers a creation started on the invite page, as both use creation_.
    // Returning before the event keeps ignored taps out of the count.
    if (corpTextField_->text().empty() || creation_->isRunning())
        return;
    device::Analytics::shared()->event("Creat_Corp");
    creation_->createAndEnter(corpTextField_->text(), inviteCode_.value_or(""), view());
}

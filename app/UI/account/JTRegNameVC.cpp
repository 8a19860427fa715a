// The name step of the registration road. The name is stored exactly as typed: no trimming,
// no character rule; only the length is held to 20 while typing.
#include "app/UI/account/JTRegNameVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTRegPhoneVC.h"
#include "app/UI/account/internal/ProfileForms.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/ReturnClicksButton.h"

#include "platform/ui/NavigationController.h"

using layout::scaled;

void JTRegNameVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());

    // Each y is derived from the frame above, so changing one height moves everything below it. In
    // design units the title spans 35 to 59, the hint 64 to 79, the field 109 to 159 and the
    // button 206 to 249.
    double y = scaled(35);
    nameLabel_ = profileforms::addLabel(*view(), { 0, y, scaled(375), scaled(24) }, "你的姓名", 22,
        ui::Color::rgb(51, 51, 51), ui::TextAlignment::Center);
    y = nameLabel_->frame().maxY() + scaled(5);
    descLabel_ = profileforms::addLabel(*view(), { 0, y, scaled(375), scaled(15) },
        "使用真实姓名有助于工作伙伴轻松发现你", 12, ui::Color::rgb(153, 153, 153),
        ui::TextAlignment::Center);

    y = descLabel_->frame().maxY() + scaled(30);
    nameTextField_
        = std::make_shared<JTTextField>(ui::Rect { scaled(15), y, scaled(345), scaled(50) });
    nameTextField_->placeholder = "请输入你的全名";
    // The field belongs to this screen's view, which the screen owns.
    nameTextField_->addAction(
        [this](ui::Control&) { textFieldDidChange(); }, ui::ControlEvent::EditingChanged);
    view()->addSubview(nameTextField_);

    y = nameTextField_->frame().maxY() + scaled(47);
    nextButton_ = std::make_shared<JTButton>(ui::Rect { scaled(15), y, scaled(345), scaled(43) });
    nextButton_->setTitle("下一步");
    nextButton_->setEnabled(false);
    nextButton_->addAction(
        [this](ui::Control&) { nextClicked(); }, ui::ControlEvent::TouchUpInside);
    view()->addSubview(nextButton_);
    // The delegate is given the finished button, so it can only be made after nextButton_.
    returnClicks_ = std::make_shared<ReturnClicksButton>(nextButton_);
    nameTextField_->setDelegate(returnClicks_);
}

// Runs after each edit and keeps the first kMaxNameLength units, so 23 pasted Latin letters leave
// 20. The field is written back only when something was cut, which leaves ordinary typing
// undisturbed. The button follows the cut text, and a single space is enough to enable it because
// nothing is trimmed.
void JTRegNameVC::textFieldDidChange()
{
    std::string cut = profileforms::prefixUtf16(nameTextField_->text(), kMaxNameLength);
    if (cut != nameTextField_->text())
        nameTextField_->setText(cut);
    nextButton_->setEnabled(!cut.empty());
}

void JTRegNameVC::nextClicked()
{
    // The name is stored before the push because the phone step's constructor takes no name. The
    // length needs no second check here, as textFieldDidChange has already cut the text.
    JTUserInfoManager::shareInstance()->setName(nameTextField_->text());
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTRegPhoneVC>(), true);
}

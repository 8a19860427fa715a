// The new-number step of the phone change. Only the length is checked; the server refuses a
// number it does not take when the code is sent.
#include "app/UI/account/JTChangePhoneVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTChangePhoneSubVC.h"
#include "app/UI/account/internal/ProfileForms.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/ReturnClicksButton.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/NavigationController.h"

using layout::scaled;

namespace {
const ui::Color kGreyText = ui::Color::rgb(102, 102, 102);  // 0.4 of white
}

// Builds the form from top to bottom; the bar comes first because its right button is switched off
// here and handed to returnClicks_ at the end.
void JTChangePhoneVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    initNavigationBar(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "下一步");
    if (auto next = rightBarButton())
        next->setEnabled(false);

    titleLabel_
        = profileforms::addLabel(*view(), { scaled(20), scaled(20), scaled(375), scaled(20) },
            "更换手机号后，下次可以使用新手机号登录", 16, kGreyText);
    // The number is read once, at load; a later change of the record does not reach this label.
    titleSubLabel_
        = profileforms::addLabel(*view(), { scaled(20), scaled(45), scaled(375), scaled(20) },
            "当前手机号：" + JTUserInfoManager::shareInstance()->getPhone(), 16, kGreyText);

    phoneTextField_
        = std::make_shared<ui::TextField>(ui::Rect { 0, scaled(75), scaled(375), scaled(44) });
    phoneTextField_->setBackgroundColor(ui::Color::white());
    phoneTextField_->setLeftView(
        std::make_shared<ui::View>(ui::Rect { 0, 0, scaled(20), scaled(44) }));
    phoneTextField_->leftViewMode = ui::TextFieldViewMode::Always;
    phoneTextField_->placeholder = "输入新手机号";
    phoneTextField_->keyboard = ui::KeyboardType::NumberPad;
    phoneTextField_->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    phoneTextField_->contentVerticalAlignment = ui::ContentVerticalAlignment::Center;
    phoneTextField_->returnKeyType = ui::ReturnKeyType::Done;
    // The field belongs to this screen's view, which the screen owns.
    phoneTextField_->addAction(
        [this](ui::Control&) { textFieldDidChange(); }, ui::ControlEvent::EditingChanged);
    view()->addSubview(phoneTextField_);
    // "下一步" sits in the navigation bar.
    returnClicks_ = std::make_shared<ReturnClicksButton>(rightBarButton());
    phoneTextField_->setDelegate(returnClicks_);
}

void JTChangePhoneVC::viewDidAppear(bool animated)
{
    RXBaseViewController::viewDidAppear(animated);
    // Runs at each appearance, so coming back from the code screen focuses the field again. It
    // relies on viewDidLoad having made the field.
    phoneTextField_->becomeFirstResponder();
}

void JTChangePhoneVC::textFieldDidChange()
{
    // Something typed is enough here; the length is judged on the press, so a number of 5 digits
    // gets the alert rather than a dead button.
    if (auto next = rightBarButton())
        next->setEnabled(!phoneTextField_->text().empty());
}

void JTChangePhoneVC::rightBtnPressed()
{
    std::string phone = phoneTextField_->text();
    if (phone.empty())
        return;
    view()->endEditing(true);
    // Counts UTF-16 units and does not look at what they are: 10 or 12 digits are refused, while
    // 11 characters of another kind go on to the code screen.
    if (foundation::utf16Length(phone) != kPhoneLength) {
        profileforms::showTitleAlert("手机号无效，请修改");
        return;
    }
    // The pushed screen asks for a code as its view loads, so this step sends nothing itself.
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTChangePhoneSubVC>(phone), true);
}

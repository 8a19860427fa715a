// The phone step of the registration road. Only the length is checked: the keyboard offers
// digits, and the server judges the number when it sends the code.
#include "app/UI/account/JTRegPhoneVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTRegPassWordVC.h"
#include "app/UI/account/JTVerifCodeVC.h"
#include "app/UI/account/internal/ProfileForms.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/common/ReturnClicksButton.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/TextUnits.h"
#include "platform/ui/NavigationController.h"

using layout::scaled;

void JTRegPhoneVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());

    phoneLabel_ = profileforms::addLabel(*view(), { 0, scaled(35), scaled(375), scaled(24) },
        "你的手机号", 22, ui::Color::rgb(51, 51, 51), ui::TextAlignment::Center);

    // In design units the title ends at 59, which puts the field at 109 to 159 and the button at
    // 206, the same places as on the name step.
    double y = phoneLabel_->frame().maxY() + scaled(50);
    phoneTextField_
        = std::make_shared<JTTextField>(ui::Rect { scaled(15), y, scaled(345), scaled(50) });
    phoneTextField_->placeholder = "请输入你的手机号";
    phoneTextField_->keyboard = ui::KeyboardType::NumberPad;
    // The field belongs to this screen's view, which the screen owns.
    phoneTextField_->addAction(
        [this](ui::Control&) { textFieldDidChange(); }, ui::ControlEvent::EditingChanged);
    view()->addSubview(phoneTextField_);

    y = phoneTextField_->frame().maxY() + scaled(47);
    nextButton_ = std::make_shared<JTButton>(ui::Rect { scaled(15), y, scaled(345), scaled(43) });
    nextButton_->setTitle("下一步");
    nextButton_->setEnabled(false);
    nextButton_->addAction(
        [this](ui::Control&) { nextClicked(); }, ui::ControlEvent::TouchUpInside);
    view()->addSubview(nextButton_);
    returnClicks_ = std::make_shared<ReturnClicksButton>(nextButton_);
    phoneTextField_->setDelegate(returnClicks_);
}

void JTRegPhoneVC::textFieldDidChange()
{
    // Any text enables the button, so that a number of the wrong length gets an explanation from
    // nextClicked instead of a dead button.
    nextButton_->setEnabled(!phoneTextField_->text().empty());
}

void JTRegPhoneVC::nextClicked()
{
    std::string phone = phoneTextField_->text();
    // The length must match exactly: 10 or 12 digits bring up the alert, and no request is sent.
    if (foundation::utf16Length(phone) != kPhoneLength) {
        profileforms::showTitleAlert("手机号无效，请修改");
        return;
    }
    // Stored before the request and kept if that fails; the next accepted number overwrites it.
    // The password step later reads it for its hint and for the address-book match.
    JTUserInfoManager::shareInstance()->setPhone(phone);
    Alert::showLoadingView(view(), "正在获取验证码");
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    // The phone is captured by value, so the code screen gets the number the code was sent to even
    // if the field has changed since.
    JTPlatformManager::getVerifyCode(
        phone,
        [weak, phone] {
            // The loading view is dismissed before the screen is checked; otherwise it would stay
            // up when the screen has gone. The failure callback dismisses it for the same reason.
            Alert::dismissLoadingView();
            auto self = weak.lock();
            if (!self || !self->navigationController())
                return;
            // The factory is static state of the code screen's class, so it is set before the
            // push, in time for the step that follows the code.
            JTVerifCodeVC::setPasswordStepFactory(
                [] { return std::make_shared<JTRegPassWordVC>(); });
            self->navigationController()->pushViewController(
                std::make_shared<JTVerifCodeVC>(phone, JTVerifCodeVC::kTypeRegister), true);
        },
        [](const JTError& error) {
            Alert::dismissLoadingView();
            profileforms::showErrorAlert(error);
        });
}

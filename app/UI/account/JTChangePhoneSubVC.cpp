// The code step of the phone change. The count-down ticks once a second on the clock; each
// tick holds the screen, so a screen popped mid-count lives until its count ends. Server
// completions hold it only weakly.
#include "app/UI/account/JTChangePhoneSubVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/internal/ProfileForms.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/common/ReturnClicksButton.h"
#include "app/service/JTPlatformManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/NavigationController.h"

#include <cstdio>
#include <utility>

using layout::scaled;

namespace {

// Pads the count to two digits, so 60 gives "重新获取(60)" and 5 gives "重新获取(05)". The longest count
// has ten digits, which with the text still fits the 32 bytes.
std::string countTitle(std::uint32_t count)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "重新获取(%02u)", count);
    return buffer;
}

}  // namespace

JTChangePhoneSubVC::JTChangePhoneSubVC(std::string phone)
    : phone_(std::move(phone))
{
}

JTChangePhoneSubVC::~JTChangePhoneSubVC()
{
    cancelTimer();
}

void JTChangePhoneSubVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(245, 245, 245));
    initNavigationBar(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "确定");
    // Off until the field holds a full code; textFieldDidChange turns it on.
    if (auto sure = rightBarButton())
        sure->setEnabled(false);

    titleLabel_
        = profileforms::addLabel(*view(), { scaled(20), scaled(20), scaled(375), scaled(20) },
            "验证码短信已发送至" + phone_, 16, ui::Color::rgb(102, 102, 102));

    // The white band spans the full design width behind the field, which ends at 265 to leave room
    // for the button from 271 to 371.
    auto band = std::make_shared<ui::View>(ui::Rect { 0, scaled(50), scaled(375), scaled(44) });
    band->setBackgroundColor(ui::Color::white());
    view()->addSubview(band);

    verifCode_
        = std::make_shared<ui::TextField>(ui::Rect { 0, scaled(50), scaled(265), scaled(44) });
    verifCode_->setLeftView(std::make_shared<ui::View>(ui::Rect { 0, 0, scaled(20), scaled(44) }));
    verifCode_->leftViewMode = ui::TextFieldViewMode::Always;
    verifCode_->placeholder = "输入验证码";
    verifCode_->keyboard = ui::KeyboardType::NumberPad;
    verifCode_->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    verifCode_->contentVerticalAlignment = ui::ContentVerticalAlignment::Center;
    verifCode_->returnKeyType = ui::ReturnKeyType::Done;
    // The field belongs to this screen's view, which the screen owns.
    verifCode_->addAction(
        [this](ui::Control&) { textFieldDidChange(); }, ui::ControlEvent::EditingChanged);
    view()->addSubview(verifCode_);
    // "确定" sits in the navigation bar.
    returnClicks_ = std::make_shared<ReturnClicksButton>(rightBarButton());
    verifCode_->setDelegate(returnClicks_);

    timeButton_
        = std::make_shared<JTButton>(ui::Rect { scaled(271), scaled(54), scaled(100), scaled(36) });
    timeButton_->setTitle("获取验证码");
    timeButton_->titleLabel().setFont(ui::Font::named(profileforms::kFormFont, layout::scaled(14)));
    timeButton_->addAction(
        [this](ui::Control&) { getVerifCodeReq(phone_); }, ui::ControlEvent::TouchUpInside);
    view()->addSubview(timeButton_);

    // Comes last because the request writes to timeButton_, which has to exist by then.
    getVerifCodeReq(phone_);
}

// Restarts the count at 60 and locks the button before the request goes out, so another press has
// to wait for the count, whatever the server answers.
void JTChangePhoneSubVC::getVerifCodeReq(const std::string& phone)
{
    // Two running chains of ticks would both lower timeCount_ and halve the wait.
    cancelTimer();
    timeCount_ = kCountDownSeconds;
    timeButton_->setEnabled(false);
    timeButton_->setTitle(countTitle(timeCount_));
    timeButton_->setUserInteractionEnabled(false);
    scheduleTick();
    JTPlatformManager::getVerifyCode(
        phone, [] {},
        [](const JTError& error) {
            // A failed request is only logged; the count goes on and the button comes back at its
            // end.
            foundation::logWarning("account", "getVerifCodeReq error : " + error.displayText());
        });
}

void JTChangePhoneSubVC::scheduleTick()
{
    auto self = std::static_pointer_cast<JTChangePhoneSubVC>(shared_from_this());
    timer_ = foundation::Clock::shared()->after(1, [self] {
        // Cleared before verifTimer, which may store the next tick's id here; clearing afterwards
        // would lose that id, and cancelTimer could not stop the tick.
        self->timer_.reset();
        self->verifTimer();
    });
}

void JTChangePhoneSubVC::cancelTimer()
{
    if (timer_)
        foundation::Clock::shared()->cancel(*timer_);
    timer_.reset();
}

// One tick. From 60, the sixtieth tick shows 00 and schedules one more, and the sixty-first gives
// the button back, since zero is tested before the count is lowered.
void JTChangePhoneSubVC::verifTimer()
{
    if (timeCount_ > 0) {
        --timeCount_;
        timeButton_->setTitle(countTitle(timeCount_));
        scheduleTick();
        return;
    }
    timeButton_->setEnabled(true);
    timeButton_->setTitle("重新获取");
    timeButton_->setUserInteractionEnabled(true);
}

void JTChangePhoneSubVC::textFieldDidChange()
{
    // Longer input, such as a paste, is cut to four UTF-16 units: "12345" becomes "1234". The
    // field is written back only when something was cut.
    std::string cut = profileforms::prefixUtf16(verifCode_->text(), kCodeLength);
    if (cut != verifCode_->text())
        verifCode_->setText(cut);
    if (auto sure = rightBarButton())
        sure->setEnabled(foundation::utf16Length(cut) >= kCodeLength);
}

void JTChangePhoneSubVC::rightBtnPressed()
{
    std::string code = verifCode_->text();
    // Checks the length again for a call that does not come through the enabled button.
    if (foundation::utf16Length(code) < kCodeLength)
        return;
    view()->endEditing(true);
    Alert::showLoadingView(view(), "正在修改");
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    // Copied so the success block can store the number after the screen is gone.
    std::string phone = phone_;
    JTPlatformManager::modifyOnlineUserPhoneNum(
        phone, code,
        [weak, phone] {
            // The server has already changed the number, so both stores take it before, and
            // regardless of, the screen check.
            JTUserInfoManager::shareInstance()->setPhone(phone);
            profileforms::rememberChangedPhone(phone);
            foundation::DispatchQueue::main()->async([weak] {
                Alert::dismissLoadingView();
                auto self = weak.lock();
                auto nav = self ? self->navigationController() : nullptr;
                // Index 1 exists only in a stack of two or more; with four screens, those at 2 and
                // 3 are popped.
                if (!nav || nav->viewControllers().size() < 2)
                    return;
                nav->popToViewController(nav->viewControllers()[1], true);
            });
        },
        [](const JTError& error) {
            foundation::DispatchQueue::main()->async([error] {
                Alert::dismissLoadingView();
                profileforms::showErrorAlert(error);
            });
        });
}

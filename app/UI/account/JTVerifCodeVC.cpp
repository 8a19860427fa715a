// The code screen. Its count-down ticks once a second on foundation::Clock and holds the screen
// until it has run out (a resend replaces the pending tick). Server answers are taken on the
// main queue; a screen gone by then only loses its views' updates, the login still ends.
#include "app/UI/account/JTVerifCodeVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTAddressBookMatch.h"
#include "app/UI/account/JTLoginChain.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/common/JTButton.h"
#include "app/common/ReturnClicksButton.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextUnits.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <array>
#include <cstdio>
#include <random>
#include <utility>

namespace {

// Takes the SMS code for a login or a registration, as the type given at construction says.
// Loading the view lays out the fields and starts the count-down that locks the resend button; the
// text field's changes decide when the confirm button is enabled. Confirming sends a login, or a
// registration followed by a login with the same code and then the screen made by the password
// step factory, which has to be set beforehand. A wrong code shows the mark under the field, other
// errors an alert, and a phone already registered can be switched to the login from its alert.
constexpr const char* kFont = "SourceHanSansCN-Normal";
constexpr const char* kWrongCodeReason = "invalid_grant";
constexpr const char* kNoCorpText = "您尚不存在任一企业中，请联系管理员加入";

// One factory shared by all code screens. The local static is built at first use, so it can be set
// during start-up whatever the order of static objects; until set it is empty, and registerReq
// checks for that.
JTVerifCodeVC::ScreenFactory& passwordStepFactory()
{
    static JTVerifCodeVC::ScreenFactory factory;
    return factory;
}

ui::Font font(float size)
{
    return ui::Font::named(kFont, layout::scaled(size));
}

// Pads to two digits, so the title keeps its length while counting: 9 gives "重新获取(09)". In UTF-8
// the text takes 12 bytes, and with brackets, ten digits at most and the end mark that is 25 of
// the 32.
std::string countTitle(unsigned count)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "重新获取(%02u)", count);
    return buffer;
}

}  // namespace

JTVerifCodeVC::JTVerifCodeVC(std::string phone, std::int64_t type)
    : phone_(std::move(phone))
    , type_(type)
{
}

void JTVerifCodeVC::setPasswordStepFactory(ScreenFactory factory)
{
    passwordStepFactory() = std::move(factory);
}

// Asks for the code first and opens the screen only on success, so its count-down starts for a
// code already sent. The starting screen is held weakly: if it has gone, or has no navigation
// controller, nothing is pushed.
void JTVerifCodeVC::openForLogin(const std::shared_ptr<ui::ViewController>& from, std::string phone)
{
    Alert::showLoadingView(from->view(), "正在获取验证码");
    std::weak_ptr<ui::ViewController> weak = from;
    JTPlatformManager::getVerifyCode(
        phone,
        [weak, phone] {
            Alert::dismissLoadingView();
            auto self = weak.lock();
            if (!self)
                return;
            if (auto nav = self->navigationController())
                nav->pushViewController(std::make_shared<JTVerifCodeVC>(phone, kTypeLogin), true);
        },
        [weak](const JTError& error) {
            Alert::dismissLoadingView();
            if (weak.lock())
                JTLoginChain::showErrorAlert(error);
        });
}

std::string JTVerifCodeVC::makeRegistrationPassword()
{
    // random_device reads the kernel's generator on Linux.
    std::random_device device;
    // 24 is a multiple of 3, so Base64 gives exactly 32 characters and no "=" padding.
    std::string bytes(24, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(device() & 0xFF);
    std::string text = foundation::Base64::encode(bytes);
    // Turns the two signs of plain Base64 into those of its URL-safe form, which leaves only
    // letters, digits, "-" and "_".
    for (auto& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

// Layout ------------------------------------------------------------------------------------

void JTVerifCodeVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    // The order matters: initTimer writes to the resend button that initView creates.
    initView();
    initTimer();
}

void JTVerifCodeVC::initView()
{
    using layout::scaled;
    const double width = ui::Screen::size().width;
    const ui::Color dark = ui::Color::rgb(51, 51, 51);
    const ui::Color grey = ui::Color::rgb(153, 153, 153);

    // A 24-point row in the design; the label is taller so the 22-point glyphs are not cut.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect { 0, scaled(32), width, scaled(30) });
    titleLabel_->setText("填写验证码");
    titleLabel_->setFont(font(22));
    titleLabel_->setTextColor(dark);
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(titleLabel_);

    // Starts at 35 + 24 + 6 = 65 design points, 3 below the title label, which ends at 32 + 30 =
    // 62.
    descLabel_
        = std::make_shared<ui::Label>(ui::Rect { 0, scaled(35 + 24 + 6), width, scaled(16) });
    descLabel_->setText("验证码已发送至" + phone_);
    descLabel_->setFont(font(12));
    descLabel_->setTextColor(grey);
    descLabel_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(descLabel_);

    const double rowY = descLabel_->frame().maxY() + scaled(30);
    codeField_
        = std::make_shared<ui::TextField>(ui::Rect { scaled(15), rowY, scaled(245), scaled(50) });
    codeField_->borderStyle = ui::TextBorderStyle::None;
    codeField_->keyboard = ui::KeyboardType::NumberPad;
    codeField_->placeholder = "请输入验证码";
    codeField_->font = font(17);
    // Actions are skipped once the screen is gone (its views may outlive it).
    codeField_->addTarget(
        weak_from_this(), [this](ui::Control&) { textFieldDidChange(); },
        ui::ControlEvent::EditingChanged);
    view()->addSubview(codeField_);

    // The field ends at 15 + 245 = 260; with a gap of 5 and a width of 95 the button ends at 360,
    // level with the line below. It is 30 high in a row of 50, so it sits 10 lower than the
    // field's top.
    resendButton_ = std::make_shared<JTButton>(ui::Rect { codeField_->frame().maxX() + scaled(5),
        rowY + (scaled(50) - scaled(30)) / 2, scaled(95), scaled(30) });
    resendButton_->setTitle("获取验证码");
    resendButton_->titleLabel().setFont(font(14));
    resendButton_->addTarget(
        weak_from_this(), [this](ui::Control&) { verifClicked(); },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(resendButton_);

    line_ = std::make_shared<ui::View>(
        ui::Rect { scaled(15), codeField_->frame().maxY(), scaled(345), 0.6 });
    line_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    view()->addSubview(line_);

    errorLabel_ = std::make_shared<ui::Label>();
    errorLabel_->setText("验证码错误");
    errorLabel_->setFont(font(12));
    errorLabel_->setTextColor(grey);
    // The text's own width is needed to centre icon, gap and text as one group. At scale 1 on a
    // width of 375, a text 60 wide makes a group of 12 + 4 + 60 = 76, so the icon starts at 149.5
    // and the text at 165.5.
    errorLabel_->sizeToFit();
    const double iconSide = scaled(12);
    const double markWidth = iconSide + scaled(4) + errorLabel_->frame().size.width;
    const double markX = (width - markWidth) / 2;
    const double markY = line_->frame().maxY() + scaled(10);
    errorIcon_ = std::make_shared<ui::ImageView>(ui::Image::named("icon_error"));
    errorIcon_->setFrame({ markX, markY, iconSide, iconSide });
    view()->addSubview(errorIcon_);
    errorLabel_->setFrame(
        { markX + iconSide + scaled(4), markY, errorLabel_->frame().size.width, iconSide });
    view()->addSubview(errorLabel_);
    // Hides both parts, so it can run only once the icon and the label exist.
    setErrorMarkHidden(true);

    confirmButton_ = std::make_shared<JTButton>(
        ui::Rect { scaled(15), markY + iconSide + scaled(20), scaled(345), scaled(43) });
    confirmButton_->setTitle("确定");
    confirmButton_->setEnabled(false);
    confirmButton_->addTarget(
        weak_from_this(), [this](ui::Control&) { confirmClicked(); },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(confirmButton_);
    // Kept in a member so that the delegate lives as long as the screen.
    returnClicks_ = std::make_shared<ReturnClicksButton>(confirmButton_);
    codeField_->setDelegate(returnClicks_);
}

void JTVerifCodeVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

// Code and count-down -------------------------------------------------------------------------

void JTVerifCodeVC::textFieldDidChange()
{
    std::string text = codeField_->text();
    // The limit counts UTF-16 units while the string is UTF-8, so the cut is converted to a byte
    // offset. A full-width digit is one unit but three bytes; cutting at the plain count would
    // split it.
    if (foundation::utf16Length(text) > kCodeLength) {
        text = text.substr(0, foundation::utf8OffsetOfUtf16Index(text, kCodeLength));
        codeField_->setText(text);
    }
    // A full-length text leaves the error mark as it is, so after a wrong code the mark stays
    // until the text gets shorter.
    if (foundation::utf16Length(text) == kCodeLength) {
        confirmButton_->setEnabled(true);
        return;
    }
    confirmButton_->setEnabled(false);
    setErrorMarkHidden(true);
}

void JTVerifCodeVC::setErrorMarkHidden(bool hidden)
{
    errorIcon_->setHidden(hidden);
    errorLabel_->setHidden(hidden);
}

// Starts the count-down or restarts it from the top. A pending tick is cancelled first, or two
// chains of ticks would lower the same count; a timer_ of 0 means that none is pending.
void JTVerifCodeVC::initTimer()
{
    auto clock = foundation::Clock::shared();
    if (timer_ != 0)
        clock->cancel(timer_);
    timeCount_ = kCountDownSeconds;
    resendButton_->setEnabled(false);
    resendButton_->setTitle(countTitle(timeCount_));
    resendButton_->setUserInteractionEnabled(false);
    // The tick holds the screen, so the count-down runs out even after the screen left.
    auto self = std::static_pointer_cast<JTVerifCodeVC>(shared_from_this());
    timer_ = clock->after(1.0, [self] { self->verifTimer(); });
}

void JTVerifCodeVC::verifTimer()
{
    // The tick that has just fired is spent, so its id is cleared before anything else; initTimer
    // must not cancel it later.
    timer_ = 0;
    // Each tick arms the next. The button comes back one tick after the zero was shown: from a
    // count of 2 the ticks show 01, then 00, and the third one unlocks it.
    if (timeCount_ != 0) {
        --timeCount_;
        resendButton_->setTitle(countTitle(timeCount_));
        auto self = std::static_pointer_cast<JTVerifCodeVC>(shared_from_this());
        timer_ = foundation::Clock::shared()->after(1.0, [self] { self->verifTimer(); });
        return;
    }
    resendButton_->setEnabled(true);
    resendButton_->setTitle("重新获取");
    resendButton_->setUserInteractionEnabled(true);
}

void JTVerifCodeVC::verifClicked()
{
    getVerifCodeReq(phone_);
}

void JTVerifCodeVC::getVerifCodeReq(const std::string& phone)
{
    // Starts before the answer, so the button is locked while the request runs and a second tap
    // cannot send another. A failed request is only logged, and the count goes on.
    initTimer();
    JTPlatformManager::getVerifyCode(
        phone, [] {},
        [](const JTError& error) {
            foundation::logWarning("account", "getVerifCodeReq error : " + error.displayText());
        });
}

// Login and registration -----------------------------------------------------------------------

void JTVerifCodeVC::confirmClicked()
{
    // A screen built with another type sends nothing; the constructor takes any number.
    if (type_ != kTypeLogin && type_ != kTypeRegister)
        return;
    view()->endEditing(true);
    if (type_ == kTypeLogin)
        loginReq();
    else
        registerReq();
}

// Reached from the confirm button and from the alert for a registered phone. In both cases it
// sends the code that is in the field at that moment.
void JTVerifCodeVC::loginReq()
{
    auto analytics = device::Analytics::shared();
    analytics->endEvent("Start_Regist");
    analytics->event("Ignore_Password");
    Alert::showLoadingView(view(), "正在登录");

    // Read before the request, because the answer's handler compares this phone with the number
    // saved before the login.
    auto previousPhone = foundation::UserDefaults::standard()->stringForKey(kJTSaveLoginPhoneKey);
    std::weak_ptr<JTVerifCodeVC> weak = std::static_pointer_cast<JTVerifCodeVC>(shared_from_this());
    std::string phone = phone_;
    JTPlatformManager::loginWithUsername(
        phone, codeField_->text(),
        [weak, previousPhone, phone](const std::vector<std::shared_ptr<JTCorpInfo>>& corps) {
            // Comes before the check of the screen, so it is done even if the screen has closed.
            JTLoginChain::forgetPasswordAfterCodeLogin(previousPhone, phone);
            auto self = weak.lock();
            if (!self) {
                Alert::dismissLoadingView();
                return;
            }
            JTLoginChain::finish(corps,
                { [weak] {
                     if (auto self = weak.lock())
                         Alert::showPopInfoWithTimeout(self->view(), kNoCorpText);
                 },
                    [weak](const JTError& error) {
                        Alert::dismissLoadingView();
                        if (auto self = weak.lock())
                            self->showAlert(error);
                    } });
        },
        [weak](const JTError& error) {
            Alert::dismissLoadingView();
            auto self = weak.lock();
            if (!self)
                return;
            // A wrong code is marked under the field and raises no alert, so the user can correct
            // it at once.
            if (error.reason == kWrongCodeReason) {
                self->setErrorMarkHidden(false);
                return;
            }
            self->showAlert(error);
        });
}

void JTVerifCodeVC::registerReq()
{
    Alert::showLoadingView(view(), "正在注册");
    std::weak_ptr<JTVerifCodeVC> weak = std::static_pointer_cast<JTVerifCodeVC>(shared_from_this());
    std::string phone = phone_;
    // Code and password are copied before the request: the login that follows must use the values
    // the account was registered with, even if the field has been edited since.
    std::string code = codeField_->text();
    std::string password = makeRegistrationPassword();
    // The name is taken from JTUserInfoManager, so it has to be stored there before the user
    // confirms.
    JTPlatformManager::userRegister(
        JTUserInfoManager::shareInstance()->getName(), phone, code, password,
        [weak, phone, code, password](const std::string&) {
            // The account's password until the user sets his own on the next step.
            JTLoginChain::rememberPassword(password);
            // The registration's answer does not serve as a login, so one is sent with the same
            // phone and code. The loading view stays up across both requests and is taken down by
            // whichever answer ends the chain.
            JTPlatformManager::loginWithUsername(
                phone, code,
                [weak](const std::vector<std::shared_ptr<JTCorpInfo>>&) {
                    Alert::dismissLoadingView();
                    auto self = weak.lock();
                    auto& factory = passwordStepFactory();
                    // With no factory set the account is registered and logged in, but no further
                    // screen opens.
                    if (!self || !factory)
                        return;
                    if (auto nav = self->navigationController())
                        nav->pushViewController(factory(), true);
                },
                [weak](const JTError& error) {
                    Alert::dismissLoadingView();
                    if (auto self = weak.lock())
                        self->showAlert(error);
                });
        },
        [weak, phone](const JTError& error) {
            Alert::dismissLoadingView();
            auto self = weak.lock();
            if (!self)
                return;
            // The registration reports a wrong code under another reason than the login does; both
            // lead to the same mark.
            if (error.reason == "invalid_verify_code") {
                self->setErrorMarkHidden(false);
                return;
            }
            if (error.reason == "phone_registered") {
                // The only alert here with a second button. "取消" has index 0 and "登录" index 1,
                // which clickedButtonAtIndex turns into a login.
                auto alert = std::make_shared<ui::AlertView>(phone + "已注册，是否直接登录？", "",
                    std::static_pointer_cast<ui::AlertViewDelegate>(self), "取消",
                    std::vector<std::string> { "登录" });
                alert->show();
                return;
            }
            self->showAlert(error);
        });
}

void JTVerifCodeVC::showAlert(const JTError& error)
{
    // The pointer is cast down to this class first and then to the delegate, since the two base
    // classes are unrelated and cannot be cast into each other directly.
    auto alert = std::make_shared<ui::AlertView>(error.displayText(), "",
        std::static_pointer_cast<ui::AlertViewDelegate>(
            std::static_pointer_cast<JTVerifCodeVC>(shared_from_this())),
        "确定", std::vector<std::string> {});
    alert->show();
}

void JTVerifCodeVC::clickedButtonAtIndex(ui::AlertView&, long index)
{
    // Alerts from showAlert have just the one button, so their index is never 1 and closing them
    // sends nothing.
    if (index == 1)
        loginReq();
}

void JTVerifCodeVC::getAddressBookMatch(const std::string& phone)
{
    JTAddressBookMatch::getAddressBookMatch(*this, phone, true);
}

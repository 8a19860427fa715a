// The login screen. Server answers find the screen through a weak pointer: a screen gone by
// then (the shell replaced the root) only skips its own updates.
#include "app/UI/account/JTLoginVC.h"

#include "app/Categories/StringTests.h"
#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTAddressBookMatch.h"
#include "app/UI/account/JTGuideBubbleView.h"
#include "app/UI/account/JTLoginChain.h"
#include "app/UI/account/JTPlatformUrlVC.h"
#include "app/UI/account/JTRegNameVC.h"
#include "app/UI/account/JTVerifCodeVC.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/common/DigitsFieldLimit.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/common/ReturnClicksButton.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/NetworkState.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <algorithm>

JTLoginVC::JTLoginVC() = default;

JTLoginVC::~JTLoginVC()
{
    // Both observers capture this; left registered, they would be called with a destroyed screen.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Layout ------------------------------------------------------------------------------------

void JTLoginVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    // The views come first, since the keyboard handlers read pswTextField_.
    initView();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The destructor removes both observations.
    center.addObserver(this, ui::kKeyboardWillShowNotification,
        [this](const foundation::Notification& n) { willShowKeyboard(n); });
    center.addObserver(this, ui::kKeyboardWillHideNotification,
        [this](const foundation::Notification& n) { willHideKeyboard(n); });
    // The recogniser belongs to the view and the view to the screen, so a strong pointer here
    // would keep the screen alive in a circle.
    std::weak_ptr<JTLoginVC> weak = std::static_pointer_cast<JTLoginVC>(shared_from_this());
    auto fiveTaps = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
        if (auto self = weak.lock())
            self->changePlatformUrl(g);
    });
    fiveTaps->numberOfTapsRequired = 5;
    view()->addGestureRecognizer(fiveTaps);
}

// Stacks the form downwards, each frame starting from the bottom of the one before, so moving one
// moves those below. At scale 1 the phone field runs from 100 to 160, the password field from 172
// to 232, the login button from 262 to 307 and the SMS button from 337 to 377.
void JTLoginVC::initView()
{
    using layout::scaled;
    view()->setBackgroundColor(ui::Color::white());

    auto field = [this](double y, const std::string& placeholder) {
        auto f = std::make_shared<JTTextField>(ui::Rect { scaled(15), y, scaled(345), scaled(60) });
        f->placeholder = placeholder;
        f->addTarget(
            weak_from_this(), [this](ui::Control&) { textFieldDidChange(); },
            ui::ControlEvent::EditingChanged);
        view()->addSubview(f);
        return f;
    };
    phoneTextField_ = field(scaled(100), "手机号");
    // Starts from the saved login phone, or empty when none is saved; the password stays empty,
    // which is why the login button starts disabled.
    phoneTextField_->setText(
        foundation::UserDefaults::standard()->stringForKey(kJTSaveLoginPhoneKey).value_or(""));
    phoneTextField_->keyboard = ui::KeyboardType::NumberPad;
    // A hardware keyboard or a paste may offer what the number pad cannot type.
    phoneLimit_ = std::make_shared<DigitsFieldLimit>(DigitsFieldLimit::kPhoneDigits);
    phoneTextField_->setDelegate(phoneLimit_);
    pswTextField_ = field(phoneTextField_->frame().maxY() + scaled(12), "密码");
    pswTextField_->secureTextEntry = true;

    loginbutton_ = std::make_shared<JTButton>(ui::Rect {
        scaled(25), pswTextField_->frame().maxY() + scaled(30), scaled(325), scaled(45) });
    loginbutton_->setTitle("登录");
    loginbutton_->setEnabled(false);
    loginbutton_->addTarget(
        weak_from_this(), [this](ui::Control&) { loginClicked(); },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(loginbutton_);
    returnClicks_ = std::make_shared<ReturnClicksButton>(loginbutton_);
    pswTextField_->setDelegate(returnClicks_);

    smsloginButton_ = std::make_shared<ui::Button>(ui::Rect {
        scaled(25), loginbutton_->frame().maxY() + scaled(30), scaled(126), scaled(40) });
    smsloginButton_->setTitle("使用短信验证码登录");
    smsloginButton_->titleLabel().setFont(ui::Font::named("SourceHanSansCN-Normal", scaled(14)));
    smsloginButton_->titleLabel().setTextAlignment(ui::TextAlignment::Center);
    smsloginButton_->setTitleColor(JTButton::skinColor());
    smsloginButton_->addTarget(
        weak_from_this(), [this](ui::Control&) { smsloginClicked(); },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(smsloginButton_);

    // The guide counts as seen only once it was dismissed, so until then it comes up again at the
    // next load. It goes on the key window rather than this view, and without a key window it is
    // not shown.
    if (!JTGuideBubbleView::wasSeen(JTGuideBubbleView::kLoginGuideKey)) {
        auto bubble = std::make_shared<JTGuideBubbleView>(
            ui::Rect { { 0, 0 }, ui::Screen::size() }, JTGuideBubbleView::kLoginGuide);
        guideBubbleView_ = bubble;
        if (auto window = ui::Application::shared().keyWindow())
            window->addSubview(bubble);
    }
}

void JTLoginVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

// Fields and keyboard -------------------------------------------------------------------------

void JTLoginVC::textFieldDidChange()
{
    loginbutton_->setEnabled(!phoneTextField_->text().empty() && !pswTextField_->text().empty());
}

// Tells how far up the view must move so that 200 scaled points below the password field stay
// above the keyboard, which leaves room for both buttons. At scale 1 on a screen 667 high with the
// field ending at 232, 235 points are free: a keyboard of 258 gives a shift of 23, one of 216
// gives -19, taken as 0.
double JTLoginVC::keyboardShift(double keyboardHeight, double passwordFieldBottom)
{
    double bottom = passwordFieldBottom * layout::layoutScaleFactorInverse();
    double margin = layout::scaled(200);
    double shift = keyboardHeight - (ui::Screen::size().height - bottom - margin);
    // The inner max matters for a negative height: std::clamp needs its upper bound not below the
    // lower one.
    return std::clamp(shift, 0.0, std::max(keyboardHeight, 0.0));
}

void JTLoginVC::willShowKeyboard(const foundation::Notification& notification)
{
    double height = ui::keyboardFrameEnd(notification).size.height;
    double shift = keyboardShift(height, pswTextField_->frame().maxY());
    auto v = view();
    // The shift is set outright and not added to the last one, so a second notification with
    // another height replaces it.
    ui::View::animate(ui::keyboardAnimationDuration(notification),
        [v, shift] { v->setTransform(ui::AffineTransform::translation(0, -shift)); });
}

void JTLoginVC::willHideKeyboard(const foundation::Notification& notification)
{
    auto v = view();
    ui::View::animate(ui::keyboardAnimationDuration(notification),
        [v] { v->setTransform(ui::AffineTransform::identity()); });
}

void JTLoginVC::changePlatformUrl(ui::GestureRecognizer& recognizer)
{
    // Measured in the view's own coordinates. A tap counts from the strip's upper edge down to the
    // bottom edge, both included; its horizontal place does not matter.
    ui::Point p = recognizer.locationInView(view().get());
    double height = view()->bounds().size.height;
    if (p.y < height - kServerSwitchStripHeight || p.y > height)
        return;
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTPlatformUrlVC>(), true);
}

// Login -------------------------------------------------------------------------------------

void JTLoginVC::loginClicked()
{
    // Without a network nothing is sent, counted or covered by the loading box.
    if (!NSUtil::networkExist()) {
        if (auto window = ui::Application::shared().keyWindow())
            Alert::showPopInfoWithTimeout(window, kNoNetworkText);
        return;
    }
    device::Analytics::shared()->event("Normal_Login");
    view()->endEditing(true);
    Alert::showLoadingView(view(), "正在登录");

    std::weak_ptr<JTLoginVC> weak = std::static_pointer_cast<JTLoginVC>(shared_from_this());
    // Copied at the press, so the password stored later is the one that was sent, whatever the
    // field holds by then.
    std::string password = pswTextField_->text();
    JTPlatformManager::loginWithUsername(
        phoneTextField_->text(), password,
        [weak, password](const std::vector<std::shared_ptr<JTCorpInfo>>& corps) {
            // Stored before the check for the screen: the server has accepted this password, so
            // the re-login can use it even if the chain stops here.
            JTLoginChain::rememberPassword(password);
            // With the screen gone, no corp is entered and no success is posted; the box still has
            // to be closed.
            if (!weak.lock()) {
                Alert::dismissLoadingView();
                return;
            }
            JTLoginChain::finish(corps,
                { [weak] {
                     if (auto self = weak.lock())
                         Alert::showPopInfoWithTimeout(self->view(), kNoCorpText);
                 },
                    [weak](const JTError& error) {
                        // Closing the box does not depend on the screen, the alert does.
                        Alert::dismissLoadingView();
                        if (weak.lock())
                            JTLoginChain::showErrorAlert(error);
                    } });
        },
        [weak](const JTError& error) {
            Alert::dismissLoadingView();
            if (weak.lock())
                JTLoginChain::showErrorAlert(error);
        });
}

void JTLoginVC::smsloginClicked()
{
    std::string phone = phoneTextField_->text();
    // Stricter than the password login, which takes whatever is not empty, since this number goes
    // on to the code screen.
    if (!isMobilePhoneNumber(phone)) {
        Alert::showPopInfoWithTimeout(view(), kBadPhoneText);
        return;
    }
    device::Analytics::shared()->event("SMS_Login");
    // Set before the code screen opens, so the record holds this phone even if the user turns back
    // there.
    JTUserInfoManager::shareInstance()->setPhone(phone);
    JTVerifCodeVC::openForLogin(shared_from_this(), phone);
}

void JTLoginVC::registerClicked()
{
    auto analytics = device::Analytics::shared();
    analytics->beginEvent("Start_Regist");
    analytics->event("New_Client_Register");
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<JTRegNameVC>(), true);
}

void JTLoginVC::getAddressBookMatch(const std::string& phone)
{
    // Leaves replaceLoadingBox at false, so a box already up is not closed before the new one is
    // shown.
    JTAddressBookMatch::getAddressBookMatch(*this, phone);
}

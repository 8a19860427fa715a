// The password and first-corp step of the registration road. The account was registered with
// a random password, so "跳过" leaves nothing guessable behind. Every completion arrives on the
// main queue and checks that the screen still lives before it touches it.
#include "app/UI/account/JTRegPassWordVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/account/JTAddressBookMatch.h"
#include "app/UI/account/JTCorpChooser.h"
#include "app/UI/account/internal/ProfileForms.h"
#include "app/account/JTAccountNotifications.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/common/Alert.h"
#include "app/common/ReturnClicksButton.h"
#include "app/service/JTPlatformManager.h"

#include "platform/device/Analytics.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Image.h"

using layout::scaled;

namespace {

// The flags are per user; a new user has none until they are fetched, and the shell's corp
// road does not fetch them. The notification goes out whether or not the fetch succeeded.
void fetchFlagsThenAnnounce()
{
    // Neither callback refers to a screen, so the announcement goes out even if the password step
    // has been closed meanwhile.
    JTPlatformManager::getUserPermission(
        [](const foundation::Value& answer) {
            // The flags are stored before the notification is posted, so observers that read them
            // from JTProfile find the new ones.
            JTProfile::shareInstance()->setFunctionsPermission(answer.dictionary());
            foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
        },
        [](const JTError& error) {
            // On failure JTProfile is left untouched, and the user still gets into the corp with
            // the flags it already holds.
            foundation::logWarning("account", "feature flags not fetched: " + error.displayText());
            foundation::NotificationCenter::defaultCenter().post(kZIDChangeCorpSuccessNtf);
        });
}

}  // namespace

void JTRegPassWordVC::viewDidLoad()
{
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    // The last title belongs to the right bar button, whose press arrives in rightBtnPressed.
    initNavigationBar(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "跳过");
    // The code screen behind cannot be reached again: its code is spent.
    navigationItem().hidesBackButton = true;

    pswLabel_ = profileforms::addLabel(*view(), { 0, scaled(35), scaled(375), scaled(24) },
        "设置你的密码", 22, ui::Color::rgb(51, 51, 51), ui::TextAlignment::Center);
    double y = pswLabel_->frame().maxY() + scaled(5);
    descLabel_ = profileforms::addLabel(*view(), { 0, y, scaled(375), scaled(15) },
        "手机号 " + JTUserInfoManager::shareInstance()->getPhone(), 12,
        ui::Color::rgb(153, 153, 153), ui::TextAlignment::Center);

    // Both the field and the eye button are placed from this edge. In design units it is 79, so
    // the field spans 109 to 159 and the 13-high eye button starts at 129, roughly halfway down
    // the field.
    double descBottom = descLabel_->frame().maxY();
    pswTextField_ = std::make_shared<ui::TextField>(
        ui::Rect { scaled(15), descBottom + scaled(30), scaled(305), scaled(50) });
    pswTextField_->placeholder = "请输入密码";
    pswTextField_->secureTextEntry = true;
    pswTextField_->font = ui::Font::system(scaled(17));
    // The field belongs to this screen's view, which the screen owns.
    pswTextField_->addAction(
        [this](ui::Control&) { textFieldDidChange(); }, ui::ControlEvent::EditingChanged);
    view()->addSubview(pswTextField_);

    // The field is 305 wide to leave room for the eye button, while this line is 345 wide and runs
    // under both: the field ends at 320, the button covers 325 to 345 and the line ends at 360.
    auto line = std::make_shared<ui::View>(
        ui::Rect { scaled(15), pswTextField_->frame().maxY(), scaled(345), scaled(0.6f) });
    line->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    view()->addSubview(line);

    showButton_ = std::make_shared<ui::Button>(ui::Rect { pswTextField_->frame().maxX() + scaled(5),
        descBottom + scaled(50), scaled(20), scaled(13) });
    // This icon must match the initial secureTextEntry of true, since showClicked derives the next
    // icon from that flag.
    showButton_->setImage(ui::Image::named("icon_password_invisible"));
    showButton_->addAction(
        [this](ui::Control&) { showClicked(); }, ui::ControlEvent::TouchUpInside);
    view()->addSubview(showButton_);

    sureButton_ = std::make_shared<JTButton>(ui::Rect {
        scaled(15), pswTextField_->frame().maxY() + scaled(47), scaled(345), scaled(43) });
    sureButton_->setTitle("确定");
    sureButton_->setEnabled(false);
    sureButton_->addAction(
        [this](ui::Control&) { sureClicked(); }, ui::ControlEvent::TouchUpInside);
    view()->addSubview(sureButton_);
    returnClicks_ = std::make_shared<ReturnClicksButton>(sureButton_);
    pswTextField_->setDelegate(returnClicks_);
}

void JTRegPassWordVC::viewWillDisappear(bool animated)
{
    RXBaseViewController::viewWillDisappear(animated);
    view()->endEditing(true);
}

void JTRegPassWordVC::textFieldDidChange()
{
    // One character enables the button; the minimum length is checked on the click, where the user
    // can be told the reason.
    sureButton_->setEnabled(!pswTextField_->text().empty());
}

void JTRegPassWordVC::showClicked()
{
    // The old state is read once, before the flip, and both the icon and the flag follow from it.
    // When the text was hidden, the tap shows the visible icon and clears secureTextEntry; the
    // next tap reverses both.
    bool hidden = pswTextField_->secureTextEntry;
    showButton_->setImage(
        ui::Image::named(hidden ? "icon_password_visible" : "icon_password_invisible"));
    pswTextField_->secureTextEntry = !hidden;
    pswTextField_->setNeedsDisplay();
}

void JTRegPassWordVC::sureClicked()
{
    std::string password = pswTextField_->text();
    // The length is counted in UTF-16 units, not bytes or visible characters: "12345" is refused
    // with 5, while three emoji of two units each reach 6 and pass.
    if (foundation::utf16Length(password) < kMinPasswordLength) {
        Alert::showPopInfoWithTimeout(view(), "输入内容不能少于6位");
        return;
    }
    // The event ends before the request is sent, so it does not depend on the server's answer. The
    // skip road does not pass through here.
    device::Analytics::shared()->endEvent("Start_Regist");
    modifyPassWordReq(password);
}

void JTRegPassWordVC::modifyPassWordReq(const std::string& password)
{
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    JTPlatformManager::modifyUserPassWord(
        password,
        [weak, password] {
            // The password is remembered before the screen is checked, because the server has
            // already accepted it even if the screen is gone. Only the move on to the corps needs
            // a living screen.
            profileforms::rememberChangedPassword(password);
            if (auto self = std::dynamic_pointer_cast<JTRegPassWordVC>(weak.lock()))
                self->getUserCorp();
        },
        [](const JTError& error) { profileforms::showErrorAlert(error); });
}

void JTRegPassWordVC::rightBtnPressed()
{
    // Skipping leaves out modifyPassWordReq and joins the same road that a successful change
    // takes.
    getUserCorp();
}

void JTRegPassWordVC::getUserCorp()
{
    // The weak pointer keeps a pending request from holding the screen alive; an answer that comes
    // after it has closed is dropped.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    JTPlatformManager::getUserCorps(
        [weak](const std::vector<std::shared_ptr<JTCorpInfo>>& corps) {
            auto self = weak.lock();
            if (!self)
                return;
            // No corp lists this user yet, so the match works from the phone number that the phone
            // step left in the user holder.
            if (corps.empty()) {
                JTAddressBookMatch::getAddressBookMatch(
                    *self, JTUserInfoManager::shareInstance()->getPhone());
                return;
            }
            // fetchFlagsThenAnnounce is handed over as the success callback, not called here, so
            // the flags are asked for only once the chooser has succeeded. A failure shows an
            // alert and posts nothing from here.
            JTCorpChooser::installed()->processWithCorpArray(corps, fetchFlagsThenAnnounce,
                [](const JTError& error) { profileforms::showErrorAlert(error); });
        },
        [](const JTError& error) { profileforms::showErrorAlert(error); });
}

/*
 * Builds the sign-in form, judges what was typed and starts the engine's account check. A new
 * account has its hosts and address worked out by makeRequest, while a stored one is copied and
 * given the typed password. Both ways meet in startCheck, which remembers the address under check.
 * The engine's failure notice is matched against that address before this screen takes down the
 * loading view and shows an alert. viewDidLoad must have run before a login, since it creates the
 * fields and the observer.
 */
#include "app/UI/Mail_Nav/JTLoginMailVC.h"

#include "app/Categories/ui/LayoutScale.h"
#include "app/UI/Mail_Nav/engine/JTMailAccount.h"
#include "app/UI/Mail_Nav/engine/JTMailCore2Manager.h"
#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/UI/Mail_Nav/internal/MailHomeTexts.h"
#include "app/UI/Mail_Nav/model/MailProviders.h"
#include "app/common/Alert.h"
#include "app/common/ReturnClicksButton.h"
#include "app/storage/NetworkState.h"

#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

constexpr const char* kFont = "SourceHanSansCN-Normal";

// Expects y already scaled. The thickness of 0.6 is not scaled, which is why the layout below adds
// a plain 0.6 after a line.
std::shared_ptr<ui::View> line(double y)
{
    auto v
        = std::make_shared<ui::View>(ui::Rect { layout::scaled(15), y, layout::scaled(345), 0.6 });
    v->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    return v;
}

}  // namespace

JTLoginMailVC::JTLoginMailVC(
    std::string imapHostName, std::string smtpHostName, std::optional<std::string> suffixStr)
    : imapHostName_(std::move(imapHostName))
    , smtpHostName_(std::move(smtpHostName))
    , suffixStr_(std::move(suffixStr))
{
}

// Without a suffix the address field takes the full width. The password is cleared in a copy, so
// the caller's account keeps its own.
std::shared_ptr<JTLoginMailVC> JTLoginMailVC::forAccount(const JTMailAccount& stored)
{
    auto screen
        = std::make_shared<JTLoginMailVC>(stored.imapHostName, stored.smtpHostName, std::nullopt);
    screen->stored_ = stored.copy();
    screen->stored_->password.clear();
    return screen;
}

JTLoginMailVC::~JTLoginMailVC()
{
    // Takes the same key, this, that viewDidLoad registered the failure observer under.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

void JTLoginMailVC::viewDidLoad()
{
    using layout::scaled;
    RXBaseViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::white());
    initNavigationBar(kTitle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);

    const ui::Font font = ui::Font::named(kFont, scaled(15));
    double fieldWidth = scaled(345);
    if (suffixStr_) {
        const double width = ui::TextMeasurer::shared().measure(*suffixStr_, font).width;
        suffix_ = std::make_shared<ui::Label>(
            ui::Rect { scaled(360) - width, scaled(12), width, scaled(44) });
        suffix_->setFont(font);
        suffix_->setText(*suffixStr_);
        suffix_->setTextAlignment(ui::TextAlignment::Right);
        suffix_->setBackgroundColor(ui::Color::rgb(255, 255, 0));
        view()->addSubview(suffix_);
        // The field ends where the suffix begins. At a scale of 1 and a suffix 100 wide, the
        // suffix starts at 260 and the field runs from 15 for 245.
        fieldWidth = scaled(360) - width - scaled(15);
    }
    account_ = std::make_shared<ui::TextField>(
        ui::Rect { scaled(15), scaled(12), fieldWidth, scaled(44) });
    account_->placeholder = "邮箱账号";
    account_->font = font;
    account_->keyboard = ui::KeyboardType::EmailAddress;
    if (stored_) {
        // The account's own address: only its password is asked for.
        account_->setText(stored_->userName);
        account_->setEnabled(false);
    }
    view()->addSubview(account_);
    // From here each position builds on the one above. At a scale of 1 the first line lies at 56,
    // the password field at 68.6, the second line at 112.6 and the button at 135.2.
    const double firstLine = scaled(12) + scaled(44);
    view()->addSubview(line(firstLine));

    password_ = std::make_shared<ui::TextField>(
        ui::Rect { scaled(15), firstLine + 0.6 + scaled(12), scaled(345), scaled(44) });
    password_->placeholder = "邮箱密码";
    password_->font = font;
    password_->secureTextEntry = true;
    view()->addSubview(password_);
    const double secondLine = password_->frame().origin.y + scaled(44);
    view()->addSubview(line(secondLine));

    login_ = std::make_shared<ui::Button>(
        ui::Rect { scaled(15), secondLine + 0.6 + scaled(22), scaled(345), scaled(42) });
    login_->setBackgroundColor(ui::Color::rgb(120, 207, 78));
    login_->setCornerRadius(4);
    login_->setTitle("登录");
    login_->setTitleColor(ui::Color::white());
    login_->titleLabel().setFont(ui::Font::named(kFont, scaled(20)));
    // Weak, because the screen owns the button and the button keeps the action: a strong pointer
    // would form a cycle and the screen would never be destroyed.
    std::weak_ptr<JTLoginMailVC> weak = std::static_pointer_cast<JTLoginMailVC>(shared_from_this());
    login_->addAction(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->loginAction();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(login_);
    // Return in the password field signs in, as a click on 登录 would.
    returnClicks_ = std::make_shared<ReturnClicksButton>(login_);
    password_->setDelegate(returnClicks_);

    foundation::NotificationCenter::defaultCenter().addObserver(
        this, mailntf::kLoadAccountFail, [weak](const foundation::Notification& n) {
            if (auto self = weak.lock())
                self->loginFail(n);
        });
}

void JTLoginMailVC::loginAction()
{
    if (stored_) {
        loginStoredAccount();
        return;
    }
    const auto& providers = mailproviders::table();
    const maillogin::Request request = maillogin::makeRequest(account_->text(), password_->text(),
        { imapHostName_, smtpHostName_, suffixStr_ },
        { providers.operatorImapHost, providers.operatorSmtpHost, providers.operatorDomain });
    switch (request.problem) {
    case maillogin::Problem::Empty:
        mailhome::showAlert("", "请输入完整账号密码");
        return;
    case maillogin::Problem::BadAddress:
        mailhome::showAlert("", "地址输入有误");
        return;
    case maillogin::Problem::None:
        break;
    }
    // Editing ends only once the input has passed, so after an alert about the form the user can
    // go on correcting it.
    view()->endEditing(true);
    auto account = JTMailAccount::create(request.address, request.password, request.imapHost,
        std::nullopt, request.smtpHost, std::nullopt);
    // Asked after the form is judged, so a mistake in the input is reported even when offline.
    if (!NSUtil::networkExist()) {
        mailhome::showAlert("", mailhome::kNoNetwork);
        return;
    }
    startCheck(*account);
}

void JTLoginMailVC::loginStoredAccount()
{
    // The password goes as typed, as on a new account; only its emptiness is judged trimmed.
    if (maillogin::trimmed(password_->text()).empty()) {
        mailhome::showAlert("", "请输入完整账号密码");
        return;
    }
    view()->endEditing(true);
    if (!NSUtil::networkExist()) {
        mailhome::showAlert("", mailhome::kNoNetwork);
        return;
    }
    // The typed password goes into a fresh copy. stored_ stays without one, and a failed try
    // leaves nothing behind for the next.
    auto account = stored_->copy();
    account->password = password_->text();
    startCheck(*account);
}

void JTLoginMailVC::startCheck(const JTMailAccount& account)
{
    auto engine = JTMailCore2Manager::shareDefaultInstance();
    if (!engine)
        return;
    // Laid over the whole window if there is one, otherwise over this screen's own view.
    std::shared_ptr<ui::View> over = ui::Application::shared().keyWindow();
    Alert::showLoadingView(over ? over : view(), kChecking);
    // Set before the engine is called: a failure notice arriving during that call would otherwise
    // find checking_ empty and be dropped by loginFail. If the engine refuses the account
    // outright, the address and the loading view are taken back here.
    checking_ = account.userName;
    if (!engine->addUserAccount(account)) {
        checking_.clear();
        Alert::dismissLoadingView();
        mailhome::showAlert(mailhome::kLoginFailed, mailhome::kLoginHint);
    }
}

void JTLoginMailVC::loginFail(const foundation::Notification& n)
{
    // Another screen's check (a switch in the settings) is not this screen's to answer.
    if (checking_.empty() || !n.object.isString() || n.object.string() != checking_)
        return;
    // Emptied first, so a second notice for the same address is ignored and the alert is not shown
    // twice.
    checking_.clear();
    Alert::dismissLoadingView();
    auto error = n.userInfo[mailntf::kUserInfoKey].objectAs<JTMailErrorBox>();
    // A notice without an error box counts as a general failure, as does any code other than 5.
    const bool wrongPassword = error && error->value.code == 5;
    mailhome::showAlert(
        wrongPassword ? mailhome::kWrongPassword : mailhome::kLoginFailed, mailhome::kLoginHint);
}

// The login screen "登录邮箱": address (with the preset's suffix shown beside it) and password,
// handed to the engine's account check. A failed check of the address this screen sent is
// answered here; a success is followed by the mail home screen, which pops back to itself.
// Made for a stored account (forAccount), it is that account's password screen: the address
// filled in and fixed, the stored hosts kept, only the password typed. Main thread only.
#pragma once

#include "app/UI/Mail_Nav/model/MailLoginForm.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

class JTMailAccount;
class ReturnClicksButton;

class JTLoginMailVC : public RXBaseViewController {
public:
    static constexpr const char* kTitle = "登录邮箱";
    static constexpr const char* kChecking = "登录邮箱...";

    // Empty hosts: the other-mailbox row (hosts derived from the address, no suffix).
    JTLoginMailVC(
        std::string imapHostName, std::string smtpHostName, std::optional<std::string> suffixStr);
    // The password screen of a stored account whose keychain holds no password now.
    [[nodiscard]] static std::shared_ptr<JTLoginMailVC> forAccount(const JTMailAccount& stored);
    ~JTLoginMailVC() override;
    [[nodiscard]] std::string className() const override { return "JTLoginMailVC"; }

    [[nodiscard]] const std::shared_ptr<ui::TextField>& accountField() const { return account_; }
    [[nodiscard]] const std::shared_ptr<ui::TextField>& passwordField() const { return password_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& suffixLabel() const { return suffix_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& loginButton() const { return login_; }
    // The address of the check running now; empty when none runs.
    [[nodiscard]] const std::string& checkingUserName() const { return checking_; }
    // The stored account this screen asks the password of; null for a new account.
    [[nodiscard]] const std::shared_ptr<JTMailAccount>& storedAccount() const { return stored_; }

    void loginAction();

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    void loginStoredAccount();
    void startCheck(const JTMailAccount& account);
    void loginFail(const foundation::Notification& n);

    std::string imapHostName_;
    std::string smtpHostName_;
    std::optional<std::string> suffixStr_;
    std::shared_ptr<JTMailAccount> stored_;
    std::string checking_;
    std::shared_ptr<ui::TextField> account_;
    std::shared_ptr<ui::TextField> password_;
    std::shared_ptr<ui::Label> suffix_;
    std::shared_ptr<ui::Button> login_;
    std::shared_ptr<ReturnClicksButton> returnClicks_;
};

// The screen where the four-digit SMS code is typed. Mode 1 logs in by code (the login and SMS
// login screens open it); mode 2 registers the account named in the user holder, signs in by
// the code and hands over to the password step. The opener has already had a code sent; the
// 60-second count-down before a new code may be asked for starts when the view loads.
// Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
class ImageView;
class Label;
}  // namespace ui
class JTButton;
class JTError;

class ReturnClicksButton;

class JTVerifCodeVC : public RXBaseViewController, public ui::AlertViewDelegate {
public:
    static constexpr std::int64_t kTypeLogin = 1;
    static constexpr std::int64_t kTypeRegister = 2;
    static constexpr unsigned kCountDownSeconds = 60;
    static constexpr std::size_t kCodeLength = 4;

    JTVerifCodeVC(std::string phone, std::int64_t type);
    [[nodiscard]] std::string className() const override { return "JTVerifCodeVC"; }

    // The password step pushed after a registration; installed by the registration screens.
    // Without one nothing is pushed.
    using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
    static void setPasswordStepFactory(ScreenFactory factory);

    // Shows the loading box over `from`, has a login code sent to `phone`, then pushes this
    // screen in login mode on `from`'s navigation stack; a refusal shows the account screens'
    // error alert. Nothing opens or shows once `from` has gone.
    static void openForLogin(const std::shared_ptr<ui::ViewController>& from, std::string phone);

    // A fresh password for a new account: 24 random bytes as 32 URL-safe Base64 characters, so
    // the account is never open to an empty password grant before the user sets his own.
    [[nodiscard]] static std::string makeRegistrationPassword();

    // Actions ----
    void textFieldDidChange();
    void verifClicked();
    void confirmClicked();
    // The corp match through the address book held by this screen; closes any loading box up.
    void getAddressBookMatch(const std::string& phone);

    // Views (for tests) ----
    [[nodiscard]] const std::shared_ptr<ui::TextField>& codeField() const { return codeField_; }
    [[nodiscard]] const std::shared_ptr<JTButton>& resendButton() const { return resendButton_; }
    [[nodiscard]] const std::shared_ptr<JTButton>& confirmButton() const { return confirmButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& errorLabel() const { return errorLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& errorIcon() const { return errorIcon_; }
    [[nodiscard]] unsigned timeCount() const { return timeCount_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    // Overrides of AlertViewDelegate:
    void clickedButtonAtIndex(ui::AlertView& alert, long index) override;

private:
    void initView();
    void initTimer();
    void verifTimer();
    void setErrorMarkHidden(bool hidden);
    void getVerifCodeReq(const std::string& phone);
    void loginReq();
    void registerReq();
    void showAlert(const JTError& error);

    std::string phone_;
    std::int64_t type_;
    unsigned timeCount_ = kCountDownSeconds;
    foundation::TimerID timer_ = 0;

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> descLabel_;
    std::shared_ptr<ui::TextField> codeField_;
    std::shared_ptr<JTButton> resendButton_;
    std::shared_ptr<ui::View> line_;
    std::shared_ptr<ui::ImageView> errorIcon_;
    std::shared_ptr<ui::Label> errorLabel_;
    std::shared_ptr<JTButton> confirmButton_;
    // Return in the last field clicks the form's button.
    std::shared_ptr<ReturnClicksButton> returnClicks_;
};

// The screen a user signs in from: phone and password, the link to the login by SMS code, the
// first-use bubble that points to it and a hidden switch of the server address set (five taps
// along the bottom edge). A password login runs the whole sign-in chain and ends in
// kZIDLoginSuccessNtf. It must sit in a navigation controller. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class GestureRecognizer;
}  // namespace ui
class DigitsFieldLimit;
class JTButton;
class JTError;
class JTGuideBubbleView;
class JTTextField;

class ReturnClicksButton;

class JTLoginVC : public RXBaseViewController {
public:
    static constexpr const char* kNoNetworkText = "当前网络不可用，请检查网络设置";
    static constexpr const char* kNoCorpText = "您尚不存在任一企业中，请联系管理员加入";
    static constexpr const char* kBadPhoneText = "您输入的手机号码格式有误";
    // The strip along the bottom edge where five taps open the server sets (not scaled).
    static constexpr double kServerSwitchStripHeight = 40;

    JTLoginVC();
    ~JTLoginVC() override;
    [[nodiscard]] std::string className() const override { return "JTLoginVC"; }

    // Actions ----
    void textFieldDidChange();
    void loginClicked();
    void smsloginClicked();
    // Starts registration: pushes the name step. The screen draws no control for it.
    void registerClicked();
    // The corp match through the address book (JTAddressBookMatch) held by this screen.
    void getAddressBookMatch(const std::string& phone);
    void changePlatformUrl(ui::GestureRecognizer& recognizer);
    void willShowKeyboard(const foundation::Notification& notification);
    void willHideKeyboard(const foundation::Notification& notification);

    // The upward shift for a keyboard `keyboardHeight` high, from the password field's bottom
    // edge in points: K − (screen height − bottom / layoutScaleFactor − 200 × layoutScaleFactor),
    // kept within 0 … K.
    [[nodiscard]] static double keyboardShift(double keyboardHeight, double passwordFieldBottom);

    // Views (for tests) ----
    [[nodiscard]] const std::shared_ptr<JTTextField>& phoneTextField() const
    {
        return phoneTextField_;
    }
    [[nodiscard]] const std::shared_ptr<JTTextField>& pswTextField() const { return pswTextField_; }
    [[nodiscard]] const std::shared_ptr<JTButton>& loginbutton() const { return loginbutton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& smsloginButton() const
    {
        return smsloginButton_;
    }
    [[nodiscard]] std::shared_ptr<JTGuideBubbleView> guideBubbleView() const
    {
        return guideBubbleView_.lock();
    }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void initView();

    std::shared_ptr<JTTextField> phoneTextField_;
    // The phone field's delegate: digits only, a mobile number long at most.
    std::shared_ptr<DigitsFieldLimit> phoneLimit_;
    std::shared_ptr<JTTextField> pswTextField_;
    std::shared_ptr<JTButton> loginbutton_;
    // Return in the last field clicks the form's button.
    std::shared_ptr<ReturnClicksButton> returnClicks_;
    std::shared_ptr<ui::Button> smsloginButton_;
    // The window holds the bubble while it is up.
    std::weak_ptr<JTGuideBubbleView> guideBubbleView_;
};

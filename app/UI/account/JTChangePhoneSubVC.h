// The second screen of the change of phone number: has a code sent to the new number as it
// opens (and again on "重新获取" after the 60-second count-down), takes the 4-digit code and
// asks the server to change the number. On success the signed-in record and the saved login
// phone take the new number and the stack goes back to its screen at index 1. The count-down
// runs on foundation::Clock and keeps the screen alive until it ends. Main thread only.
#pragma once

#include "app/common/JTButton.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ReturnClicksButton;

class JTChangePhoneSubVC : public RXBaseViewController {
public:
    static constexpr std::uint32_t kCountDownSeconds = 60;
    static constexpr std::size_t kCodeLength = 4;

    explicit JTChangePhoneSubVC(std::string phone);
    ~JTChangePhoneSubVC() override;
    [[nodiscard]] std::string className() const override { return "JTChangePhoneSubVC"; }

    [[nodiscard]] const std::string& phone() const { return phone_; }
    [[nodiscard]] std::shared_ptr<JTButton> timeButton() const { return timeButton_; }
    [[nodiscard]] std::shared_ptr<ui::TextField> verifCodeField() const { return verifCode_; }
    [[nodiscard]] std::uint32_t timeCount() const { return timeCount_; }

    // Starts the count-down and asks for a code for `phone`.
    void getVerifCodeReq(const std::string& phone);
    void textFieldDidChange();

    // Overrides of ViewController:
    void viewDidLoad() override;
    // Overrides of ViewControllerBase:
    void rightBtnPressed() override;

private:
    void scheduleTick();
    void verifTimer();
    void cancelTimer();

    std::uint32_t timeCount_ = 0;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<JTButton> timeButton_;
    std::shared_ptr<ui::TextField> verifCode_;
    // Return in the last field clicks the form's button.
    std::shared_ptr<ReturnClicksButton> returnClicks_;
    std::optional<foundation::TimerID> timer_;
    std::string phone_;
};

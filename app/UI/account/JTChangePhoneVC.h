// The first screen of the change of phone number: shows the current number and takes the new
// one; "下一步" with exactly 11 characters pushes the code screen for it. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <memory>

class ReturnClicksButton;

class JTChangePhoneVC : public RXBaseViewController {
public:
    static constexpr std::size_t kPhoneLength = 11;

    [[nodiscard]] std::string className() const override { return "JTChangePhoneVC"; }

    [[nodiscard]] std::shared_ptr<ui::TextField> phoneTextField() const { return phoneTextField_; }
    [[nodiscard]] std::shared_ptr<ui::Label> titleSubLabel() const { return titleSubLabel_; }

    void textFieldDidChange();

    // Overrides of ViewController:
    void viewDidLoad() override;
    // The field takes the keyboard at once.
    void viewDidAppear(bool animated) override;
    // Overrides of ViewControllerBase:
    void rightBtnPressed() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> titleSubLabel_;
    std::shared_ptr<ui::TextField> phoneTextField_;
    // Return in the last field clicks the form's button.
    std::shared_ptr<ReturnClicksButton> returnClicks_;
};

// The second registration step: the mobile number. "下一步" takes exactly 11 characters,
// stores the number in the user holder, has a code sent and, once it was, pushes the code
// screen in registration mode. Main thread only.
#pragma once

#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"

#include <memory>

class ReturnClicksButton;

class JTRegPhoneVC : public RXBaseViewController {
public:
    static constexpr std::size_t kPhoneLength = 11;

    [[nodiscard]] std::string className() const override { return "JTRegPhoneVC"; }

    [[nodiscard]] std::shared_ptr<JTTextField> phoneTextField() const { return phoneTextField_; }
    [[nodiscard]] std::shared_ptr<JTButton> nextButton() const { return nextButton_; }

    void textFieldDidChange();
    void nextClicked();

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<ui::Label> phoneLabel_;
    std::shared_ptr<JTTextField> phoneTextField_;
    std::shared_ptr<JTButton> nextButton_;
    // Return in the last field clicks the form's button.
    std::shared_ptr<ReturnClicksButton> returnClicks_;
};

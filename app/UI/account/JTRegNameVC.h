// The first registration step: the user's full name, up to 20 UTF-16 units. "下一步" hands the
// name to the user holder (the only hand-over to the code screen) and pushes the phone step.
// Main thread only.
#pragma once

#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"

#include <memory>

class ReturnClicksButton;

class JTRegNameVC : public RXBaseViewController {
public:
    static constexpr std::size_t kMaxNameLength = 20;

    [[nodiscard]] std::string className() const override { return "JTRegNameVC"; }

    [[nodiscard]] std::shared_ptr<JTTextField> nameTextField() const { return nameTextField_; }
    [[nodiscard]] std::shared_ptr<JTButton> nextButton() const { return nextButton_; }

    void textFieldDidChange();
    void nextClicked();

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> descLabel_;
    std::shared_ptr<JTTextField> nameTextField_;
    std::shared_ptr<JTButton> nextButton_;
    // Return in the last field clicks the form's button.
    std::shared_ptr<ReturnClicksButton> returnClicks_;
};

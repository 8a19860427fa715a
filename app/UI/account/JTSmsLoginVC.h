// The stand-alone form of the login by SMS code: one phone field; "下一步" has a code sent and
// opens the code screen in its login mode. Must sit in a navigation controller. Main thread
// only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}
class JTButton;
class JTTextField;

class ReturnClicksButton;

class JTSmsLoginVC : public RXBaseViewController {
public:
    static constexpr std::size_t kPhoneLength = 11;

    JTSmsLoginVC() = default;
    [[nodiscard]] std::string className() const override { return "JTSmsLoginVC"; }

    // Actions ----
    void textFieldDidChange();
    void nextClicked();

    // Views (for tests) ----
    [[nodiscard]] const std::shared_ptr<JTTextField>& phoneField() const { return phoneField_; }
    [[nodiscard]] const std::shared_ptr<JTButton>& nextButton() const { return nextButton_; }

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void initView();

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<JTTextField> phoneField_;
    std::shared_ptr<JTButton> nextButton_;
    // Return in the last field clicks the form's button.
    std::shared_ptr<ReturnClicksButton> returnClicks_;
};

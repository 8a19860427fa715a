// The last registration step: the user may give his new account a password ("确定", at least
// 6 UTF-16 units) or skip that ("跳过"); either way he is then brought into his first corp,
// through the corp chooser when corps list him, else through the address-book corp match.
// Entering a corp fetches the user's feature flags and then posts kZIDChangeCorpSuccessNtf.
// Main thread only.
#pragma once

#include "app/common/JTButton.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <memory>

class ReturnClicksButton;

class JTRegPassWordVC : public RXBaseViewController {
public:
    static constexpr std::size_t kMinPasswordLength = 6;

    [[nodiscard]] std::string className() const override { return "JTRegPassWordVC"; }

    [[nodiscard]] std::shared_ptr<ui::TextField> pswTextField() const { return pswTextField_; }
    [[nodiscard]] std::shared_ptr<ui::Button> showButton() const { return showButton_; }
    [[nodiscard]] std::shared_ptr<JTButton> sureButton() const { return sureButton_; }

    void textFieldDidChange();
    void showClicked();
    void sureClicked();
    // Asks for the user's corps and goes on to the chooser or the address-book match.
    void getUserCorp();

    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    // Overrides of ViewControllerBase:
    void rightBtnPressed() override;

private:
    void modifyPassWordReq(const std::string& password);

    std::shared_ptr<ui::Label> pswLabel_;
    std::shared_ptr<ui::Label> descLabel_;
    std::shared_ptr<ui::TextField> pswTextField_;
    std::shared_ptr<ui::Button> showButton_;
    std::shared_ptr<JTButton> sureButton_;
    // Return in the last field clicks the form's button.
    std::shared_ptr<ReturnClicksButton> returnClicks_;
};

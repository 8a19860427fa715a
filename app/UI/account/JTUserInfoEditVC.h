// The login-password confirmation dialog: a white box over the dimmed current screen with a
// secure field and "取消" / "确定". "取消" closes it. "确定" hands the typed text to `confirmed`
// and closes; without a receiver it does nothing, so no typed password is ever dropped
// silently. Sizes follow the 667-point rule. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>
#include <string>

class JTUserInfoEditVC : public RXBaseViewController {
public:
    using Confirmed = std::function<void(const std::string& password)>;

    explicit JTUserInfoEditVC(Confirmed confirmed = nullptr);
    [[nodiscard]] std::string className() const override { return "JTUserInfoEditVC"; }

    // Presents the dialog over `presenter`, without animation.
    void show(const std::shared_ptr<ui::ViewController>& presenter);
    void cancelpress();
    void surepress();

    [[nodiscard]] std::shared_ptr<ui::View> dialogView() const { return dialogView_; }
    [[nodiscard]] std::shared_ptr<ui::TextField> textField() const { return textField_; }
    [[nodiscard]] std::shared_ptr<ui::Label> sureLabel() const { return sureLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Label> cancelLabel() const { return cancelLabel_; }

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    void initView();

    Confirmed confirmed_;
    std::shared_ptr<ui::View> dialogView_;
    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<ui::Label> sureLabel_;
    std::shared_ptr<ui::Label> cancelLabel_;
};

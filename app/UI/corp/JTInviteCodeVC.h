// "请填入邀请人手机号": the inviter's number, empty or 1 to 11 ASCII digits on every path. With
// a corp name handed in, "确定" creates that corp with the number and enters it (through the
// opener's CorpCreation, so a corp made once is not made again); without one it hands the
// number back to the delegate and returns. An invalid number only shows the toast. Main
// thread only.
#pragma once

#include "app/UI/corp/CorpCreation.h"
#include "app/UI/corp/JTInviteCodeVCDelegate.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Label.h"

#include <memory>
#include <optional>
#include <string>

class JTInviteCodeVC : public RXBaseViewController {
public:
    static constexpr const char* kHeading = "请填入邀请人手机号";

    // `creation` is the opener's; a new one when null.
    explicit JTInviteCodeVC(std::shared_ptr<CorpCreation> creation = nullptr);
    [[nodiscard]] std::string className() const override { return "JTInviteCodeVC"; }

    // Set by the opener before the push.
    std::optional<std::string> CopName;
    std::optional<std::string> invitePhoneCode;
    std::weak_ptr<JTInviteCodeVCDelegate> delegate;

    [[nodiscard]] std::shared_ptr<JTTextField> numberField() const { return numberField_; }
    [[nodiscard]] std::shared_ptr<JTButton> certainButton() const { return certainButton_; }

    void textFieldDidChange();
    void certainButtonClick();

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<CorpCreation> creation_;
    std::shared_ptr<ui::Label> invitorLabel_;
    std::shared_ptr<JTTextField> numberField_;
    std::shared_ptr<JTButton> certainButton_;
};

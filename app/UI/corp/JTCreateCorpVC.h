// "创建属于你的团队": the new corp's name (cut at 50 UTF-16 units), "创建" while it is not
// empty, and "邀请码" to name an inviter first. Creating enters the new corp and posts
// ZIDChangeCorpSuccessNtf; the corp made stays remembered for this visit (CorpCreation).
// Main thread only.
#pragma once

#include "app/UI/corp/CorpCreation.h"
#include "app/UI/corp/JTInviteCodeVCDelegate.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <memory>
#include <optional>
#include <string>

class JTCreateCorpVC : public RXBaseViewController, public JTInviteCodeVCDelegate {
public:
    static constexpr const char* kHeading = "创建属于你的团队";
    static constexpr const char* kPlaceholder = "我的团队名称";

    JTCreateCorpVC();
    [[nodiscard]] std::string className() const override { return "JTCreateCorpVC"; }

    [[nodiscard]] std::shared_ptr<JTTextField> corpTextField() const { return corpTextField_; }
    [[nodiscard]] std::shared_ptr<JTButton> createButton() const { return createButton_; }
    [[nodiscard]] std::shared_ptr<ui::Button> inviteCodeButton() const { return inviteCodeButton_; }
    [[nodiscard]] const std::optional<std::string>& inviteCode() const { return inviteCode_; }
    [[nodiscard]] const std::shared_ptr<CorpCreation>& creation() const { return creation_; }

    void textFieldDidChange();
    void inviteCodeButtonClicked();
    void createClicked();

    // Overrides of JTInviteCodeVCDelegate:
    void setInviteCode(const std::string& code) override { inviteCode_ = code; }
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<ui::Label> corpLabel_;
    std::shared_ptr<JTTextField> corpTextField_;
    std::shared_ptr<JTButton> createButton_;
    std::shared_ptr<ui::Button> inviteCodeButton_;
    std::optional<std::string> inviteCode_;
    std::shared_ptr<CorpCreation> creation_;
};

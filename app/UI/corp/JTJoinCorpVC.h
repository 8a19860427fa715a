// "加入一个你认识的团队": up to two corps the phone book matched, each with "申请加入", and a
// form to create a corp instead. An application enters no corp and posts nothing; its button
// turns "等待审核" and stays disabled while the page lives. Creation goes through CorpCreation.
// The name field is kept above the keyboard. Main thread only.
#pragma once

#include "app/UI/corp/CorpCreation.h"
#include "app/UI/corp/JTInviteCodeVCDelegate.h"
#include "app/api/models/JTModels.h"
#include "app/common/JTButton.h"
#include "app/common/JTTextField.h"
#include "app/common/RXBaseViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class JTJoinCorpVC : public RXBaseViewController, public JTInviteCodeVCDelegate {
public:
    using RecommendList = std::vector<std::shared_ptr<JTRecommendCorpInfo>>;
    static constexpr long kFirstApplyTag = 1001;
    static constexpr long kSecondApplyTag = 1002;
    static constexpr const char* kApplyTitle = "申请加入";
    static constexpr const char* kWaitingTitle = "等待审核";
    static constexpr const char* kAppliedAlert = "申请发送成功，等待管理员审核";
    // "返回登录" on the light bar: the page's blue.
    static inline const ui::Color kBackToLoginColor = ui::Color::rgb(92, 154, 254);

    explicit JTJoinCorpVC(RecommendList corps);
    ~JTJoinCorpVC() override;
    [[nodiscard]] std::string className() const override { return "JTJoinCorpVC"; }

    // The count line of a corp row.
    [[nodiscard]] static std::string countText(std::int64_t count);
    // How far the page moves up for a keyboard `keyboardHeight` high when the name field's
    // bottom edge is at `fieldBottom` on a screen `screenHeight` high: 0 to keyboardHeight.
    [[nodiscard]] static double keyboardShift(
        double keyboardHeight, double fieldBottom, double screenHeight);

    [[nodiscard]] std::shared_ptr<ui::View> corpRow(int index) const;
    [[nodiscard]] std::shared_ptr<JTButton> applyButton(int index) const;
    [[nodiscard]] std::shared_ptr<JTTextField> createTextfield() const { return createTextfield_; }
    [[nodiscard]] std::shared_ptr<JTButton> createButton() const { return createButton_; }
    [[nodiscard]] std::shared_ptr<ui::Button> inviteCodeButton() const { return inviteCodeButton_; }
    [[nodiscard]] const std::optional<std::string>& inviteCode() const { return inviteCode_; }
    [[nodiscard]] const std::shared_ptr<CorpCreation>& creation() const { return creation_; }

    void joinCorpReq(long tag, const std::string& corpID);
    void textFieldDidChange();
    void createClicked();
    void inviteCodeButtonClicked();

    // Overrides of JTInviteCodeVCDelegate:
    void setInviteCode(const std::string& code) override { inviteCode_ = code; }
    // Overrides of ViewControllerBase:
    void rightBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    void initView();
    std::shared_ptr<ui::View> createJoinCorpView(
        const ui::Rect& frame, long tag, const JTRecommendCorpInfo& corp);
    void willShowKeyboard(const foundation::Notification& n);
    void willHideKeyboard(const foundation::Notification& n);

    RecommendList corpArray_;
    std::optional<std::string> inviteCode_;
    std::shared_ptr<CorpCreation> creation_;
    std::shared_ptr<ui::View> joinBgView_;
    std::shared_ptr<ui::View> joinCorpView1_;
    std::shared_ptr<ui::View> joinCorpView2_;
    std::shared_ptr<JTTextField> createTextfield_;
    std::shared_ptr<JTButton> createButton_;
    std::shared_ptr<ui::Button> inviteCodeButton_;
};

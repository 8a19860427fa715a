// The contact detail page that the chat screens open for a stored colleague: avatar, name,
// mail and mobile number with a call button (only when his numbers may be shown), and the
// "发送消息" and "发起事儿" buttons. Main thread only.
#pragma once

#include "app/common/RXBaseViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <string>

class JTContacter;
class JTAvatarImageView;

// Asks the mail tab to write to a colleague: no object, userInfo {"userInfoKey": the
// JTContacter}. The mail home screen selects its tab and opens the composer to him.
inline constexpr const char* kSendEMailNtf = "SendEMailNTF";

class JTContactsDetailVC : public RXBaseViewController {
public:
    explicit JTContactsDetailVC(std::shared_ptr<JTContacter> contacter);
    [[nodiscard]] std::string className() const override { return "JTContactsDetailVC"; }

    [[nodiscard]] const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    [[nodiscard]] const std::shared_ptr<JTAvatarImageView>& avatarView() const
    {
        return avatarView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& phoneButton() const { return phoneButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& messageButton() const
    {
        return messageButton_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Button>& taskButton() const { return taskButton_; }

    void phoneBtnAction();
    void messageBtnAction();
    void taskBtnAction();
    // Back to the root of this navigation at once, then kSendEMailNtf with the colleague. No
    // control of the page sends it.
    void emailBtnAction();

    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<JTContacter> contacter_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<JTAvatarImageView> avatarView_;
    std::shared_ptr<ui::Label> titleLabel_, detailLabel_;
    std::shared_ptr<ui::Button> phoneButton_, messageButton_, taskButton_;
};

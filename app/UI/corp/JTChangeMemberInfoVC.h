// "编辑成员": one member's name (editable, cut at 20 UTF-16 units, "保存" while not empty),
// phone and e-mail (read-only under "手机号需成员本人修改"), and "移除成员" for members who
// are not administrators, after a confirmation naming the corp. Success pops the page; the
// service layer has updated the store. Main thread only.
#pragma once

#include "app/api/models/JTModels.h"
#include "app/common/RXBaseViewController.h"

#include "platform/ui/TextField.h"

#include <memory>
#include <string>

class JTChangeMemberInfoVC : public RXBaseViewController {
public:
    static constexpr long kNameTag = 1001;
    static constexpr long kPhoneTag = 1002;
    static constexpr long kEmailTag = 1003;

    JTChangeMemberInfoVC(std::shared_ptr<JTContacter> contacter, bool isAdmin);
    [[nodiscard]] std::string className() const override { return "JTChangeMemberInfoVC"; }

    // The confirmation's title for the corp named `corpName`.
    [[nodiscard]] static std::string removalQuestion(const std::string& corpName);

    [[nodiscard]] std::shared_ptr<ui::TextField> nameTextField() const { return nameField_; }
    [[nodiscard]] std::shared_ptr<ui::TextField> phoneTextField() const { return phoneField_; }
    [[nodiscard]] std::shared_ptr<ui::TextField> emailTextField() const { return emailField_; }
    [[nodiscard]] std::shared_ptr<ui::View> delMemberView() const { return delMemberView_; }

    void textFieldDidChange();
    void delMemberPress();

    // Overrides of ViewControllerBase:
    void rightBtnPressed() override;
    // Overrides of ViewController:
    void viewDidLoad() override;

private:
    std::shared_ptr<ui::View> createItemView(
        const ui::Rect& frame, const std::string& text, long tag, bool isShowLine);
    void delMemberReq();

    std::shared_ptr<JTContacter> contacter_;
    bool isAdmin_ = false;
    std::shared_ptr<ui::TextField> nameField_;
    std::shared_ptr<ui::TextField> phoneField_;
    std::shared_ptr<ui::TextField> emailField_;
    std::shared_ptr<ui::View> delMemberView_;
};

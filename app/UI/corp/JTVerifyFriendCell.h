// One join application: the applicant's name, his number (tap to call), "申请加入<corp>", and
// "拒绝" / "同意" while pending or the decision once made. Fixed points, not scaled. The buttons
// tell the delegate (held weakly). Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTVerifyFriendCellDelegate {
public:
    virtual ~JTVerifyFriendCellDelegate() = default;
    virtual void callPhoneAction(const std::shared_ptr<JTContacter>& applicant) = 0;
    virtual void consentAction(const std::shared_ptr<JTContacter>& applicant) = 0;
    virtual void refuseAction(const std::shared_ptr<JTContacter>& applicant) = 0;
};

class JTVerifyFriendCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "verifyFriendCell";
    static constexpr double kHeight = 108;

    // A complete row for `applicant` in his current state; `corpName` names the corp applied to.
    JTVerifyFriendCell(std::shared_ptr<JTContacter> applicant,
        std::weak_ptr<JTVerifyFriendCellDelegate> delegate, const std::string& corpName);
    [[nodiscard]] std::string className() const override { return "JTVerifyFriendCell"; }

    void phoneBtnAction();
    void consentBtnAction();
    void refuseBtnAction();

    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }
    [[nodiscard]] std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Label> msgContentLabel() const { return msgContentLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Button> phoneBtn() const { return phoneBtn_; }
    // Null unless the application is pending.
    [[nodiscard]] std::shared_ptr<ui::Button> consentBtn() const { return consentBtn_; }
    [[nodiscard]] std::shared_ptr<ui::Button> refuseBtn() const { return refuseBtn_; }
    // Null unless a decision was made.
    [[nodiscard]] std::shared_ptr<ui::Label> stateLabel() const { return stateLabel_; }

private:
    std::shared_ptr<JTContacter> contacter_;
    std::weak_ptr<JTVerifyFriendCellDelegate> delegate_;
    std::shared_ptr<ui::View> whiteContentView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> phoneBtn_;
    std::shared_ptr<ui::Label> msgContentLabel_;
    std::shared_ptr<ui::Button> consentBtn_;
    std::shared_ptr<ui::Button> refuseBtn_;
    std::shared_ptr<ui::Label> stateLabel_;
    // Dies with the cell, so a button that outlives it calls nothing.
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};

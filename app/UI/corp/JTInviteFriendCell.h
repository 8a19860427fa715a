// One invitation row: a portrait with the name's last two characters, the name, the number and
// the add button ("添加", or "已添加" greyed and disabled). Fixed points, not scaled. The button
// tells the delegate (held weakly). Main thread only.
#pragma once

#include "app/UI/corp/JTInviteFriendModel.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTInviteFriendCellDelegate {
public:
    virtual ~JTInviteFriendCellDelegate() = default;
    virtual void inviteFriendAction(const JTInviteFriendModel::Row& row) = 0;
};

class JTInviteFriendCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "InviteFriendCell";
    static constexpr double kHeight = 55;

    JTInviteFriendCell(JTInviteFriendModel::Row row,
        std::weak_ptr<JTInviteFriendCellDelegate> delegate, bool hasLine);
    [[nodiscard]] std::string className() const override { return "JTInviteFriendCell"; }

    void reusedWithInviteFriendObject(JTInviteFriendModel::Row row,
        std::weak_ptr<JTInviteFriendCellDelegate> delegate, bool hasLine);
    void inviteBtnAction();

    [[nodiscard]] const JTInviteFriendModel::Row& row() const { return row_; }
    [[nodiscard]] std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Label> detailLabel() const { return detailLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Button> inviteBtn() const { return inviteBtn_; }
    [[nodiscard]] std::shared_ptr<ui::View> bottomLine() const { return bottomLine_; }

private:
    void fill(bool hasLine);

    JTInviteFriendModel::Row row_;
    std::weak_ptr<JTInviteFriendCellDelegate> delegate_;
    std::shared_ptr<ui::ImageView> portraitImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> detailLabel_;
    std::shared_ptr<ui::Button> inviteBtn_;
    std::shared_ptr<ui::View> bottomLine_;
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};

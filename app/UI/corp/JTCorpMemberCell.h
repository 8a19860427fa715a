// One member row: avatar, name and the edit button, which tells the delegate (held weakly).
// Main thread only.
#pragma once

#include "app/api/models/JTModels.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTAvatarImageView;

class JTCorpMemberCellDelegate {
public:
    virtual ~JTCorpMemberCellDelegate() = default;
    // `member` is not null when it comes from editBtnAction, which checks it first; JTCorpMemberVC
    // relies on that.
    virtual void corpMemberAction(const std::shared_ptr<JTContacter>& member) = 0;
};

class JTCorpMemberCell : public ui::TableViewCell {
public:
    // The constructor gives the cell this ID and cellForRow dequeues by it, so both must use the
    // same one.
    static constexpr const char* kReuseID = "contacterCellIdentifier";

    JTCorpMemberCell(
        std::shared_ptr<JTContacter> contacter, std::weak_ptr<JTCorpMemberCellDelegate> delegate);
    [[nodiscard]] std::string className() const override { return "JTCorpMemberCell"; }

    void reusedWithContacter(
        std::shared_ptr<JTContacter> contacter, std::weak_ptr<JTCorpMemberCellDelegate> delegate);
    void editBtnAction();

    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }
    [[nodiscard]] std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_; }
    [[nodiscard]] std::shared_ptr<ui::Button> editButton() const { return editButton_; }

private:
    std::shared_ptr<JTContacter> contacter_;
    // Weak because the delegate is the controller that owns the table holding the cells.
    std::weak_ptr<JTCorpMemberCellDelegate> delegate_;
    std::shared_ptr<JTAvatarImageView> avatarView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> editButton_;
    // Only its lifetime matters: addTarget gets it to tie the button's closure, which captures a
    // raw `this`, to this cell. Another strong copy kept elsewhere would break that.
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};

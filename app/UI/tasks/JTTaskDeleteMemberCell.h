// A row of the delete list of a task's members: avatar, name and a delete button (hidden on
// the creator's row). The phone label stays empty in this row. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTAvatarImageView;
class JTContacter;
class JTTaskDeleteMemberCell;

class TaskDeleteMemberCellDelegate {
public:
    virtual ~TaskDeleteMemberCellDelegate() = default;
    // The row's delete button was tapped.
    virtual void taskMemberShouldDelete(JTTaskDeleteMemberCell& cell) { }
};

class JTTaskDeleteMemberCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "com.task.deleteMemberCell";
    static constexpr double kRowHeight = 55;

    JTTaskDeleteMemberCell();
    [[nodiscard]] std::string className() const override { return "JTTaskDeleteMemberCell"; }

    // Sets the avatar and the name only.
    void setContacter(std::shared_ptr<JTContacter> contacter);
    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }
    void setOptionButtonHidden(bool hidden) { optionButton_->setHidden(hidden); }
    void setDelegate(std::weak_ptr<TaskDeleteMemberCellDelegate> d) { delegate_ = std::move(d); }

    [[nodiscard]] const std::shared_ptr<ui::Button>& optionButton() const { return optionButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& phoneLabel() const { return phoneLabel_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<JTContacter> contacter_;
    std::weak_ptr<TaskDeleteMemberCellDelegate> delegate_;
    std::shared_ptr<JTAvatarImageView> avatar_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> phoneLabel_;
    std::shared_ptr<ui::Button> optionButton_;
    std::shared_ptr<ui::View> line_;
};

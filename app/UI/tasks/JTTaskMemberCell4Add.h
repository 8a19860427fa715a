// A member row with a selection button whose picture follows `status`: 0 to be ticked,
// 1 ticked now, 2 ticked before (the button disabled). A tap swaps 0 and 1 and tells the
// delegate. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTAvatarImageView;
class JTContacter;
class JTTaskMemberCell4Add;

class TaskMemberCell4AddDelegate {
public:
    virtual ~TaskMemberCell4AddDelegate() = default;
    virtual void taskMemberCell4AddDidTap(JTTaskMemberCell4Add& cell) { }
};

class JTTaskMemberCell4Add : public ui::TableViewCell {
public:
    explicit JTTaskMemberCell4Add(std::string reuseIdentifier = {});
    [[nodiscard]] std::string className() const override { return "JTTaskMemberCell4Add"; }

    // Sets the avatar, the name and the phone number.
    void setContacter(std::shared_ptr<JTContacter> contacter);
    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }
    // 0, 1 and 2 pick the button's picture and whether it is enabled; other values change
    // neither.
    void setStatus(unsigned long status);
    [[nodiscard]] unsigned long status() const { return status_; }
    void setDelegate(std::weak_ptr<TaskMemberCell4AddDelegate> d) { delegate_ = std::move(d); }

    [[nodiscard]] const std::shared_ptr<ui::Button>& selectButton() const { return button_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& phoneLabel() const { return phoneLabel_; }

    void layoutSubviews() override;

private:
    void buttonTapped();

    std::shared_ptr<JTContacter> contacter_;
    std::weak_ptr<TaskMemberCell4AddDelegate> delegate_;
    unsigned long status_ = 0;
    std::shared_ptr<JTAvatarImageView> avatar_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> phoneLabel_;
    std::shared_ptr<ui::Button> button_;
};

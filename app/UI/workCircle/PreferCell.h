// One row of the moment detail's likers: avatar, name and department, and the time of the like
// under the name. A tap on the avatar or the name opens the liker's moments. No request.
// Main thread only.
#pragma once

#include "app/UI/workCircle/logic/WorkCircleRecords.h"

#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
}  // namespace ui

class recoveryUserInfoShowDelegate {
public:
    virtual ~recoveryUserInfoShowDelegate() = default;
    // The name was tapped and greyed; the owner clears it once its screen is covered.
    virtual void recoveryPreferUserInfoShow(const std::shared_ptr<ui::Label>& label) = 0;
    // The liker to open (`blogger` never empty).
    virtual void preferCellOpenPerson(
        const std::string& blogger, const std::shared_ptr<EmployeeModel>& person)
        = 0;
};

class PreferCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "preferViewCell";
    // Every likers row is this high, whatever its content needs.
    static constexpr double kRowHeight = 68;

    [[nodiscard]] static std::shared_ptr<PreferCell> create();
    PreferCell();
    [[nodiscard]] std::string className() const override { return "PreferCell"; }

    void setView(const std::shared_ptr<EcircleMomentDelivery>& like);
    std::weak_ptr<recoveryUserInfoShowDelegate> delegate;

    [[nodiscard]] double cellHeight() const { return cellHeight_; }
    [[nodiscard]] const std::shared_ptr<EcircleMomentDelivery>& like() const { return like_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& avatarButton() const { return avatar_; }
    [[nodiscard]] const std::shared_ptr<ui::Button>& nameButton() const { return nameButton_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& userName() const { return name_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& userCompanyName() const { return company_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& userMsgTime() const { return time_; }

private:
    void personTapped(bool name);

    std::shared_ptr<EcircleMomentDelivery> like_;
    std::shared_ptr<ui::Button> avatar_;
    std::shared_ptr<ui::Button> nameButton_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Label> company_;
    std::shared_ptr<ui::Label> time_;
    double cellHeight_ = 0;
};

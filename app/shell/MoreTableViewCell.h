// A row of the More page in one of two layouts fixed when it is laid out: the own row (a
// 56-point avatar, name and phone) or a feature row (a 20-point icon, title and a bottom line
// that the last row of a group hides). Sizes follow the 320-point width rule. Main thread only.
#pragma once

#include "app/common/JTAvatarImageView.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class MoreTableViewCell : public ui::TableViewCell {
public:
    static constexpr double kProfileRowHeight = 80;  // design points
    static constexpr double kItemRowHeight = kProfileRowHeight * 0.5625;

    using ui::TableViewCell::TableViewCell;
    [[nodiscard]] std::string className() const override { return "MoreTableViewCell"; }

    // Builds the cell's views once, in the own-row layout when `isProfile`.
    void configuringCell(bool isProfile, bool hidesBottomLine);

    [[nodiscard]] bool isProfileLayout() const { return isProfile_; }
    [[nodiscard]] bool hidesBottomLine() const { return hidesBottomLine_; }

    std::shared_ptr<ui::View> bottomLine;
    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::Label> telPhoneLabel;
    std::shared_ptr<JTAvatarImageView> titleImage;

private:
    bool isProfile_ = false;
    bool hidesBottomLine_ = false;
};

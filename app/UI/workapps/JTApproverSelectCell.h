// One contact in the approver picker: a 35-point avatar, the name, and a hairline under every
// row but the last of its section. Rows are 55 points high. Main thread only.
#pragma once

#include "app/common/JTAvatarImageView.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTContacter;

class JTApproverSelectCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "ApproverSelectCell";
    static constexpr double kHeight = 55;

    JTApproverSelectCell(std::shared_ptr<JTContacter> contact, bool isShowLine);
    [[nodiscard]] std::string className() const override { return "JTApproverSelectCell"; }

    // Points the reused row at another contact.
    void reuseCellWithObject(std::shared_ptr<JTContacter> contact, bool isShowLine);

    [[nodiscard]] const std::shared_ptr<JTContacter>& contact() const { return contact_; }
    [[nodiscard]] const std::shared_ptr<JTAvatarImageView>& avatar() const { return avatar_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& bottomLine() const { return bottomLine_; }

private:
    std::shared_ptr<JTContacter> contact_;
    std::shared_ptr<JTAvatarImageView> avatar_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};

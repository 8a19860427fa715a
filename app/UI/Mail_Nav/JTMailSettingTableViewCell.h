// One row of the mail settings: a title and, for the current account, a check mark.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTMailSettingTableViewCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MailSettingTableViewCell";
    static constexpr double kRowHeight = 44;

    JTMailSettingTableViewCell(
        const std::string& title, bool isSelected, const std::string& reuseIdentifier);
    [[nodiscard]] std::string className() const override { return "JTMailSettingTableViewCell"; }

    // A reused row: the new title, the mark only when selected.
    void reusableWithTitle(const std::string& title, bool isSelected);

    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& markView() const { return mark_; }
    [[nodiscard]] bool isMarked() const { return !mark_->isHidden(); }

private:
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<ui::ImageView> mark_;
};

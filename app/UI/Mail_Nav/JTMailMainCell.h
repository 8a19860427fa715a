// One folder row of the mail home screen: the folder's shown name, an unread count (empty
// from the home screen) and a thin line along the bottom. No selection highlight.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTMailMainCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 50;

    // `folderName` is shown as given (the home screen passes the translated name).
    JTMailMainCell(const std::string& folderName, const std::string& unReadCount);
    [[nodiscard]] std::string className() const override { return "JTMailMainCell"; }

    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return name_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& countLabel() const { return count_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Label> count_;
    std::shared_ptr<ui::View> line_;
};

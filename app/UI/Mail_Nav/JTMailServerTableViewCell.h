// One row of the provider list: the provider's logo centred, a thin line along the bottom.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTMailServerTableViewCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 50;

    // `hostName` is kept, not shown.
    JTMailServerTableViewCell(std::string hostName, const std::string& imageName);
    [[nodiscard]] std::string className() const override { return "JTMailServerTableViewCell"; }

    [[nodiscard]] const std::string& hostName() const { return hostName_; }
    [[nodiscard]] const std::string& imageName() const { return imageName_; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& logoView() const { return logo_; }

    void layoutSubviews() override;

private:
    std::string hostName_;
    std::string imageName_;
    std::shared_ptr<ui::ImageView> logo_;
    std::shared_ptr<ui::View> line_;
};

// One app tile of the discover page's grid: the app's icon (53 × 37, 20 from the top, centred)
// over its name, with hairlines along the right and bottom edges. Laid out against the cell's
// own size. Main thread only.
#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

class JTCloudDiscRootListCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kReuseID = "Cell_Reuse_ID";

    JTCloudDiscRootListCell();
    [[nodiscard]] std::string className() const override { return "JTCloudDiscRootListCell"; }

    [[nodiscard]] const std::shared_ptr<ui::ImageView>& cloudDiscImageView() const
    {
        return cloudDiscImageView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::Label>& cloudDiscName() const { return cloudDiscName_; }
    [[nodiscard]] const std::shared_ptr<ui::View>& verticalSeperatorLine() const
    {
        return verticalSeperatorLine_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& bottomSeperatorLine() const
    {
        return bottomSeperatorLine_;
    }

    // Overrides of View:
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> cloudDiscImageView_;
    std::shared_ptr<ui::Label> cloudDiscName_;
    std::shared_ptr<ui::View> verticalSeperatorLine_;
    std::shared_ptr<ui::View> bottomSeperatorLine_;
};

// One row of a cloud folder: icon, name text, "size 来自creator" and the creation time, laid
// out once against a 320-point row. What it shows comes from cloudrow. Main thread only.
#pragma once

#include "app/UI/workapps/JTCloudFileRow.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTCloudFileModel;

class JTCloudFileDataCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "TableViewCellReuse";
    static constexpr double kHeight = 62;

    JTCloudFileDataCell();
    [[nodiscard]] std::string className() const override { return "JTCloudFileDataCell"; }

    void setFile(const JTCloudFileModel& model);

    [[nodiscard]] JTCloudFileRowType cellType() const { return cellType_; }
    [[nodiscard]] const std::string& iconName() const { return iconName_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& fileName() const { return fileName_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& fileSize() const { return fileSize_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& fileTimeStamp() const { return fileTimeStamp_; }

private:
    std::shared_ptr<ui::ImageView> fileIcon_;
    std::shared_ptr<ui::Label> fileName_;
    std::shared_ptr<ui::Label> fileSize_;
    std::shared_ptr<ui::Label> fileTimeStamp_;
    std::string iconName_;
    JTCloudFileRowType cellType_ = JTCloudFileRowType::Other;
};

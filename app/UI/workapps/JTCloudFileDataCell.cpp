/*
 * Builds a cloud file row's icon and three labels once, at fixed frames, then refills them
 * whenever the row is given a file. The cloudrow helpers turn the JTCloudFileModel into an icon
 * name, a row type and texts, so setFile() only hands their results to the subviews.
 */
#include "app/UI/workapps/JTCloudFileDataCell.h"

#include "app/api/models/JTWorkRecords.h"

#include "platform/ui/Image.h"

JTCloudFileDataCell::JTCloudFileDataCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    setBackgroundColor(ui::Color::white());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    const double width = 320;
    fileIcon_ = std::make_shared<ui::ImageView>(ui::Rect { 15, 15, 32, 32 });
    addSubview(fileIcon_);
    // 15 + 32 + 10 = 57: icon margin, icon width and gap. The name label is then 320 - 57 = 263
    // points wide and ends at the row's right edge.
    const double textX = 15 + 32 + 10;
    // The heights are the design's plus room for the glyphs' descent, which our text
    // renderer clips at the frame; the baselines stay where the design puts them.
    fileName_ = std::make_shared<ui::Label>(ui::Rect { textX, 15, width - textX, 20 });
    fileName_->setFont(ui::Font::system(14));
    fileName_->setTextColor(ui::Color::rgb(51, 51, 51));
    fileName_->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    addSubview(fileName_);
    fileSize_ = std::make_shared<ui::Label>(ui::Rect { textX, 36, 150, 14 });
    fileSize_->setFont(ui::Font::system(10));
    fileSize_->setTextColor(ui::Color::rgb(51, 51, 51));
    addSubview(fileSize_);
    fileTimeStamp_ = std::make_shared<ui::Label>(ui::Rect { width - 120, 38, 100, 14 });
    fileTimeStamp_->setFont(ui::Font::system(10));
    fileTimeStamp_->setTextColor(ui::Color::rgb(102, 102, 102));
    addSubview(fileTimeStamp_);
}

void JTCloudFileDataCell::setFile(const JTCloudFileModel& model)
{
    JTCloudFileRowKind kind = cloudrow::kind(model);
    // Kept beside the views so that iconName() and cellType() tell what the row last showed.
    iconName_ = kind.icon;
    cellType_ = kind.type;
    fileIcon_->setImage(ui::Image::named(kind.icon));
    fileName_->setText(cloudrow::nameText(model.fileName));
    fileSize_->setText(cloudrow::sizeLine(model));
    fileTimeStamp_->setText(cloudrow::timeLine(model.creat_time));
}

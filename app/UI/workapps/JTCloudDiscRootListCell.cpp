/*
 * Builds a tile's four views once, in the constructor, and places them in layoutSubviews from the
 * cell's current bounds, so a change of size needs new frames but no new views. The constructor
 * sets no frames, so nothing has its place before the first layout. Picture and text stay unset
 * here; the page fills them through the accessors when it prepares a cell.
 */
#include "app/UI/workapps/JTCloudDiscRootListCell.h"

namespace {

constexpr double kIconWidth = 53;
constexpr double kIconHeight = 37;
constexpr double kIconTop = 20;
constexpr double kNameGap = 5;
constexpr double kNameHeight = 14;
constexpr double kNameGrowth = 4;
constexpr double kLine = 0.5;

}  // namespace

JTCloudDiscRootListCell::JTCloudDiscRootListCell()
{
    setBackgroundColor(ui::Color::white());
    cloudDiscImageView_ = std::make_shared<ui::ImageView>();
    contentView().addSubview(cloudDiscImageView_);

    cloudDiscName_ = std::make_shared<ui::Label>();
    cloudDiscName_->setFont(ui::Font::system(14));
    cloudDiscName_->setTextColor(ui::Color::rgb(102, 102, 102));
    cloudDiscName_->setTextAlignment(ui::TextAlignment::Center);
    contentView().addSubview(cloudDiscName_);

    verticalSeperatorLine_ = std::make_shared<ui::View>();
    verticalSeperatorLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(verticalSeperatorLine_);
    bottomSeperatorLine_ = std::make_shared<ui::View>();
    bottomSeperatorLine_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(bottomSeperatorLine_);
}

void JTCloudDiscRootListCell::layoutSubviews()
{
    ui::CollectionViewCell::layoutSubviews();
    const ui::Size size = bounds().size;
    // Icon and label share this left edge and the icon's width: in a cell 80 wide it is (80 - 53)
    // / 2 = 13.5.
    const double left = (size.width - kIconWidth) / 2;
    cloudDiscImageView_->setFrame({ left, kIconTop, kIconWidth, kIconHeight });
    // 14 points high by the layout; the 14-point font's line box is taller, so the label grows
    // about the same centre instead of clipping the glyphs.
    cloudDiscName_->setFrame({ left, kIconTop + kIconHeight + kNameGap - kNameGrowth / 2,
        kIconWidth, kNameHeight + kNameGrowth });
    // The line lies inside the cell: at width 80 it covers 79.5 to 80.
    verticalSeperatorLine_->setFrame({ size.width - kLine, 0, kLine, size.height });
    bottomSeperatorLine_->setFrame({ 0, size.height - kLine, size.width, kLine });
}

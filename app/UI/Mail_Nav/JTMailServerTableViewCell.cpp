/*
 * Builds a row from a logo and a hairline, then places both again on each layout pass, because the
 * content view's real width is known only there.
 */
#include "app/UI/Mail_Nav/JTMailServerTableViewCell.h"

#include "app/Categories/ui/LayoutScale.h"

#include "platform/ui/Image.h"

#include <utility>

JTMailServerTableViewCell::JTMailServerTableViewCell(
    std::string hostName, const std::string& imageName)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "")
    , hostName_(std::move(hostName))
    , imageName_(imageName)
{
    using layout::scaled;
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    logo_ = std::make_shared<ui::ImageView>(
        ui::Rect { scaled(128), scaled(5.5), scaled(119), scaled(39) });
    logo_->setImage(ui::Image::named(imageName));
    contentView().addSubview(logo_);
    line_ = std::make_shared<ui::View>();
    line_->setBackgroundColor(ui::Color::rgb(220, 220, 220));
    contentView().addSubview(line_);
}

// Replaces the constructor's fixed logo frame. At scale 1 and width 375 the logo's x is (375 -
// 119) / 2 = 128, the constructor's value.
void JTMailServerTableViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView().bounds();
    // The logo keeps its place in the middle of any width; the line is not scaled.
    logo_->setFrame({ (b.size.width - layout::scaled(119)) / 2, layout::scaled(5.5),
        layout::scaled(119), layout::scaled(39) });
    // Sits in the row's last half point: at scale 1, y is 49.5 of 50. Starting at 15 and 25
    // narrower than the row, it ends 10 short of the right edge.
    line_->setFrame({ 15, layout::scaled(kRowHeight) - 0.5, b.size.width - 25, 0.5 });
}

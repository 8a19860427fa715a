/*
 * Lays out two labels once in the constructor and refills them for each record through
 * setCreditInfo. The row has no selection look and a clear background, so what lies behind it
 * shows through.
 */
#include "app/UI/services/JTCreditsCell.h"

#include "app/UI/services/internal/CreditsLook.h"

using namespace creditslook;

JTCreditsCell::JTCreditsCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::clear());
    const ui::Color color = skinColor("cor1");
    phoneLabel_ = makeLabel(unitRect(50, 5, 100, 20), unitFont(12), color, "");
    creditLabel_ = makeLabel(unitRect(200, 5, 80, 20), unitFont(12), color, "");
    // Keeps the ends of the amounts in line from row to row, whatever their length.
    creditLabel_->setTextAlignment(ui::TextAlignment::Right);
    contentView().addSubview(phoneLabel_);
    contentView().addSubview(creditLabel_);
}

void JTCreditsCell::setCreditInfo(const PXCreditInfoModel& info)
{
    phoneLabel_->setText(info.phone);
    creditLabel_->setText(std::to_string(info.credit) + "积分");
}

/*
 * Lays out three text lines and a thin separator once, in the constructor, and afterwards changes
 * only the texts for each record, with the wording left to the credits rules.
 */
#include "app/UI/services/JTExchangeRecordCell.h"

#include "app/UI/services/JTCreditsRules.h"
#include "app/UI/services/internal/CreditsLook.h"

#include "platform/ui/Screen.h"

using namespace creditslook;

JTExchangeRecordCell::JTExchangeRecordCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    // The record page does nothing on a tap, so a row shows no highlight.
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::clear());
    const ui::Font font = unitFont(16);
    time_ = makeLabel(unitRect(10, 15, 300, 20), font, ui::Color::black(), "");
    rule_ = makeLabel(unitRect(10, 45, 300, 20), font, ui::Color::black(), "");
    phone_ = makeLabel(unitRect(10, 75, 300, 20), font, ui::Color::black(), "");
    // Starts at 104 of the 105 units the record page gives a row, which puts it at the bottom
    // edge.
    auto line = std::make_shared<ui::View>(ui::Rect { 0, units(104), ui::Screen::size().width, 1 });
    line->setBackgroundColor(skinColor("linecor1"));
    contentView().addSubview(time_);
    contentView().addSubview(rule_);
    contentView().addSubview(phone_);
    contentView().addSubview(line);
}

void JTExchangeRecordCell::setRecordInfo(const PXExchangeRecordModel& record)
{
    time_->setText(credits::exchangeTimeLine(record.exchangeTime));
    rule_->setText(credits::exchangeRuleLine(record.creditCost));
    phone_->setText(credits::exchangePhoneLine(record.phone));
}

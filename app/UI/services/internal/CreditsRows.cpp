/*
 * Builds the two kinds of row for the exchange pages. The constructors create and place the
 * subviews once, with empty texts and no mark picture; setTier and setChoice then replace the
 * texts, the mark and the chosen flag together, so a reused cell keeps nothing of its former row.
 * The table's own selection highlight is off, which leaves the mark to show the choice.
 */
#include "app/UI/services/internal/CreditsRows.h"

#include "app/UI/services/JTCreditsRules.h"
#include "app/UI/services/internal/CreditsLook.h"

#include "platform/ui/Image.h"

using namespace creditslook;

namespace creditsrows {

namespace {

std::shared_ptr<ui::Image> markImage(bool chosen)
{
    return ui::Image::named(chosen ? "xuanzhong" : "weixuanzhong");
}

}  // namespace

TierCell::TierCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    mark_ = std::make_shared<ui::ImageView>(unitRect(10, 15, 10, 10));
    fee_ = makeLabel(unitRect(25, 5, 100, 30), unitFont(16), ui::Color::black(), "");
    credits_ = makeLabel(unitRect(240, 5, 80, 30), unitFont(16), ui::Color::black(), "");
    auto line = std::make_shared<ui::View>(unitRect(0, 39, 320, 0));
    // Replaces the frame given above so that the separator is one point high at any screen width,
    // while its position and length still scale.
    line->setFrame({ 0, units(39), units(320), 1 });
    line->setBackgroundColor(skinColor("linecor1"));
    contentView().addSubview(mark_);
    contentView().addSubview(fee_);
    contentView().addSubview(credits_);
    contentView().addSubview(line);
}

void TierCell::setTier(int row, bool chosen)
{
    // The cast turns a negative row into a huge index, so the bounds checks below catch it just
    // like a row past the last tier: both give empty texts. Fees and credits are checked
    // separately, each against its own array.
    const auto index = static_cast<std::size_t>(row);
    fee_->setText(index < credits::kTierFees.size() ? credits::kTierFees[index] : "");
    credits_->setText(index < credits::kTierCredits.size() ? credits::kTierCredits[index] : "");
    chosen_ = chosen;
    mark_->setImage(markImage(chosen));
}

ChoiceCell::ChoiceCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseID)
{
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    mark_ = std::make_shared<ui::ImageView>(unitRect(20, 8, 15, 15));
    text_ = makeLabel(unitRect(40, 5, 300, 20), unitFont(15), ui::Color::black(), "");
    contentView().addSubview(mark_);
    contentView().addSubview(text_);
}

void ChoiceCell::setChoice(const std::string& text, bool chosen)
{
    text_->setText(text);
    chosen_ = chosen;
    mark_->setImage(markImage(chosen));
}

}  // namespace creditsrows

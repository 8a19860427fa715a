// The rows of the exchange pages: a tier (mark, phone credit, credits) and a recharge choice
// (mark and text). Layout only.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace creditsrows {

// Takes its texts from the tier tables by row number and does not remember the row, so the table
// must call setTier whenever it hands the cell out. Choosing another tier means calling it again
// for both the old and the new row.
class TierCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "JTCreditsTierCell";
    TierCell();
    [[nodiscard]] std::string className() const override { return "JTCreditsTierCell"; }

    // Sets the picture and the flag together; changing the mark through mark() would leave
    // isChosen() behind.
    void setTier(int row, bool chosen);

    [[nodiscard]] const std::shared_ptr<ui::ImageView>& mark() const { return mark_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& feeLabel() const { return fee_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& creditsLabel() const { return credits_; }
    // Reports what setTier was last told. A tap does not change it by itself.
    [[nodiscard]] bool isChosen() const { return chosen_; }

private:
    std::shared_ptr<ui::ImageView> mark_;
    std::shared_ptr<ui::Label> fee_;
    std::shared_ptr<ui::Label> credits_;
    // False until the first setTier; until then the mark has no picture either.
    bool chosen_ = false;
};

// Gets its text from the caller instead of a table, so it can show a phone number known only at
// run time. Its reuse name differs from TierCell's, which keeps the two kinds apart when cells are
// reused.
class ChoiceCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseID = "JTRechargeChoiceCell";
    ChoiceCell();
    [[nodiscard]] std::string className() const override { return "JTRechargeChoiceCell"; }

    void setChoice(const std::string& text, bool chosen);

    // This and choiceLabel return references to the cell's own pointers, so copy the pointer if it
    // must outlive the cell.
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& mark() const { return mark_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& choiceLabel() const { return text_; }
    [[nodiscard]] bool isChosen() const { return chosen_; }

private:
    std::shared_ptr<ui::ImageView> mark_;
    std::shared_ptr<ui::Label> text_;
    bool chosen_ = false;
};

}  // namespace creditsrows

// The row of one person in the conference picker's phone-book, corp and (without an installed
// card row) card lists: round avatar, name, number and short number (shown for visible people
// only) and the tick of the row's state on the right: empty, chosen (skin colour) or fixed.
// The list reacts to taps on the whole row. Main thread only.
#pragma once

#include "app/UI/contacts/PXContactPickState.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class PXContactUIModel;

// A business-card row of the picker, installed by the cards' owner (PXContactSelectVC::install).
class PXCardContactSelectCellBase : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    virtual void setupUIWithModel(
        const std::shared_ptr<PXContactUIModel>& model, PXContactPickState::RowState state)
        = 0;
};

class PXContactSelectCell : public ui::TableViewCell {
public:
    using RowState = PXContactPickState::RowState;
    static constexpr const char* kReuseIdentifier = "PXContactSelectCellID";

    explicit PXContactSelectCell(std::string reuseIdentifier = kReuseIdentifier);
    [[nodiscard]] std::string className() const override { return "PXContactSelectCell"; }

    void setupUIWithModel(
        const std::shared_ptr<PXContactUIModel>& model, bool hasShortPhone, RowState state);

    [[nodiscard]] const std::shared_ptr<PXContactUIModel>& model() const { return model_; }
    [[nodiscard]] RowState state() const { return state_; }
    [[nodiscard]] ui::Label& nameLabel() { return *nameLabel_; }
    [[nodiscard]] ui::Label& phoneLabel() { return *phoneLabel_; }
    [[nodiscard]] ui::Label& shortphoneLabel() { return *shortphoneLabel_; }
    [[nodiscard]] ui::ImageView& selectImageView() { return *selectImageView_; }
    // The picture of a state: "待勾选", "icon_select" (skinned) or "已勾选".
    [[nodiscard]] static const char* imageNameFor(RowState state);

    void layoutSubviews() override;

private:
    std::shared_ptr<PXContactUIModel> model_;
    RowState state_ = RowState::Free;
    std::shared_ptr<ui::ImageView> headImageView_;
    std::shared_ptr<ui::Label> nameLabel_, phoneLabel_, shortphoneLabel_;
    std::shared_ptr<ui::ImageView> selectImageView_;
    std::shared_ptr<ui::View> bottomLine_;
};

// The business-card row of the conference picker's card list: the tick of the row's state in
// front, the card's picture, its name, job title and company. The list reacts to taps on the
// whole row; the tick takes none. Main thread only.
#pragma once

#include "app/UI/contacts/PXContactSelectCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

class PXCardContactSelectCell : public PXCardContactSelectCellBase {
public:
    using RowState = PXContactPickState::RowState;
    static constexpr const char* kReuseIdentifier = "PXbCardContactCellID";

    explicit PXCardContactSelectCell(std::string reuseIdentifier = kReuseIdentifier);
    [[nodiscard]] std::string className() const override { return "PXCardContactSelectCell"; }

    void setupUIWithModel(const std::shared_ptr<PXContactUIModel>& model, RowState state) override;

    [[nodiscard]] const std::shared_ptr<PXContactUIModel>& model() const { return model_; }
    [[nodiscard]] RowState state() const { return state_; }
    [[nodiscard]] ui::ImageView& selectedBtn() { return *selectedBtn_; }
    [[nodiscard]] ui::ImageView& headImageView() { return *headImageView_; }
    [[nodiscard]] ui::Label& nameLabel() { return *nameLabel_; }
    [[nodiscard]] ui::Label& dutyLabel() { return *dutyLabel_; }
    [[nodiscard]] ui::Label& companyLabel() { return *companyLabel_; }
    // The picture of a state: "weixuanzhong", "icon_select" (skinned) or "已勾选".
    [[nodiscard]] static const char* imageNameFor(RowState state);

    void layoutSubviews() override;

private:
    std::shared_ptr<PXContactUIModel> model_;
    RowState state_ = RowState::Free;
    std::shared_ptr<ui::ImageView> selectedBtn_, headImageView_;
    std::shared_ptr<ui::Label> nameLabel_, dutyLabel_, companyLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};

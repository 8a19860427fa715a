// The card list's row: the card photo as a square avatar, the name, the job title and the
// company, and a call button that reports the row's card. Follows the skin: the call icon is
// set again when it changes. Main thread only.
#pragma once

#include "app/UI/contacts/PXContactsScreens.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <string>

class PXbCardContactCell : public PXbCardContactCellBase {
public:
    static constexpr const char* kReuseIdentifier = "PXbCardContactCellID";

    explicit PXbCardContactCell(const std::string& reuseIdentifier = kReuseIdentifier);
    ~PXbCardContactCell() override;

    void setupUIWithModel(const std::shared_ptr<PXContactUIModel>& model) override;

    [[nodiscard]] const std::shared_ptr<PXContactUIModel>& model() const { return model_; }
    [[nodiscard]] ui::ImageView& headImageView() { return *headImageView_; }
    [[nodiscard]] ui::Label& nameLabel() { return *nameLabel_; }
    [[nodiscard]] ui::Label& dutyLabel() { return *dutyLabel_; }
    [[nodiscard]] ui::Label& companyLabel() { return *companyLabel_; }
    [[nodiscard]] ui::Button& callBtn() { return *callBtn_; }
    // The name of the call button's picture as last set (the skinned "icon_phone").
    [[nodiscard]] const std::string& callIconName() const { return callIconName_; }

    // Reports the row's card to onCall; nothing without a handler or a card.
    void callBtnClick();
    void skinChange();

    void layoutSubviews() override;

private:
    std::shared_ptr<PXContactUIModel> model_;
    std::shared_ptr<ui::ImageView> headImageView_;
    std::shared_ptr<ui::Label> nameLabel_, dutyLabel_, companyLabel_;
    std::shared_ptr<ui::Button> callBtn_;
    std::shared_ptr<ui::View> bottomLine_;
    std::string callIconName_;
};

// The row of one person in the phone-book and corp lists: round avatar, name, number, short
// number and a phone icon whose button reports the person to the row's owner. Follows the skin
// for its phone icon. Main thread only.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

class PXContactUIModel;

class PXContactCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "PXContactCellID";
    static constexpr double kRowHeight = 65;

    explicit PXContactCell(std::string reuseIdentifier = kReuseIdentifier);
    ~PXContactCell() override;
    [[nodiscard]] std::string className() const override { return "PXContactCell"; }

    // Fills every view that depends on the person.
    void setupUIWithModel(const std::shared_ptr<PXContactUIModel>& model, bool hasShortPhone);
    // Runs with the row's person when the call button is tapped (visible or not).
    std::function<void(const std::shared_ptr<PXContactUIModel>&)> onCall;

    [[nodiscard]] const std::shared_ptr<PXContactUIModel>& model() const { return model_; }
    [[nodiscard]] ui::ImageView& headImageView() { return *headImageView_; }
    [[nodiscard]] ui::Label& nameLabel() { return *nameLabel_; }
    [[nodiscard]] ui::Label& phoneLabel() { return *phoneLabel_; }
    [[nodiscard]] ui::Label& shortphoneLabel() { return *shortphoneLabel_; }
    [[nodiscard]] ui::Button& callBtn() { return *callBtn_; }
    [[nodiscard]] ui::ImageView& callImageView() { return *callImageView_; }
    // The name of the phone icon shown: "icon_phone" (skinned) or "icon_phone_grey".
    [[nodiscard]] const std::string& callIconName() const { return callIconName_; }

    void skinChange();
    void layoutSubviews() override;

private:
    std::shared_ptr<PXContactUIModel> model_;
    std::shared_ptr<ui::ImageView> headImageView_;
    std::shared_ptr<ui::Label> nameLabel_, phoneLabel_, shortphoneLabel_;
    std::shared_ptr<ui::Button> callBtn_;
    std::shared_ptr<ui::ImageView> callImageView_;
    std::shared_ptr<ui::View> bottomLine_;
    std::string callIconName_;
};

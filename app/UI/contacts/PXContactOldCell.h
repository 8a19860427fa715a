// One person of the phone book in the older list: picture, name, first number and a "电话"
// button that hands the person to the row's delegate. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class PXContactModel;

// The list that owns the table implements this: PXContactOldVC answers the call by dialling the
// person's first number.
class PXCallBtnClickDelegate {
public:
    virtual ~PXCallBtnClickDelegate() = default;
    virtual void callBtnClick(const std::shared_ptr<PXContactModel>& person) = 0;
};

class PXContactOldCell : public ui::TableViewCell {
public:
    // The identifier must be the one the list dequeues with, or the cell is never found for reuse.
    [[nodiscard]] static std::shared_ptr<PXContactOldCell> create(
        std::shared_ptr<PXContactModel> contactModel,
        std::weak_ptr<PXCallBtnClickDelegate> delegate, std::string reuseIdentifier,
        bool hasBottomLine);
    [[nodiscard]] std::string className() const override { return "PXContactOldCell"; }

    // Takes person, delegate and line again, because a dequeued cell still holds those of the row
    // it showed before.
    void reusedWithContactModel(std::shared_ptr<PXContactModel> contactModel,
        std::weak_ptr<PXCallBtnClickDelegate> delegate, bool hasBottomLine);
    void callBtnAction();

    [[nodiscard]] const std::shared_ptr<PXContactModel>& contactModel() const
    {
        return contactModel_;
    }
    // This and the next four accessors dereference without a null test, so every subview must
    // exist before a cell is handed out.
    [[nodiscard]] ui::ImageView& iconImageView() { return *iconImageView_; }
    [[nodiscard]] ui::Label& nameLabel() { return *nameLabel_; }
    [[nodiscard]] ui::Label& phoneLabel() { return *phoneLabel_; }
    [[nodiscard]] ui::Button& callBtn() { return *callBtn_; }
    [[nodiscard]] ui::View& bottomLine() { return *bottomLine_; }

private:
    explicit PXContactOldCell(std::string reuseIdentifier);
    void fill(bool hasBottomLine);

    std::shared_ptr<PXContactModel> contactModel_;
    // Weak because the list holds the table and the table its cells; a strong pointer back would
    // keep all of them alive.
    std::weak_ptr<PXCallBtnClickDelegate> delegate_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> nameLabel_, phoneLabel_;
    std::shared_ptr<ui::Button> callBtn_;
    std::shared_ptr<ui::View> bottomLine_;
};

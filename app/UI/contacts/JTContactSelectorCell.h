// The selector's row: avatar, name (the search text's first occurrence drawn blue) and a tick
// that covers the whole row. The tick reports the new state to the row's delegate; fixed rows
// show a tick that cannot be pressed. Main thread only.
#pragma once

#include "app/UI/contacts/JTContactSelectorModel.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTAvatarImageView;

class JTContactSelectorCellDelegate {
public:
    virtual ~JTContactSelectorCellDelegate() = default;
    virtual void selectChanged(
        const std::shared_ptr<JTContacter>& contacter, JTContactSelectorModel::SelectState state)
        = 0;
};

class JTContactSelectorCell : public ui::TableViewCell {
public:
    using SelectState = JTContactSelectorModel::SelectState;
    static constexpr const char* kReuseIdentifier = "JTContactSelectorCell";
    static constexpr double kRowHeight = 55;

    JTContactSelectorCell(const JTContactSelectorRow& row, std::string reuseIdentifier,
        bool hasLine, SelectState state, std::weak_ptr<JTContactSelectorCellDelegate> delegate);
    [[nodiscard]] std::string className() const override { return "JTContactSelectorCell"; }

    void reusedWithObject(const JTContactSelectorRow& row, bool hasLine, SelectState state,
        std::weak_ptr<JTContactSelectorCellDelegate> delegate);
    // The tick's action.
    void selectStateChange();

    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return row_.contacter; }
    [[nodiscard]] SelectState selectState() const { return state_; }
    [[nodiscard]] ui::Label& nameLabel() { return *nameLabel_; }
    [[nodiscard]] ui::Button& selectBtn() { return *selectBtn_; }
    [[nodiscard]] ui::View& bottomLine() { return *bottomLine_; }
    [[nodiscard]] JTAvatarImageView& avatarView() { return *avatarView_; }
    // The tick picture's name for a state.
    [[nodiscard]] static const char* imageNameFor(SelectState state);

    void layoutSubviews() override;

private:
    void apply(SelectState state);

    JTContactSelectorRow row_;
    SelectState state_ = SelectState::NotChosen;
    std::weak_ptr<JTContactSelectorCellDelegate> delegate_;
    std::shared_ptr<JTAvatarImageView> avatarView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Button> selectBtn_;
    std::shared_ptr<ui::View> bottomLine_;
};

// One row of the global search results, 55 points high: the avatar of the person, group or
// task creator, the name and a second line, the first occurrence of the searched text drawn in
// the accent blue. Every keystroke builds the rows again, so the people come from the shared
// row memo (JTRowContacts) instead of a store read each. Main thread only.
#pragma once

#include "app/api/models/JTSearchResultObject.h"
#include "platform/foundation/TextUnits.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <optional>
#include <string>

class JTAvatarImageView;
class JTGroupAvatarView;

class JTSearchDisplayCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 55;

    JTSearchDisplayCell(ui::TableViewCellStyle style, std::string reuseIdentifier,
        const JTSearchResultObject& result, bool hasLine);

    [[nodiscard]] std::string className() const override { return "JTSearchDisplayCell"; }

    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& detailLabel() const { return secondLineLabel_; }
    [[nodiscard]] const std::shared_ptr<JTAvatarImageView>& avatarImageView() const
    {
        return avatarImageView_;
    }
    [[nodiscard]] const std::shared_ptr<JTGroupAvatarView>& groupAvatarView() const
    {
        return groupAvatarView_;
    }
    [[nodiscard]] const std::shared_ptr<ui::View>& bottomLine() const { return bottomLine_; }

    // The UTF-16 range of the first occurrence of `key` in `text` (case-sensitive); nullopt
    // when there is none or the key is empty.
    [[nodiscard]] static std::optional<foundation::TextRange> highlightRange(
        const std::string& text, const std::string& key);

private:
    void showHighlighted(
        ui::Label& label, const std::string& text, const std::string& key, double pointSize);

    std::shared_ptr<JTAvatarImageView> avatarImageView_;
    std::shared_ptr<JTGroupAvatarView> groupAvatarView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> secondLineLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};

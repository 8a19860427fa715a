// One item of the member grid: a member's round avatar with the name under it, or the add or
// remove picture. In the grid's edit mode a member who is not the owner shows the delete badge
// and jiggles. A cell learns the mode from the grid when it is configured and from the two
// edit notifications while it shows. Main thread only.
#pragma once

#include "platform/ui/CollectionViewCell.h"

#include <memory>
#include <string>

class JTAvatarImageView;
class JTContacter;

namespace ui {
class ImageView;
class Label;
}  // namespace ui

inline constexpr const char* kGroupMemberEditBeginNtf = "groupMemberEditBeginNtf";
inline constexpr const char* kGroupMemberEditEndNtf = "groupMemberEditEndNtf";

class JTMemberCollectionViewCell : public ui::CollectionViewCell {
public:
    static constexpr const char* kIdentifier = "memberCell";
    static constexpr const char* kJiggleKey = "jiggle";

    explicit JTMemberCollectionViewCell(const ui::Rect& frame = {});
    ~JTMemberCollectionViewCell() override;
    [[nodiscard]] std::string className() const override { return "JTMemberCollectionViewCell"; }

    // A member item; `isOwner` when the member owns the group, `editing` the grid's mode now.
    void configureWithContacter(std::shared_ptr<JTContacter> contacter, bool isOwner, bool editing);
    // The add or remove item: a picture, no name, never in edit mode.
    void configureWithImage(const std::string& imageName);

    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }
    [[nodiscard]] bool isAdminContacter() const { return isAdminContacter_; }
    [[nodiscard]] bool isBadgeShown() const;
    [[nodiscard]] bool isJiggling() const;
    [[nodiscard]] std::string name() const;
    [[nodiscard]] const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }

    // Overrides of ui::CollectionViewCell:
    void prepareForReuse() override;

private:
    void setEditing(bool editing);
    [[nodiscard]] bool canEdit() const { return contacter_ && !isAdminContacter_; }

    std::shared_ptr<JTAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::ImageView> deleteImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<JTContacter> contacter_;
    bool isAdminContacter_ = false;
};

// One corp contact in the older lists: avatar, name, the duty of his membership in the current
// corp, and his numbers (the short number first when he has one). Main thread only.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <memory>
#include <string>

class JTAvatarImageView;
class JTContacter;

class JTContactsTableViewCell : public ui::TableViewCell {
public:
    JTContactsTableViewCell(std::shared_ptr<JTContacter> contacter, ui::TableViewCellStyle style,
        std::string reuseIdentifier, bool hasLine);
    [[nodiscard]] std::string className() const override { return "JTContactsTableViewCell"; }

    // Points the row at another contact.
    void reusedWithContacter(std::shared_ptr<JTContacter> contacter, bool hasLine);

    // The duty of the last of the contact's memberships in `corpID`; "" without one.
    [[nodiscard]] static std::string dutyInCorp(const JTContacter& contacter, long long corpID);

    [[nodiscard]] const std::shared_ptr<JTContacter>& contacter() const { return contacter_; }
    [[nodiscard]] const std::shared_ptr<JTAvatarImageView>& avatarView() const
    {
        return avatarView_;
    }
    [[nodiscard]] ui::Label& nameLabel() { return *nameLabel_; }
    [[nodiscard]] ui::Label& dutyLabel() { return *dutyLabel_; }
    [[nodiscard]] ui::Label& shortNumLabel() { return *shortNumLabel_; }
    [[nodiscard]] ui::Label& normalNumLabel() { return *normalNumLabel_; }
    [[nodiscard]] ui::View& bottomLine() { return *bottomLine_; }

private:
    void fill(bool hasLine);

    std::shared_ptr<JTContacter> contacter_;
    std::shared_ptr<JTAvatarImageView> avatarView_;
    std::shared_ptr<ui::Label> nameLabel_, dutyLabel_, shortNumLabel_, normalNumLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};

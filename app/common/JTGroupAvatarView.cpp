/*
 * Fills three avatar slots once, in the constructor, by looking up the first room members in the
 * contacts store. Contacts found take the slots in member order and placeholders take the rest.
 * Nothing here reads the room again, so a changed membership needs a new view.
 */
#include "app/common/JTGroupAvatarView.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/common/JTAvatarImageView.h"
#include "app/contacts/JTContactsDatabase.h"
#include "platform/ui/ImageView.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

JTGroupAvatarView::JTGroupAvatarView(
    const ui::Rect& frame, std::shared_ptr<JTSessionInfo> sessionInfo)
    : ui::View(frame)
    , sessionInfo_(std::move(sessionInfo))
{
    setBackgroundColor(ui::Color::clear());

    std::vector<std::shared_ptr<JTContacter>> found;
    const RoomInfoModel* room = sessionInfo_ ? sessionInfo_->roomInfoModel.get() : nullptr;
    if (room && !room->roomMemberList.empty()) {
        auto store = JTContactsDatabase::create();
        // Only the first three members are tried: if one has no contact, its place goes to a
        // placeholder, even when a fourth member has one.
        std::size_t examined = std::min<std::size_t>(3, room->roomMemberList.size());
        for (std::size_t i = 0; store && i < examined; ++i) {
            const auto& member = room->roomMemberList[i];
            if (!member)
                continue;
            if (auto contact
                = store->getLocalContacterWithContactID(contacterIDOfUserName(member->userName)))
                found.push_back(std::move(contact));
        }
    }

    double w = frame.size.width, h = frame.size.height, s = w / 2;
    // For a 40 by 40 frame s is 20: the lower slots start at x 21 and -1, both at y 19, and the
    // top one at (10, 0). The lower pair sticks out one point on each side, which leaves two
    // points between them.
    const std::array<ui::Rect, 3> slots { ui::Rect { w - s + 1, h - s - 1, s, s },
        ui::Rect { -1, h - s - 1, s, s }, ui::Rect { (w - s) / 2, 0, s, s } };
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i < found.size()) {
            addSubview(JTAvatarImageView::createWithContacter(slots[i], found[i], true));
        } else {
            auto placeholder = std::make_shared<ui::ImageView>(slots[i]);
            placeholder->setImage(ui::Image::named("avatar_placeholder"));
            addSubview(placeholder);
        }
    }
}

std::string JTGroupAvatarView::contacterIDOfUserName(const std::string& userName)
{
    // Without "_" find() gives npos and the whole name is returned; "12_34" gives "12".
    return userName.substr(0, userName.find('_'));
}

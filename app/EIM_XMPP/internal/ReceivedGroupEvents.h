// Group records made of the older group-event stanzas (member update, room creation and
// destruction, the rename answer, nick changes and room-user items), for the live receive path
// and the history pages alike. Every name in them is peer data and stays data. Time fields are
// left to the caller: live events and history pages fill them differently.
#pragma once

#include "app/EIM_XMPP/Model/RoomInfoModel.h"

#include <memory>
#include <string>
#include <vector>

namespace xmpp {
class XmlElement;
}

namespace im::internal {

struct GroupEventContext {
    std::string ownUserName;
    std::string appkey;  // "#" + key
    std::string separator;  // the server domain + "/": the occupant resource follows it
};

// The first `x` child in `ns`, or nullptr.
[[nodiscard]] const xmpp::XmlElement* xIn(const xmpp::XmlElement& message, const char* ns);
// The first `x` child is "set-natural-name" without a newNaturalName child: the server's
// answer to the user's own rename.
[[nodiscard]] bool isRenameAnswer(const xmpp::XmlElement& message);

// groupType 0 from the member-update extension; nullptr when the parser makes nothing.
[[nodiscard]] std::shared_ptr<RoomInfoModel> memberUpdateEvent(const xmpp::XmlElement& message);
// groupType 0 from the legacy creation extension; nullptr when the parser makes nothing.
[[nodiscard]] std::shared_ptr<RoomInfoModel> createRoomEvent(const xmpp::XmlElement& message);
// groupType 9: the destroyer from the occupant resource of the sender.
[[nodiscard]] std::shared_ptr<RoomInfoModel> roomDestroyedEvent(
    const xmpp::XmlElement& message, const GroupEventContext& context);
// groupType 4: the new name from the rename answer, the renamer from the occupant resource.
[[nodiscard]] std::shared_ptr<RoomInfoModel> renameEvent(
    const xmpp::XmlElement& message, const GroupEventContext& context);
// groupType 10 from the changenick extension.
[[nodiscard]] std::shared_ptr<RoomInfoModel> changeNickEvent(
    const xmpp::XmlElement& message, const GroupEventContext& context);
// One record per matching `item` of the first `x` (room-user extension), in document order:
// 1 joined, 3 removed, 2 left, 8 ownership moved. Items that match nothing are skipped.
[[nodiscard]] std::vector<std::shared_ptr<RoomInfoModel>> roomUserItemEvents(
    const xmpp::XmlElement& message, const GroupEventContext& context);
// The invite (5), accept (6) and decline (7) children of the first `x`, in that order.
[[nodiscard]] std::vector<std::shared_ptr<RoomInfoModel>> roomUserInvitationEvents(
    const xmpp::XmlElement& message);

}  // namespace im::internal

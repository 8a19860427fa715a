// The group record: an entry of the group list, the detail of one group, a new group, and
// every group-change event (groupType 0 to 17). roomJid holds the group id, never the whole
// address. Lists without entries are empty vectors.
#pragma once

#include "app/EIM_XMPP/Model/IMDataObject.h"
#include "platform/foundation/ModelRegistry.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xmpp {
class XmlElement;
}

// One group member. Archived inside the group record as a registered model.
class RoomMemberModel : public foundation::Model {
public:
    RoomMemberModel() = default;
    RoomMemberModel(std::string userName, std::string userNickName, std::string creationDate = {})
        : userName(std::move(userName))
        , userNickName(std::move(userNickName))
        , creationDate(std::move(creationDate))
    {
    }
    [[nodiscard]] std::shared_ptr<RoomMemberModel> copy() const
    {
        return std::make_shared<RoomMemberModel>(*this);
    }

    std::string userName;
    std::string userNickName;
    std::string creationDate;
};

using RoomMemberList = std::vector<std::shared_ptr<RoomMemberModel>>;

class RoomInfoModel : public IMDataObject {
public:
    // Group list reply: one record per child of the query.
    [[nodiscard]] static std::vector<std::shared_ptr<RoomInfoModel>> parsedByUserStr(
        const xmpp::XmlElement& iq);
    // Group detail reply (a data form).
    [[nodiscard]] static std::shared_ptr<RoomInfoModel> parsedByRoomDetail(
        const xmpp::XmlElement& iq);
    // Legacy creation message (x of jabber:x:createroom).
    [[nodiscard]] static std::shared_ptr<RoomInfoModel> getRoomInfoPareMessage_old(
        const xmpp::XmlElement& message);
    // Older creation form with lower-case "groupname" and owner by affiliation.
    [[nodiscard]] static std::shared_ptr<RoomInfoModel> getRoomInfoPareMessage(
        const xmpp::XmlElement& message);
    // Legacy member-update message (x of jabber:x:MemberUpdatedMessageExtention).
    [[nodiscard]] static std::shared_ptr<RoomInfoModel> pareMessage(
        const xmpp::XmlElement& message);
    // A group-change event; nullptr when the first x names no known event. `roomArray`, when
    // given, is the hub's room list, updated for "exited" and "set-natural-name".
    [[nodiscard]] static std::shared_ptr<RoomInfoModel> parsedByMessageForMoniterGroup(
        const xmpp::XmlElement& message,
        std::vector<std::shared_ptr<RoomInfoModel>>* roomArray = nullptr);

    std::int32_t groupType = 0;
    std::string roomJid;
    std::string roomName;
    std::string silent;
    RoomMemberList roomMemberList;
    foundation::Value rooMberNike;  // array of nicknames
    std::string roomMemberListStr;
    std::string invitename;
    std::string invitenikename;
    std::string isinvitername;
    std::string isinviternikename;
    RoomMemberList isinviterList;
    std::string exitgroupname;
    std::string exitgroupnickname;
    std::string modityGroupUsername;
    std::string modityGroupNickname;
    std::string alterNickname;
    std::string alterUsername;
    std::string alterOriNickname;
    std::string alterOriUsername;
    std::string depict;
    std::string subject;
    std::string contactsNum;
    std::string createData;
    std::string receivedTime;
    // When the server stamped the event, in seconds; 0 when it gave no stamp.
    std::int64_t timeStamp = 0;
    std::string guid;
    std::string groupOwner;
    std::string groupOwnerNickName;
    std::string oriGroupOwner;
    std::string oriGroupOwnerNickName;
    std::string destroyGroupUserName;
    std::string destroyGroupNickName;
    std::string bootActorUserName;
    std::string bootActorNickName;
    std::string actor;
    std::string roomCreationDate;
    std::string roomMaxNum;
    std::shared_ptr<RoomMemberModel> roomOwner;
    RoomMemberList beSetAdminList;
    RoomMemberList beCancelAdminList;
    RoomMemberList adminList;
    std::string adminActorUserName;
    std::string adminActorNickName;
    std::string requestJoinGroupUserName;
    std::string requestJoinGroupNickName;
    std::string requestJoinGroupReason;
    std::string requestActorUserName;
    std::string requestActorNickName;
    std::string refusedJoinGroupReason;
    std::string joinGroupUserName;
    std::string joinGroupNickName;
    bool isShield = false;
};

// Declared for the interface; nothing in the app creates it.
class RoomDetailModel : public IMDataObject {
public:
    // roomName from the name attribute of the child's identity element.
    [[nodiscard]] static std::shared_ptr<RoomDetailModel> parsedByRoomDetail(
        const xmpp::XmlElement& iq);

    std::string roomName;
    std::string depict;
    std::string subject;
    std::string contactsNum;
    std::string createData;
    std::string roomJid;
};

class GroupListModel {
public:
    [[nodiscard]] static std::vector<GroupListModel> parsedByUserStr(const xmpp::XmlElement& iq);

    std::string groupJid;
    std::string groupName;
};

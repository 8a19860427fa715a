/*
 * Builds conversation records and gives the model registry the names of their fields. Each factory
 * returns a new shared record: a copy of another conversation, one built around a room through the
 * address constructor, or the fixed mail entry. They only fill fields; keeping the record is left
 * to the caller.
 */
#include "app/api/models/JTSessionInfo.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"

#include "platform/foundation/Clock.h"

#include <cassert>
#include <cmath>
#include <utility>

JTSessionInfo::JTSessionInfo() = default;

// Members initialise in the header's declaration order, so sessionID copies the address before
// buddyID moves it away. Declaring buddyID first would leave sessionID reading a moved-from
// string.
JTSessionInfo::JTSessionInfo(std::string roomAddress)
    : sessionID(roomAddress)
    , sessionType(std::int64_t(JTSessionType::Group))
    , buddyID(std::move(roomAddress))
{
}

std::shared_ptr<JTSessionInfo> JTSessionInfo::createWithSession(const JTSessionInfo& source)
{
    // The copied list is a new vector over the same MessageModel objects: adding a message to one
    // record leaves the other alone, but changing a message shows in both.
    auto copy = std::make_shared<JTSessionInfo>(source);
    // A copy makes its own room requests: it is neither busy nor counted as failing.
    copy->isLoading = false;
    copy->limitCount = 0;
    return copy;
}

std::shared_ptr<JTSessionInfo> JTSessionInfo::createWithRoomInfo(
    const std::shared_ptr<RoomInfoModel>& room)
{
    // The room must not be null, because its roomJid is read right away to build the record.
    assert(room && "a group conversation needs its room record");
    auto s = std::make_shared<JTSessionInfo>(room->roomJid);
    s->roomInfoModel = room;
    s->sessionName = room->roomName;
    // One clock reading serves both stamps, so they start equal; 1700000000.9 becomes 1700000000.
    auto now = static_cast<std::int64_t>(std::floor(foundation::Clock::shared()->now()));
    s->timeStampShow = now;
    s->timeStampSort = now;
    return s;
}

std::shared_ptr<JTSessionInfo> JTSessionInfo::createMailSession()
{
    // The default record has type 0, which is Single, so the type must be set here.
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionType = std::int64_t(JTSessionType::Mail);
    s->sessionID = kMailSessionID;
    s->sessionName = "邮件";
    s->sessionDetailText = "赶紧配置您的邮箱吧！";
    return s;
}

void JTSessionInfo::registerModel()
{
    // The room and message records archive inside the conversation as registered models.
    IMDataObject::registerImModels();
    // Each text is the name a field is archived under, so renaming one cuts the field off from
    // existing archives.
    foundation::ModelClass<JTSessionInfo>("JTSessionInfo")
        .property("isLoading", &JTSessionInfo::isLoading)
        .property("sessionID", &JTSessionInfo::sessionID)
        .property("sessionType", &JTSessionInfo::sessionType)
        .property("sessionName", &JTSessionInfo::sessionName)
        .property("sessionDetailText", &JTSessionInfo::sessionDetailText)
        .property("sessionDraftText", &JTSessionInfo::sessionDraftText)
        .property("sessionDraftDict", &JTSessionInfo::sessionDraftDict)
        .property("iconUrl", &JTSessionInfo::iconUrl)
        .property("contacterID", &JTSessionInfo::contacterID)
        .property("buddyID", &JTSessionInfo::buddyID)
        .property("roomInfoModel", &JTSessionInfo::roomInfoModel)
        .property("isTmp", &JTSessionInfo::isTmp)
        .property("isTop", &JTSessionInfo::isTop)
        .property("isSilence", &JTSessionInfo::isSilence)
        .property("isInAddressBook", &JTSessionInfo::isInAddressBook)
        .property("timeStampShow", &JTSessionInfo::timeStampShow)
        .property("timeStampSort", &JTSessionInfo::timeStampSort)
        .property("unReadCount", &JTSessionInfo::unReadCount)
        .property("sessionAvatarImageTimeStamp", &JTSessionInfo::sessionAvatarImageTimeStamp)
        .property("sessionAvatarLatestUpdateTime", &JTSessionInfo::sessionAvatarLatestUpdateTime)
        .property("isClear", &JTSessionInfo::isClear)
        .property("messageArray", &JTSessionInfo::messageArray)
        .property("msgCurrentIndex", &JTSessionInfo::msgCurrentIndex)
        .property("limitCount", &JTSessionInfo::limitCount);
}

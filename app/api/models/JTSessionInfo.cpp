#include "app/api/models/JTSessionInfo.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"

#include <utility>

JTSessionInfo::JTSessionInfo() = default;

JTSessionInfo::JTSessionInfo(std::string roomAddress)
    : sessionID(roomAddress)
    , sessionType(std::int64_t(JTSessionType::Group))
    , buddyID(std::move(roomAddress))
{
}

void JTSessionInfo::registerModel()
{
    // The room and message records archive inside the conversation as registered models.
    IMDataObject::registerImModels();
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

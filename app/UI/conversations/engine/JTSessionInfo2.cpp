/*
 * Maps the keyed archive of an older conversation onto a plain record and converts that record to
 * the current session type. registerModel() ties archived properties to fields and has to run
 * before the first unarchive, which the older store ensures when it is created. The search then
 * calls sessionInfo() on a record with a matching message. The two field lists are kept by hand,
 * so a new field has to be added to both to reach the search result.
 */
#include "app/UI/conversations/engine/JTSessionInfo2.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTSessionInfo.h"

#include <mutex>

void JTSessionInfo2::registerModel()
{
    // Each store creation calls this again; the flag lets the registration run once, and a second
    // thread arriving meanwhile waits until it is complete.
    static std::once_flag once;
    std::call_once(once, [] {
        IMDataObject::registerImModels();
        // The strings are part of the stored format: "limitCount" is looked up as "_limitCount".
        // Renaming a string loses the value in existing archives, while a C++ field can be renamed
        // freely.
        foundation::ModelClass<JTSessionInfo2>("JTSessionInfo2")
            .property("limitCount", &JTSessionInfo2::limitCount)
            .property("isLoading", &JTSessionInfo2::isLoading)
            .property("isTmp", &JTSessionInfo2::isTmp)
            .property("isTop", &JTSessionInfo2::isTop)
            .property("isSilence", &JTSessionInfo2::isSilence)
            .property("sessionID", &JTSessionInfo2::sessionID)
            .property("sessionType", &JTSessionInfo2::sessionType)
            .property("sessionName", &JTSessionInfo2::sessionName)
            .property("sessionDetailText", &JTSessionInfo2::sessionDetailText)
            .property("sessionDraftText", &JTSessionInfo2::sessionDraftText)
            .property("iconUrl", &JTSessionInfo2::iconUrl)
            .property("contacterID", &JTSessionInfo2::contacterID)
            .property("buddyID", &JTSessionInfo2::buddyID)
            .property("roomInfoModel", &JTSessionInfo2::roomInfoModel)
            .property("isInAddressBook", &JTSessionInfo2::isInAddressBook)
            .property("timeStampShow", &JTSessionInfo2::timeStampShow)
            .property("timeStampSort", &JTSessionInfo2::timeStampSort)
            .property("unReadCount", &JTSessionInfo2::unReadCount)
            .property("messageArray", &JTSessionInfo2::messageArray)
            .property("msgCurrentIndex", &JTSessionInfo2::msgCurrentIndex);
    });
}

std::shared_ptr<JTSessionInfo> JTSessionInfo2::sessionInfo() const
{
    auto s = std::make_shared<JTSessionInfo>();
    // isLoading is the one registered field that is not carried over.
    s->limitCount = limitCount;
    s->isTmp = isTmp;
    s->isTop = isTop;
    s->isSilence = isSilence;
    s->sessionID = sessionID;
    s->sessionType = sessionType;
    s->sessionName = sessionName;
    s->sessionDetailText = sessionDetailText;
    s->sessionDraftText = sessionDraftText;
    s->iconUrl = iconUrl;
    s->contacterID = contacterID;
    s->buddyID = buddyID;
    s->roomInfoModel = roomInfoModel;
    s->isInAddressBook = isInAddressBook;
    s->timeStampShow = timeStampShow;
    s->timeStampSort = timeStampSort;
    s->unReadCount = unReadCount;
    // The pointers are copied, not the messages, so a change to a message shows through both
    // objects.
    s->messageArray = messageArray;
    // This is the archived value; the search reports the position of its match in the result
    // object and leaves this one alone.
    s->msgCurrentIndex = msgCurrentIndex;
    return s;
}

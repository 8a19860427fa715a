// The hub's group side: group requests, group events and the room list.
#include "app/EIM_XMPP/XMPPManager.h"

#include "app/EIM_XMPP/Model/RoomInfoModel.h"

void XMPPManager::reportGroupEvent(std::shared_ptr<RoomInfoModel> group)
{
    (void)group;
}

void XMPPManager::reportOwnRenameResult(NRIMError error)
{
    (void)error;
}

// The hub's outgoing side: send primitives, waiting records and the retry registry.
#include "app/EIM_XMPP/XMPPManager.h"

void XMPPManager::handleSendStateWithMessageID(std::string_view messageID, bool bSuccess)
{
    (void)messageID;
    (void)bSuccess;
}

bool XMPPManager::isReceiveSelfMessageReceipts(std::string_view messageID) const
{
    (void)messageID;
    return false;
}

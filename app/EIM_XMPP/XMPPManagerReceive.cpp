// The hub's incoming side: message stanzas, receipts and offline announcements.
#include "app/EIM_XMPP/XMPPManager.h"

void XMPPManager::streamDidReceiveMessage(xmpp::Stream&, const xmpp::XmlElement& message)
{
    (void)message;
}

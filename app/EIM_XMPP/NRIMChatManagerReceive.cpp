// The facade's incoming side: received messages, receipts, history and offline messages.
#include "app/EIM_XMPP/NRIMChatManager.h"

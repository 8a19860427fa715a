/*
 * Passes the sending half's start-up on: its screens go to the registry, and JTChatVC receives
 * JTChatJMXHost::entry as its urgent-letter entry.
 */
#include "app/UI/urgent/internal/UrgentParts.h"

#include "app/UI/chat/JTChatVC.h"
#include "app/UI/urgent/JTChatJMXHost.h"
#include "app/UI/urgent/internal/SendingScreens.h"

namespace urgentparts {

void registerSendingScreens(ScreenRegistry& registry)
{
    sendingscreens::registerScreens(registry);
}

void installSending()
{
    JTChatVC::installUrgentLetterEntry(&JTChatJMXHost::entry);
}

}  // namespace urgentparts

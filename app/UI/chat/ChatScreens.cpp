#include "app/UI/chat/ChatScreens.h"

#include "app/common/ScreenRegistry.h"

void registerChatScreens(ScreenRegistry& registry)
{
    (void)registry;
}

/*
 * Registers the conversation list's screens, then those of the function menu and global search.
 */
#include "app/UI/conversations/ConversationScreens.h"

#include "app/UI/conversations/internal/ConversationScreenParts.h"

void registerConversationScreens(ScreenRegistry& registry)
{
    registerConversationListScreens(registry);
    registerFunctionMenuScreens(registry);
    registerGlobalSearchScreens(registry);
}

#include "app/UI/conversations/internal/ConversationScreenParts.h"

void registerConversationListScreens(ScreenRegistry& registry)
{
    (void)registry;
}

#include "app/UI/conversations/internal/ConversationScreenParts.h"

void registerGlobalSearchScreens(ScreenRegistry& registry)
{
    (void)registry;
}

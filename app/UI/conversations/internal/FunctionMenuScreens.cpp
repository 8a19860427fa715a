#include "app/UI/conversations/internal/ConversationScreenParts.h"

void registerFunctionMenuScreens(ScreenRegistry& registry)
{
    (void)registry;
}

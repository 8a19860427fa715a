// Each screen family of the folder registers its own `--open` entries.
#pragma once

class ScreenRegistry;

void registerConversationListScreens(ScreenRegistry& registry);
void registerFunctionMenuScreens(ScreenRegistry& registry);
void registerGlobalSearchScreens(ScreenRegistry& registry);

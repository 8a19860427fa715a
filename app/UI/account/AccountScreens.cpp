/*
 * Registers the login screens first, then the profile screens, with one registry.
 */
#include "app/UI/account/AccountScreens.h"

#include "app/UI/account/internal/AccountScreenGroups.h"

void registerAccountScreens(ScreenRegistry& registry)
{
    registerLoginScreens(registry);
    registerProfileScreens(registry);
}

/*
 * Hands one registry to the login group, then to the profile group.
 */
#include "app/account/ui/AccountScreens.h"

#include "app/account/ui/internal/AccountScreenGroups.h"

void registerAccountScreens(ScreenRegistry& registry)
{
    registerLoginScreens(registry);
    registerProfileScreens(registry);
}

/*
 * Defines the login group's registration step, which leaves the registry as it was.
 */
#include "app/account/ui/internal/AccountScreenGroups.h"

#include "app/common/ScreenRegistry.h"

void registerLoginScreens(ScreenRegistry& registry)
{
    (void)registry;
}

/*
 * Defines the profile group's registration step, which leaves the registry as it was.
 */
#include "app/account/ui/internal/AccountScreenGroups.h"

#include "app/common/ScreenRegistry.h"

void registerProfileScreens(ScreenRegistry& registry)
{
    (void)registry;
}

#include "app/common/internal/CommonScreenGroups.h"

#include "app/common/ScreenRegistry.h"

void registerBaseScreens(ScreenRegistry& registry)
{
    (void)registry;
}

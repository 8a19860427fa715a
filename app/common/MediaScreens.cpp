#include "app/common/internal/CommonScreenGroups.h"

#include "app/common/ScreenRegistry.h"

void registerMediaScreens(ScreenRegistry& registry)
{
    (void)registry;
}

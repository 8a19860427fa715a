#include "app/common/internal/CommonScreenGroups.h"

#include "app/common/ScreenRegistry.h"

void registerFaceScreens(ScreenRegistry& registry)
{
    (void)registry;
}

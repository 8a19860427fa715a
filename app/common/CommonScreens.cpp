/*
 * Fills one registry with the base, media and face screens, in that order.
 */
#include "app/common/CommonScreens.h"

#include "app/common/internal/CommonScreenGroups.h"

void registerCommonScreens(ScreenRegistry& registry)
{
    registerBaseScreens(registry);
    registerMediaScreens(registry);
    registerFaceScreens(registry);
}

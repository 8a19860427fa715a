#include "app/UI/corp/CorpScreens.h"

#include "app/common/ScreenRegistry.h"

void registerCorpScreens(ScreenRegistry& registry)
{
    (void)registry;
}

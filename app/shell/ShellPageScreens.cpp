#include "app/shell/ShellScreens.h"

#include "app/common/ScreenRegistry.h"

void registerShellPageScreens(ScreenRegistry& registry)
{
    (void)registry;
}

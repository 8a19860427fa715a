#include "app/shell/ShellScreens.h"

#include "app/common/ScreenRegistry.h"

void registerShellDrawerScreens(ScreenRegistry& registry)
{
    (void)registry;
}

// The older about page and questions list, opened by name (`orbalt --open NAME`).
#pragma once

class ScreenRegistry;

void registerShellOlderPageScreens(ScreenRegistry& registry);

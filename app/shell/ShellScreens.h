// The shell's screens that can be opened on their own (`orbalt --open NAME`), in three groups:
// launch, routing and the tab bar (ShellMain.cpp); the pages around the tab bar (home, more,
// settings, skins, about, feedback); the side drawer, guide and developer screens.
#pragma once

class ScreenRegistry;

void registerShellScreens(ScreenRegistry& registry);
void registerShellPageScreens(ScreenRegistry& registry);
void registerShellDrawerScreens(ScreenRegistry& registry);

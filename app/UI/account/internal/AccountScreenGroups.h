// One register function per group of account screens, each kept beside its screens.
#pragma once

class ScreenRegistry;

void registerLoginScreens(ScreenRegistry& registry);
void registerProfileScreens(ScreenRegistry& registry);

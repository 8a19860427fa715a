// One register function per group of shared screens, each kept beside its screens.
#pragma once

class ScreenRegistry;

void registerBaseScreens(ScreenRegistry& registry);
void registerMediaScreens(ScreenRegistry& registry);
void registerFaceScreens(ScreenRegistry& registry);

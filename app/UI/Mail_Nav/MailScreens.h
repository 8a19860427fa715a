// The screens of this folder that can be opened on their own (`orbalt --open NAME`).
#pragma once

class ScreenRegistry;

void registerMailScreens(ScreenRegistry& registry);

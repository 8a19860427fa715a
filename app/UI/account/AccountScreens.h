// The account screens that can be opened on their own (`orbalt --open NAME`).
#pragma once

class ScreenRegistry;

void registerAccountScreens(ScreenRegistry& registry);

// Work apps as the app installs them at start-up, and their screens that open on their own
// (`--open`).
#pragma once

class ScreenRegistry;

void registerWorkAppsScreens(ScreenRegistry& registry);
// The cloud file screens behind the chat's cloud-file bubble and the web page's downloads.
void installWorkApps();

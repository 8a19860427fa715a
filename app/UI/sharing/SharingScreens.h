// Sharing as the app installs it at start-up, and its screens that open on their own (`--open`).
#pragma once

class ScreenRegistry;

void registerSharingScreens(ScreenRegistry& registry);
// The share pages behind the More page, the own card and the contact pages' share buttons.
void installSharing();

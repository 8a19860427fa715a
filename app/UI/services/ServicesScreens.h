// Services as the app installs them at start-up, and their screens that open on their own
// (`--open`).
#pragma once

class ScreenRegistry;

void registerServicesScreens(ScreenRegistry& registry);
// Sign-in, credits, gifts, business cards and recommendations behind the shell's page links,
// the contacts' card hooks and the recommendation prompt.
void installServices();

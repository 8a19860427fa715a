// Services as the app installs them at start-up, and their screens that open on their own
// (`--open`).
#pragma once

class ScreenRegistry;

void registerServicesScreens(ScreenRegistry& registry);
// The contacts' business-card hooks. The credits' and recommendations' ways in are the shell's
// page links and prompt, filled from CreditsPages.h and RecommendPrompt.h.
void installServices();

// The services' three parts, each registering its screens; the cards also install the contacts'
// hooks (the credits' and recommendations' links are the shell's, see CreditsPages.h and
// RecommendPrompt.h).
#pragma once

class ScreenRegistry;

namespace servicesparts {

void registerCreditScreens(ScreenRegistry& registry);

void registerCardScreens(ScreenRegistry& registry);
void installCards();

void registerRecommendScreens(ScreenRegistry& registry);

}  // namespace servicesparts

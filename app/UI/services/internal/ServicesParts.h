// The services' three parts, each registering its screens and installing its hooks.
#pragma once

class ScreenRegistry;

namespace servicesparts {

void registerCreditScreens(ScreenRegistry& registry);
void installCredits();

void registerCardScreens(ScreenRegistry& registry);
void installCards();

void registerRecommendScreens(ScreenRegistry& registry);
void installRecommendations();

}  // namespace servicesparts

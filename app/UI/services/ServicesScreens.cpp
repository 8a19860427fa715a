/*
 * Passes registration and start-up on to the credit, card and recommendation parts; only the cards
 * have an install step.
 */
#include "app/UI/services/ServicesScreens.h"
#include "app/UI/services/internal/ServicesParts.h"

void registerServicesScreens(ScreenRegistry& registry)
{
    servicesparts::registerCreditScreens(registry);
    servicesparts::registerCardScreens(registry);
    servicesparts::registerRecommendScreens(registry);
}

void installServices()
{
    servicesparts::installCards();
}

#include "app/UI/services/internal/ServicesParts.h"

namespace servicesparts {

void registerRecommendScreens(ScreenRegistry& /*registry*/) { }

void installRecommendations() { }

}  // namespace servicesparts

#include "app/UI/services/internal/ServicesParts.h"

namespace servicesparts {

void registerCardScreens(ScreenRegistry& /*registry*/) { }

void installCards() { }

}  // namespace servicesparts

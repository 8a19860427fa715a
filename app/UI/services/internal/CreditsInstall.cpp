#include "app/UI/services/internal/ServicesParts.h"

namespace servicesparts {

void registerCreditScreens(ScreenRegistry& /*registry*/) { }

void installCredits() { }

}  // namespace servicesparts

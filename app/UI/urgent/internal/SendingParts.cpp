#include "app/UI/urgent/internal/UrgentParts.h"

namespace urgentparts {

void registerSendingScreens(ScreenRegistry&) { }

void installSending() { }

}  // namespace urgentparts

#include "app/UI/urgent/internal/UrgentParts.h"

namespace urgentparts {

void registerReadingScreens(ScreenRegistry&) { }

void installReading() { }

}  // namespace urgentparts

#include "app/UI/workapps/internal/WorkAppsParts.h"

namespace workappsparts {

void registerConferenceScreens(ScreenRegistry&) { }

void installConferences() { }

}  // namespace workappsparts

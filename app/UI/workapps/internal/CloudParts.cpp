#include "app/UI/workapps/internal/WorkAppsParts.h"

namespace workappsparts {

void registerCloudScreens(ScreenRegistry&) { }

void installCloud() { }

}  // namespace workappsparts

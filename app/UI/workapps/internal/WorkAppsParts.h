// The two halves of the work apps' start-up: phone conferences, and the cloud disk with the
// approval app and the discover page.
#pragma once

class ScreenRegistry;

namespace workappsparts {

void registerConferenceScreens(ScreenRegistry& registry);
void registerCloudScreens(ScreenRegistry& registry);
void installConferences();
void installCloud();

}  // namespace workappsparts

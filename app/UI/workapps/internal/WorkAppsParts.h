// The parts of the work apps' start-up: phone conferences, the cloud disk, and the approval
// app with the discover page.
#pragma once

class ScreenRegistry;

namespace workappsparts {

void registerConferenceScreens(ScreenRegistry& registry);
void registerCloudScreens(ScreenRegistry& registry);
void registerDiscoverScreens(ScreenRegistry& registry);
void installConferences();
void installCloud();

}  // namespace workappsparts

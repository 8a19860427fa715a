/*
 * Passes start-up and screen registration on to the conference, cloud and discover parts; discover
 * only registers screens and installs nothing.
 */
#include "app/UI/workapps/WorkAppsScreens.h"
#include "app/UI/workapps/internal/WorkAppsParts.h"

void registerWorkAppsScreens(ScreenRegistry& registry)
{
    workappsparts::registerConferenceScreens(registry);
    workappsparts::registerCloudScreens(registry);
    workappsparts::registerDiscoverScreens(registry);
}

void installWorkApps()
{
    workappsparts::installConferences();
    workappsparts::installCloud();
}

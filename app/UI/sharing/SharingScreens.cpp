#include "app/UI/sharing/SharingScreens.h"

void registerSharingScreens(ScreenRegistry& /*registry*/) { }

void installSharing() { }

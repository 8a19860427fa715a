/*
 * Returns the version and build number compiled in as macros, each with a fallback when the build
 * defines none.
 */
#include "platform/foundation/AppInfo.h"

#ifndef ORBALT_SHORT_VERSION
#define ORBALT_SHORT_VERSION "0.0.0"
#endif
#ifndef ORBALT_BUILD_NUMBER
#define ORBALT_BUILD_NUMBER "0"
#endif

namespace foundation {

std::string AppInfo::shortVersion()
{
    return ORBALT_SHORT_VERSION;
}

std::string AppInfo::buildNumber()
{
    return ORBALT_BUILD_NUMBER;
}

}  // namespace foundation

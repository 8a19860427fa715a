// Stand-ins for a broken engine module. With ORBALT_FAKE_MODULE_HAS_ENTRY: a module built for
// another interface version, whose factory refuses every host of this build. Without it: a
// module that lacks the entry point altogether.
#include "platform/ui/web/engine/EngineInterface.h"

#ifdef ORBALT_FAKE_MODULE_HAS_ENTRY
extern "C" __attribute__((visibility("default"))) ui::webengine::Engine* orbalt_web_engine_create(
    int version, const ui::webengine::HostServices*)
{
    return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int orbalt_web_engine_version()
{
    return ui::webengine::kInterfaceVersion;
}
#endif

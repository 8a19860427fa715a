// The web engine as the view sees it. The engine (WebKit, GTK and some 150 libraries under
// them) lives in a module of its own, orbalt_webkit.so, loaded with dlopen() when a web view
// first needs it, so that an app that shows no web page never maps it. Main thread only.
//
// The module is looked for at $ORBALT_WEB_ENGINE when that is set, else next to the running
// executable, else where this build tree put it. A module that cannot be found, loaded or
// agreed with counts as an engine that cannot start: the view shows its placeholder.
#pragma once

#include "platform/ui/web/engine/EngineInterface.h"

#include <filesystem>
#include <string>

namespace ui::internal {

class WebEngine {
public:
    static constexpr const char* kModuleVariable = "ORBALT_WEB_ENGINE";
    static constexpr const char* kModuleFileName = "orbalt_webkit.so";

    // Loads the module on first need (not without a display: GTK could not start), then
    // starts the engine when it is not running yet. Returns an empty text when the engine
    // runs, otherwise why it cannot. A module that failed to load is not tried again; a start
    // that failed for want of a display is.
    [[nodiscard]] static std::string start();
    [[nodiscard]] static bool isRunning();
    // Whether the module is mapped into the process (by an earlier start()).
    [[nodiscard]] static bool isModuleLoaded();
    // The end of a run (main thread): the engine's pump thread, if it runs, stops and is
    // joined within `seconds`. False on time-out.
    [[nodiscard]] static bool endPump(double seconds);
    // The running engine; start() must have succeeded.
    [[nodiscard]] static webengine::Engine& engine();

    // Where the module is looked for: the variable's path when it is set, else next to the
    // running executable, else the build tree's copy (empty when there is none).
    [[nodiscard]] static std::filesystem::path modulePath();
    // Where the engine compiles its no-remote-content rules.
    [[nodiscard]] static std::filesystem::path ruleStoreFolder();
};

}  // namespace ui::internal

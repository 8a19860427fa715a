// Keeps GLib's default main context turning from our run loop, so GTK and the web engine get
// their events, timers and replies while the main thread runs our own tasks.
#pragma once

#include "platform/ui/web/engine/EngineInterface.h"

namespace ui::webengine {

class GLibPump {
public:
    // Acquires the default main context for the main thread and starts pumping it through
    // `host`'s main-thread posting. Main thread only; later calls do nothing. The pump lives
    // until the process ends.
    static void start(const HostServices& host);
    [[nodiscard]] static bool isRunning();
};

}  // namespace ui::webengine

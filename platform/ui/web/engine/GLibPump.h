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
    // Stops the watcher thread and joins it, waiting at most `seconds` for it to leave its
    // poll(); GLib's sources no longer run from our loop. Main thread only. False on time-out
    // (the thread is left, asleep).
    [[nodiscard]] static bool end(double seconds);

    // A call into GTK or WebKit from one of our tasks may add GLib work (an idle, a time-out, a
    // task's completion) while the watcher sleeps in poll(): GLib wakes a sleeping poll only
    // for work added by a thread other than the context's owner, and that owner is the main
    // thread. Every such call ends with this, so the next round sees the work.
    static void wake();
    class AfterCall {
    public:
        AfterCall() = default;
        ~AfterCall() { wake(); }
        AfterCall(const AfterCall&) = delete;
        AfterCall& operator=(const AfterCall&) = delete;
    };
};

}  // namespace ui::webengine

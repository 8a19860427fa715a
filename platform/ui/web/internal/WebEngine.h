// The process-wide side of the web engine: GTK started once on the main thread (only when a
// web view first needs it, since the engine's processes are large), GLib pumped from our run
// loop, custom URL schemes registered with the shared web context, and the compiled rule list
// that keeps remote content out of a page. Main thread only.
#pragma once

#include <functional>
#include <string>

struct _WebKitURISchemeRequest;
struct _WebKitUserContentFilter;

namespace ui::internal {

class WebEngine {
public:
    // Starts GTK and the pump when they are not running yet. Returns an empty text when the
    // engine runs, otherwise why it cannot (no display, display refused). A failed start is
    // tried again on the next call.
    [[nodiscard]] static std::string start();
    [[nodiscard]] static bool isRunning();

    // Routes requests for `scheme` of every web view to `route` (set once, before the first
    // registration). Registering a scheme twice does nothing.
    using SchemeRoute = std::function<void(_WebKitURISchemeRequest*)>;
    static void setSchemeRoute(SchemeRoute route);
    static void registerScheme(const std::string& scheme);

    // Calls `done` on the main thread with the rule list that blocks every load but the
    // page's own document, compiling it on first use; null and a reason when that failed.
    using FilterReady = std::function<void(_WebKitUserContentFilter* filter, std::string error)>;
    static void withRemoteContentFilter(FilterReady done);
};

}  // namespace ui::internal

// GTK start-up, custom schemes and the no-remote-content rule list, shared by every web view.
// Everything here runs on the main thread; GLib callbacks arrive there through GLibPump.
#include "platform/ui/web/internal/WebEngine.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/internal/GLibPump.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace ui::internal {
namespace {

constexpr const char* kTag = "WebEngine";

// Blocks every remote load except the page's own top document. The rule language has no
// alternation, so each scheme family is a rule of its own.
constexpr const char* kRemoteContentRules = R"([
{"trigger":{"url-filter":"^https?://","resource-type":["image","style-sheet","script","font","raw","svg-document","media","popup"]},"action":{"type":"block"}},
{"trigger":{"url-filter":"^wss?://"},"action":{"type":"block"}},
{"trigger":{"url-filter":"^ftp://"},"action":{"type":"block"}},
{"trigger":{"url-filter":"^https?://","resource-type":["document"],"load-context":["child-frame"]},"action":{"type":"block"}}
])";

struct EngineState {
    bool running = false;
    WebEngine::SchemeRoute schemeRoute;
    std::set<std::string> schemes;
    // The compiled rule list (a reference held) once ready; the waiters while it compiles.
    WebKitUserContentFilter* filter = nullptr;
    bool compiling = false;
    std::vector<WebEngine::FilterReady> filterWaiters;
};

EngineState& state()
{
    static EngineState* s = new EngineState();  // lives as long as the engine does
    return *s;
}

void answerScheme(WebKitURISchemeRequest* request, gpointer)
{
    if (state().schemeRoute) {
        state().schemeRoute(request);
        return;
    }
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void filterSaved(GObject* source, GAsyncResult* result, gpointer)
{
    EngineState& s = state();
    GError* error = nullptr;
    WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    std::string reason;
    if (filter) {
        s.filter = filter;
    } else {
        reason = error ? error->message : "the rule list did not compile";
        foundation::logError(kTag, "remote-content rules: " + reason);
        if (error)
            g_error_free(error);
    }
    g_object_unref(source);
    s.compiling = false;
    auto waiters = std::move(s.filterWaiters);
    s.filterWaiters.clear();
    for (auto& done : waiters)
        done(s.filter, reason);
}

}  // namespace

std::string WebEngine::start()
{
    assert(foundation::RunLoop::isMainThread() && "the web engine runs on the main thread");
    EngineState& s = state();
    if (s.running)
        return {};
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    // GTK reads the display from the environment on each attempt, so a failed start may be
    // tried again once a display exists.
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::string("the display ") + (display && *display ? display : wayland)
            + " cannot be opened";
    }
    GLibPump::start();
    if (!GLibPump::isRunning())
        return "the GLib main context belongs to another thread";
    s.running = true;
    return {};
}

bool WebEngine::isRunning()
{
    return state().running;
}

void WebEngine::setSchemeRoute(SchemeRoute route)
{
    state().schemeRoute = std::move(route);
}

void WebEngine::registerScheme(const std::string& scheme)
{
    assert(isRunning() && "schemes are registered once the engine runs");
    EngineState& s = state();
    if (!s.schemes.insert(scheme).second)
        return;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerScheme, nullptr, nullptr);
    // Pages served over the network may show pictures the app answers itself.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(context), scheme.c_str());
}

void WebEngine::withRemoteContentFilter(FilterReady done)
{
    assert(isRunning() && "the rule list needs the engine");
    EngineState& s = state();
    if (s.filter) {
        done(s.filter, {});
        return;
    }
    s.filterWaiters.push_back(std::move(done));
    if (s.compiling)
        return;
    s.compiling = true;
    std::error_code ec;
    auto folder = foundation::AppHome::caches() / "WebContentFilters";
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        // The engine compiles into its store folder; without one there is no rule list.
        s.compiling = false;
        auto waiters = std::move(s.filterWaiters);
        s.filterWaiters.clear();
        for (auto& waiter : waiters)
            waiter(nullptr, "cannot create " + folder.string() + ": " + ec.message());
        return;
    }
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    GBytes* rules = g_bytes_new_static(kRemoteContentRules, std::strlen(kRemoteContentRules));
    webkit_user_content_filter_store_save(
        store, "no-remote-content", rules, nullptr, filterSaved, nullptr);
    g_bytes_unref(rules);
}

}  // namespace ui::internal

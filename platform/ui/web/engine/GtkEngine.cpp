// GTK start-up, custom schemes and the no-remote-content rule list, shared by every page, and
// the module's factory. Everything here runs on the main thread; GLib callbacks arrive there
// through GLibPump. This module links WebKit and GTK only: logging and the run loop come
// from the host (HostServices), never from copies of our platform libraries.
#include "platform/ui/web/engine/GtkEngine.h"

#include "platform/ui/web/engine/GLibPump.h"
#include "platform/ui/web/engine/GtkPage.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace ui::webengine {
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

GtkEngine* gEngine = nullptr;

}  // namespace

struct EngineSignals {
    static void answerScheme(WebKitURISchemeRequest* request, gpointer)
    {
        GtkPage::routeScheme(request);
    }

    static void filterSaved(GObject* source, GAsyncResult* result, gpointer)
    {
        GError* error = nullptr;
        WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
        std::string reason;
        if (!filter)
            reason = error ? error->message : "the rule list did not compile";
        if (error)
            g_error_free(error);
        g_object_unref(source);
        GtkEngine::shared().filterCompiled(filter, reason);
    }
};

GtkEngine::GtkEngine(HostServices host)
    : host_(std::move(host))
{
    assert(host_.log && host_.postToMain && "the engine needs the host's log and run loop");
}

GtkEngine& GtkEngine::shared()
{
    assert(gEngine && "the engine module's factory makes the engine first");
    return *gEngine;
}

void GtkEngine::log(LogLevel level, const std::string& tag, const std::string& message) const
{
    host_.log(level, tag, message);
}

std::string GtkEngine::start()
{
    if (running_)
        return {};
    // GTK reads the display from the environment on each attempt, so a failed start may be
    // tried again once a display exists.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::string name = display && *display ? display : wayland && *wayland ? wayland : "";
        return name.empty() ? "no display is set" : "the display " + name + " cannot be opened";
    }
    GLibPump::start(host_);
    if (!GLibPump::isRunning())
        return "the GLib main context belongs to another thread";
    running_ = true;
    return {};
}

bool GtkEngine::endPump(double seconds)
{
    return GLibPump::end(seconds);
}

void GtkEngine::registerScheme(const std::string& scheme)
{
    const GLibPump::AfterCall woken;
    assert(running_ && "schemes are registered once the engine runs");
    if (!schemes_.insert(scheme).second)
        return;
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), EngineSignals::answerScheme, nullptr, nullptr);
    // Pages served over the network may show pictures the app answers itself.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(context), scheme.c_str());
}

void GtkEngine::withRemoteContentFilter(
    const std::string& storeFolder, std::function<void(const std::string& error)> done)
{
    const GLibPump::AfterCall woken;
    assert(running_ && "the rule list needs the engine");
    if (filter_) {
        done({});
        return;
    }
    filterWaiters_.push_back(std::move(done));
    if (compiling_)
        return;
    compiling_ = true;
    std::error_code ec;
    std::filesystem::create_directories(storeFolder, ec);
    if (ec) {
        // The engine compiles into its store folder; without one there is no rule list.
        filterCompiled(nullptr, "cannot create " + storeFolder + ": " + ec.message());
        return;
    }
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(storeFolder.c_str());
    GBytes* rules = g_bytes_new_static(kRemoteContentRules, std::strlen(kRemoteContentRules));
    webkit_user_content_filter_store_save(
        store, "no-remote-content", rules, nullptr, EngineSignals::filterSaved, nullptr);
    g_bytes_unref(rules);
}

void GtkEngine::filterCompiled(WebKitUserContentFilter* filter, const std::string& error)
{
    if (filter)
        filter_ = filter;
    else
        log(LogLevel::Error, kTag, "remote-content rules: " + error);
    compiling_ = false;
    auto waiters = std::move(filterWaiters_);
    filterWaiters_.clear();
    for (auto& done : waiters)
        done(filter_ ? std::string() : error);
}

std::unique_ptr<Page> GtkEngine::createPage(PageClient& client, int width, int height)
{
    assert(running_ && "a page needs the engine");
    return std::make_unique<GtkPage>(client, width, height);
}

}  // namespace ui::webengine

// The module's one entry point, looked up by name after dlopen().
extern "C" __attribute__((visibility("default"))) ui::webengine::Engine* orbalt_web_engine_create(
    int version, const ui::webengine::HostServices* host)
{
    using namespace ui::webengine;
    if (version != kInterfaceVersion || !host || !host->log || !host->postToMain)
        return nullptr;
    if (!gEngine)
        gEngine = new GtkEngine(*host);  // lives as long as GTK does: to the process's end
    return gEngine;
}

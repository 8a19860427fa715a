// The engine module's process-wide side: GTK started once on the main thread, GLib pumped from
// the host's run loop, custom URL schemes registered with the shared web context and routed to
// the page they came from, and the compiled rule list that keeps remote content out of a page.
// One instance per process, made by the module's factory and never destroyed.
#pragma once

#include "platform/ui/web/engine/EngineInterface.h"

#include <set>
#include <string>
#include <vector>

struct _WebKitUserContentFilter;

namespace ui::webengine {

class GtkEngine final : public Engine {
public:
    explicit GtkEngine(HostServices host);
    GtkEngine(const GtkEngine&) = delete;
    GtkEngine& operator=(const GtkEngine&) = delete;

    // The one engine; the factory must have made it.
    [[nodiscard]] static GtkEngine& shared();

    void log(LogLevel level, const std::string& tag, const std::string& message) const;
    // The compiled rule list (a reference the engine keeps), null until ready.
    [[nodiscard]] _WebKitUserContentFilter* remoteContentFilter() const { return filter_; }

    // Overrides of Engine:
    [[nodiscard]] std::string start() override;
    [[nodiscard]] bool isRunning() const override { return running_; }
    void registerScheme(const std::string& scheme) override;
    void withRemoteContentFilter(const std::string& storeFolder,
        std::function<void(const std::string& error)> done) override;
    [[nodiscard]] std::unique_ptr<Page> createPage(
        PageClient& client, int width, int height) override;
    [[nodiscard]] bool endPump(double seconds) override;

private:
    friend struct EngineSignals;

    void filterCompiled(_WebKitUserContentFilter* filter, const std::string& error);

    HostServices host_;
    bool running_ = false;
    std::set<std::string> schemes_;
    _WebKitUserContentFilter* filter_ = nullptr;
    bool compiling_ = false;
    std::vector<std::function<void(const std::string&)>> filterWaiters_;
};

}  // namespace ui::webengine

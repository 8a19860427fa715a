// One WebKit page in an offscreen GTK window, with its own user content manager (scripts,
// bridge handlers, rule list), and the signal handlers that tell its client what the engine
// did. Main thread only; GTK types stay in the .cpp files.
#pragma once

#include "platform/ui/web/engine/EngineInterface.h"

#include <list>
#include <string>

struct _GCancellable;
struct _GtkWidget;
struct _WebKitUserContentManager;
struct _WebKitURISchemeRequest;
struct _WebKitWebView;

namespace ui::webengine {

class GtkPage final : public Page {
public:
    // The engine must run.
    GtkPage(PageClient& client, int width, int height);
    ~GtkPage() override;
    GtkPage(const GtkPage&) = delete;
    GtkPage& operator=(const GtkPage&) = delete;

    // Hands a scheme request to the page it came from (not found when that page is gone).
    static void routeScheme(_WebKitURISchemeRequest* request);

    // Overrides of Page:
    void loadURL(const std::string& url) override;
    void loadHTML(const std::string& html, const std::string& baseURL) override;
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
        const std::string& baseURL) override;
    void reload() override;
    void stop() override;
    void goBack() override;
    void goForward() override;
    [[nodiscard]] bool canGoBack() const override;
    [[nodiscard]] bool canGoForward() const override;
    [[nodiscard]] bool isLoading() const override;
    [[nodiscard]] std::string url() const override;
    [[nodiscard]] std::string title() const override;
    [[nodiscard]] double progress() const override;
    void evaluate(const std::string& script, const std::string& world,
        std::function<void(ScriptResult)> done) override;
    void addUserScript(
        const std::string& source, bool atDocumentStart, const std::string& world) override;
    [[nodiscard]] bool addMessageHandler(
        const std::string& name, const std::string& world) override;
    void setRemoteContentFilter(bool on) override;
    void setJavaScriptEnabled(bool on) override;
    void resize(int width, int height) override;
    void setZoom(double zoom) override;
    void snapshot(std::function<void(std::optional<Bitmap>)> done) override;
    void click(double x, double y) override;
    void scroll(double x, double y, double dx, double dy) override;
    void insertText(const std::string& text) override;
    void key(unsigned keyval) override;
    void focus(bool in) override;
    void terminateProcess() override;

private:
    struct MessageEntry {
        GtkPage* page;
        std::string name;
        std::string world;
    };
    // The engine's signal handlers, typed in the .cpp (user data: this page or an entry).
    friend struct PageSignals;

    void answerScheme(_WebKitURISchemeRequest* request);
    void sendPointer(int type, double x, double y);

    PageClient& client_;
    _WebKitUserContentManager* content_ = nullptr;  // reference held
    _WebKitWebView* view_ = nullptr;  // reference held; a child of window_
    _GtkWidget* window_ = nullptr;  // the offscreen toplevel, destroyed with this
    _GCancellable* cancellable_ = nullptr;  // cancels snapshots and scripts in flight
    std::list<MessageEntry> messageHandlers_;  // stable addresses: signal user data
};

}  // namespace ui::webengine

// The engine side of a WebView: one WebKit page in an offscreen GTK window, its own user
// content manager (scripts, bridge handlers, rule list), and the signal handlers that turn the
// engine's events into the view's delegate calls. Main thread only; GTK types stay in the .cpp.
#pragma once

#include "platform/ui/web/WebView.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _GCancellable;
struct _GtkWidget;
struct _WebKitUserContentManager;
struct _WebKitURISchemeRequest;
struct _WebKitWebView;

namespace ui {

struct PageSignals;

class WebView::Impl : public std::enable_shared_from_this<WebView::Impl> {
public:
    // The engine must run. `owner` expires when the view dies.
    Impl(std::weak_ptr<WebView*> owner, Size size);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Loading ----
    // Runs `load` now, or once the rule list is in place when one is being compiled.
    void whenReady(std::function<void()> load);
    void loadURL(const std::string& url);
    void loadHTML(const std::string& html, const std::string& baseURL);
    void reload();
    void stop();
    void goBack();
    void goForward();
    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] bool canGoForward() const;
    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] std::string url() const;
    [[nodiscard]] std::string title() const;
    [[nodiscard]] double progress() const;
    void setLoadTimeout(double seconds) { loadTimeout_ = seconds; }

    // Content ----
    void evaluate(const std::string& script, ScriptCompletion completion);
    void addUserScript(const std::string& source, UserScriptInjectionTime when);
    void addMessageHandler(const std::string& name, ScriptMessageHandler handler);
    void setSchemeHandler(const std::string& scheme, URLSchemeHandler handler);
    void setAllowsRemoteContent(bool allows);
    // Answers a request of a registered scheme for this page.
    void answerScheme(_WebKitURISchemeRequest* request);
    // Hands a scheme request to the page it came from (not found when that page is gone).
    static void routeScheme(_WebKitURISchemeRequest* request);

    // Picture and input ----
    void resize(Size size);
    void setZoom(double zoom);
    void requestSnapshot(std::function<void()> done = nullptr);
    void click(Point p);
    void scroll(Point at, double dx, double dy);
    void insertText(const std::string& text);
    // A key press and release by X keysym (Return, BackSpace).
    void key(unsigned keyval);
    void focus(bool in);
    bool terminateWebProcess();

private:
    struct MessageEntry {
        Impl* impl;
        std::string name;
        ScriptMessageHandler handler;
    };
    // The engine's signal handlers, typed in the .cpp (user data: this Impl or an entry).
    friend struct PageSignals;

    // Reports the end of the current load to the delegate once.
    void finishLoad(std::optional<foundation::Error> error);
    void armTimeout();
    void cancelTimeout();
    void post(std::function<void(WebView&)> fn);
    void sendPointer(int type, Point p);

    std::weak_ptr<WebView*> owner_;
    _WebKitUserContentManager* content_ = nullptr;  // reference held
    _WebKitWebView* page_ = nullptr;  // reference held; a child of window_
    _GtkWidget* window_ = nullptr;  // the offscreen toplevel, destroyed with this
    _GCancellable* cancellable_ = nullptr;  // cancels snapshots and scripts in flight
    std::list<MessageEntry> messageHandlers_;  // stable addresses: signal user data
    std::map<std::string, URLSchemeHandler> schemes_;

    // Load state: a generation per started load, so a late event of an earlier load (or a
    // time-out armed for it) does nothing.
    std::uint64_t loadGeneration_ = 0;
    bool loadReported_ = true;
    double loadTimeout_ = WebView::kDefaultLoadTimeoutSeconds;
    std::optional<foundation::TimerID> timeout_;
    std::shared_ptr<foundation::Clock> timeoutClock_;

    // Rule list state.
    bool rulesPending_ = false;
    bool rulesFailed_ = false;
    std::function<void()> loadAfterRules_;

    // Snapshots: one in flight; requests meanwhile are served by one more after it.
    bool snapshotInFlight_ = false;
    bool snapshotAgain_ = false;
    std::vector<std::function<void()>> snapshotWaiters_;  // served by the one in flight
    std::vector<std::function<void()>> nextSnapshotWaiters_;
};

}  // namespace ui

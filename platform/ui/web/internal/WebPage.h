// The view's side of one engine page: it owns the module's page, keeps the load state (a
// generation per load, the time-out on foundation::Clock, one report per load), the bridge and
// scheme handlers, the rule-list gate and the snapshot queue, and turns what the page tells it
// into main-queue calls on the view. Main thread only.
#pragma once

#include "platform/ui/web/WebView.h"
#include "platform/ui/web/engine/EngineInterface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class WebView::Impl : public std::enable_shared_from_this<WebView::Impl>,
                      private webengine::PageClient {
public:
    // The engine must run. `owner` expires when the view dies.
    Impl(std::weak_ptr<WebView*> owner, Size size);
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Loading ----
    // Runs `load` now, or once the rule list is in place when one is being compiled.
    void whenReady(std::function<void()> load);
    // True when whenReady() would run a load now: no rule list being compiled or failed.
    [[nodiscard]] bool loadsAtOnce() const { return !rulesPending_ && !rulesFailed_; }
    void loadURL(const std::string& url) { page_->loadURL(url); }
    void loadHTML(const std::string& html, const std::string& baseURL)
    {
        page_->loadHTML(html, baseURL);
    }
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
        const std::string& baseURL)
    {
        page_->loadData(data, mimeType, encoding, baseURL);
    }
    void reload() { page_->reload(); }
    void stop() { page_->stop(); }
    void goBack() { page_->goBack(); }
    void goForward() { page_->goForward(); }
    [[nodiscard]] bool canGoBack() const { return page_->canGoBack(); }
    [[nodiscard]] bool canGoForward() const { return page_->canGoForward(); }
    [[nodiscard]] bool isLoading() const { return page_->isLoading(); }
    [[nodiscard]] std::string url() const { return page_->url(); }
    [[nodiscard]] std::string title() const { return page_->title(); }
    [[nodiscard]] double progress() const { return page_->progress(); }
    void setLoadTimeout(double seconds) { loadTimeout_ = seconds; }

    // Content ----
    void evaluate(const std::string& script, const std::string& world, ScriptCompletion completion);
    void addUserScript(
        const std::string& source, UserScriptInjectionTime when, const std::string& world);
    void addMessageHandler(
        const std::string& name, ScriptMessageHandler handler, const std::string& world);
    void setSchemeHandler(const std::string& scheme, URLSchemeHandler handler);
    void setAllowsRemoteContent(bool allows);
    void setJavaScriptEnabled(bool enabled);

    // Picture and input ----
    void resize(Size size);
    void setZoom(double zoom) { page_->setZoom(zoom); }
    void requestSnapshot(std::function<void()> done = nullptr);
    void click(Point p) { page_->click(p.x, p.y); }
    void scroll(Point at, double dx, double dy) { page_->scroll(at.x, at.y, dx, dy); }
    void insertText(const std::string& text) { page_->insertText(text); }
    // A key press and release by X keysym (Return, BackSpace).
    void key(unsigned keyval) { page_->key(keyval); }
    void focus(bool in) { page_->focus(in); }
    bool terminateWebProcess();

private:
    // Overrides of webengine::PageClient (called inside the engine's event dispatch):
    void decideNavigation(
        const webengine::Navigation& navigation, std::function<void(bool)> decide) override;
    void loadStarted() override;
    void loadFinished() override;
    void loadFailed(const webengine::EngineError& error) override;
    void cannotShow(const std::string& mimeType) override;
    void processEnded(const std::string& why) override;
    void progressChanged(double progress) override;
    void damaged() override { requestSnapshot(); }
    void scriptMessage(const std::string& name, const std::optional<std::string>& json) override;
    std::optional<webengine::SchemeResponse> answerScheme(
        const std::string& scheme, const std::string& url) override;

    // Reports the end of the current load to the delegate once.
    void finishLoad(std::optional<foundation::Error> error);
    void armTimeout();
    void cancelTimeout();
    void post(std::function<void(WebView&)> fn);
    void snapshotArrived(std::optional<webengine::Bitmap> bitmap);

    std::weak_ptr<WebView*> owner_;
    std::unique_ptr<webengine::Page> page_;  // its client is this, so it dies first
    std::map<std::string, ScriptMessageHandler> messageHandlers_;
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

// A view that shows a web page through a real engine (WebKitGTK). The engine's page lives in an
// offscreen GTK window; this view draws the engine's latest snapshot into its rect and forwards
// touches (as mouse clicks, or scrolling when the finger moves), zoom and keys to it. The
// engine starts when the first web view is moved into a window or asked to load, never before:
// its processes take a few hundred megabytes, and its libraries (a module of their own, see
// internal/WebEngine.h) are loaded only then. Without a display or without that module the view
// shows a placeholder with the reason and reports every load as failed.
//
// Main thread only. Delegate calls, progress, script results and bridge messages arrive on the
// main queue, after the engine's event that caused them. Delegate calls, progress and bridge
// messages stop when the view dies; a script completion still comes once, as Cancelled.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class WebView;

// Error domain of the view's own failures; engine failures keep the engine's domain.
inline constexpr const char* kWebViewErrorDomain = "WebView";
enum class WebViewError : int {
    EngineUnavailable = 1,  // no display or no engine module: the engine cannot start
    TimedOut,  // the page did not finish within the load time-out
    WebProcessEnded,  // the page's process crashed or was ended
    RemoteContentRulesUnavailable,  // the no-remote-content rules could not be compiled
    Cancelled,  // the view died before the call completed
    CannotShowContent,  // the document is of a type the engine does not show (a program, an
                        // archive): it was refused instead of leaving the view blank
};

enum class WebNavigationType {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other,
};

struct WebRequest {
    std::string url;
    std::string method = "GET";
};

// Optional answers; a missing delegate allows every load.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before every navigation, the first load included. False refuses it quietly.
    virtual bool shouldStartLoad(WebView& view, const WebRequest& request, WebNavigationType type)
    {
        return true;
    }
    virtual void didStartLoad(WebView& view) { }
    virtual void didFinishLoad(WebView& view) { }
    // A load that failed, timed out or lost its page process; it will not also finish.
    virtual void didFailLoad(WebView& view, const foundation::Error& error) { }
};

enum class UserScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

// What the app answers for a URL of its own scheme.
struct URLSchemeResponse {
    std::vector<std::uint8_t> data;
    std::string mimeType;
};

class WebView : public View {
public:
    static constexpr double kDefaultLoadTimeoutSeconds = 30.0;

    // The end of a run (main thread, once every web view is gone): the web engine's thread of
    // ours, if the engine ever started, stops and is joined within `seconds`. False on time-out.
    [[nodiscard]] static bool endEngineThreads(double seconds);

    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    [[nodiscard]] std::string className() const override { return "WebView"; }

    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    [[nodiscard]] std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // Loading ----
    void loadRequest(const WebRequest& request);
    // Shows `html`; relative addresses in it resolve against `baseURL` (may be empty).
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    // Shows `data` as a document of `mimeType` ("text/plain") whose text is in `encoding`
    // ("utf-8", "gb2312"; empty leaves it to the engine), as a server's Content-Type would
    // declare them. Relative addresses resolve against `baseURL` (may be empty).
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
        const std::string& baseURL);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] bool canGoForward() const;
    [[nodiscard]] bool isLoading() const;
    // The address shown now (empty before the first load).
    [[nodiscard]] std::string url() const;
    // The page's title as the engine reports it (empty when it has none).
    [[nodiscard]] std::string title() const;
    // A page that has not finished this many seconds (foundation::Clock) after it started
    // is stopped and reported as failed with WebViewError::TimedOut.
    void setLoadTimeout(double seconds);
    [[nodiscard]] double loadTimeout() const { return loadTimeout_; }

    // Progress of the current load, 0 to 1, and a handler called on each change.
    [[nodiscard]] double estimatedProgress() const;
    void setProgressHandler(std::function<void(double)> handler);

    // Scripts ----
    // A `world` below names a script world of the app's own: its scripts see the page's
    // document (its DOM and events) but none of the page's script objects, and the page's
    // scripts cannot reach into it. Empty is the page's own world.
    //
    // Runs `script` in the page's top frame; `completion` gets its result as a Value (via JSON:
    // undefined is nil) or the page's error. Completes once, on the main queue.
    using ScriptCompletion = std::function<void(foundation::Result<foundation::Value>)>;
    void evaluateJavaScript(
        const std::string& script, ScriptCompletion completion, const std::string& world = {});
    // The app's own script, run in the top frame of every later page at document start or end.
    void addUserScript(
        const std::string& source, UserScriptInjectionTime when, const std::string& world = {});
    // Scripts of `world` (in any frame) call window.webkit.messageHandlers.<name>.postMessage(
    // obj); `handler` receives the name and obj (as through JSON) on the main queue. A name
    // lives in one world only.
    using ScriptMessageHandler
        = std::function<void(const std::string& name, const foundation::Value& body)>;
    void addScriptMessageHandler(
        const std::string& name, ScriptMessageHandler handler, const std::string& world = {});

    // Answers `scheme`: URLs (pictures inside a page, whole pages). The handler runs on the
    // main thread and answers at once; nullopt makes the load fail as not found.
    using URLSchemeHandler
        = std::function<std::optional<URLSchemeResponse>(const std::string& url)>;
    void registerURLScheme(const std::string& scheme, URLSchemeHandler handler);

    // When false, later loads fetch nothing remote but the page's own document: no pictures,
    // styles, scripts, frames or connections from http(s), ws(s) or ftp addresses.
    void setAllowsRemoteContent(bool allows);
    [[nodiscard]] bool allowsRemoteContent() const { return allowsRemoteContent_; }
    // When false, later pages run none of their own scripts (markup, event handlers,
    // javascript: links); evaluateJavaScript() and user scripts still run. On by default.
    void setJavaScriptEnabled(bool enabled);
    [[nodiscard]] bool javaScriptEnabled() const { return javaScriptEnabled_; }

    // Zoom and scrolling ----
    void setZoomScale(double scale);
    [[nodiscard]] double zoomScale() const;
    // Scrolls the page by (dx, dy) points as a scroll wheel would, at `at` (bounds coordinates).
    void scrollBy(double dx, double dy, Point at = { 1, 1 });

    // What is drawn ----
    // The engine's latest picture of the page (null before one arrived).
    [[nodiscard]] std::shared_ptr<Image> snapshot() const { return snapshot_; }
    // Why the engine cannot run; empty while it can.
    [[nodiscard]] const std::string& engineProblem() const { return engineProblem_; }
    // The text the placeholder shows when the engine cannot run.
    static constexpr const char* kPlaceholderTitle = "网页无法显示";

    // Overrides of View:
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void didMoveToWindow() override;
    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;
    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    [[nodiscard]] bool acceptsText() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKeyPressed() override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

protected:
    void boundsSizeChanged(Size oldSize) override;

public:
    // The page side, defined in internal/WebPage.h.
    class Impl;

private:
    friend class WebViewTestApi;

    // Starts the engine and the page on first need; false (with engineProblem_) when it cannot.
    bool ensurePage();
    // Reports the engine's absence to the delegate for a load that cannot happen.
    void failWithoutEngine();
    void setSnapshot(std::shared_ptr<Image> image);
    // Runs `fn` on the main queue if this view still lives then.
    void post(std::function<void(WebView&)> fn);

    // Posted work holds this weakly: once the view dies it expires and the work is dropped.
    std::shared_ptr<WebView*> token_;
    std::shared_ptr<Impl> impl_;  // null until the page exists
    std::weak_ptr<WebViewDelegate> delegate_;
    std::function<void(double)> progressHandler_;
    std::shared_ptr<Image> snapshot_;
    std::string engineProblem_;
    double loadTimeout_ = kDefaultLoadTimeoutSeconds;
    bool allowsRemoteContent_ = true;
    bool javaScriptEnabled_ = true;
    double zoom_ = 1.0;
    // Kept until the page exists, then handed to it.
    struct UserScript {
        std::string source;
        UserScriptInjectionTime when;
        std::string world;
    };
    struct MessageHandler {
        std::string name;
        ScriptMessageHandler handler;
        std::string world;
    };
    std::vector<UserScript> userScripts_;
    std::vector<MessageHandler> messageHandlers_;
    std::vector<std::pair<std::string, URLSchemeHandler>> schemeHandlers_;
    // A touch that moved past the slop scrolls instead of clicking.
    Point touchStart_;
    Point touchLast_;
    bool touchScrolling_ = false;
};

// Internals for tests.
class WebViewTestApi {
public:
    explicit WebViewTestApi(WebView& view)
        : view_(view)
    {
    }
    // Ends the page's process as a crash would (the view reports it and recovers on the next
    // load). False when there is no page.
    bool terminateWebProcess();
    // Asks the engine for a fresh snapshot; `done` runs on the main queue once it is drawn.
    void refreshSnapshot(std::function<void()> done);

private:
    WebView& view_;
};

}  // namespace ui

// A two-way bridge between a web page and the app. A user script defines the page object
// `OrbaltBridge` in the top frame at document start:
//   OrbaltBridge.callHandler(name, data, callback)  asks the app's handler `name`;
//   OrbaltBridge.send(data, callback)                asks the app's default handler;
//   OrbaltBridge.registerHandler(name, fn)           fn(data, respond) answers the app's calls.
// The bridge also stands between the web view and its delegate: it refuses navigations to
// about:blank and to its queued-message marker and passes every other question on.
//
// Only the bridge's own script can reach the app: it runs in a script world of the bridge's
// own (kScriptWorld), injected into the top frame only, and the message handler exists in that
// world alone. The page object hands it messages as DOM events of the top document; it stamps
// each with the origin of the document it runs in, which no page script can change. So frames
// (which get no bridge script) and page scripts cannot post to the app themselves, and every
// message carries the true origin of the top-level document that sent it.
//
// Main thread only. Handlers run on the main queue after the page's message arrived; what they
// answer, and the app's calls into the page, go to the bridge's script, which hands them to the
// page only while its document is of the allowed origin. A message is taken only when both the
// document that sent it and the address the view shows now are of the allowed origin; others
// are logged and dropped, and no call or answer is sent while the view shows another origin.
// Until an origin is allowed, no page is. The bridge's script knows the allowed origin too and
// posts nothing from a document of another, so a foreign page cannot bury the main thread in
// messages. The ids the app's calls wait on are random, so no page can guess one.
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/web/WebView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class WebPageBridge : public WebViewDelegate, public std::enable_shared_from_this<WebPageBridge> {
public:
    // The script message handler the bridge's script posts to, and the script world it and
    // the handler live in.
    static constexpr const char* kMessageHandlerName = "orbaltBridge";
    static constexpr const char* kScriptWorld = "orbalt-bridge";
    // A navigation to an address holding this is the old queued-message form: never loaded.
    static constexpr const char* kQueuedMessageMarker = "orbalt-bridge://__queued_message__";

    // Answers the page's call once; later calls are ignored. Main queue.
    using Responder = std::function<void(const foundation::Value& answer)>;
    // One page message: its data (absent when it sent none) and the way to answer it.
    using Handler = std::function<void(const foundation::Value& data, Responder respond)>;
    // A page handler's answer to the app's call (absent when it answered nothing).
    using ResponseCallback = std::function<void(const foundation::Value& answer)>;

    // Joins `view` and the app: installs the user script and the message handler (both before
    // the view's next load) and becomes the view's delegate, passing calls on to `forward`.
    // `defaultHandler` receives messages sent without a handler name; may be empty.
    [[nodiscard]] static std::shared_ptr<WebPageBridge> create(const std::shared_ptr<WebView>& view,
        std::weak_ptr<WebViewDelegate> forward, Handler defaultHandler);
    ~WebPageBridge() override;
    WebPageBridge(const WebPageBridge&) = delete;
    WebPageBridge& operator=(const WebPageBridge&) = delete;

    // Page to app: a later registration under the same name replaces the earlier.
    void registerHandler(const std::string& name, Handler handler);
    // App to page: calls the page handler `name` with `data`; `response`, when given, receives
    // its answer. Dropped (logged) when the page shown is not of the allowed origin.
    void callHandler(
        const std::string& name, const foundation::Value& data, ResponseCallback response = {});
    // Writes every message in and every call out to the log.
    void setLoggingEnabled(bool enabled) { logging_ = enabled; }
    [[nodiscard]] bool isLoggingEnabled() const { return logging_; }
    // "scheme://host[:port]" of the only pages allowed to talk to the app; empty allows none.
    // The bridge's script learns it from the next document on; the document shown now is
    // still refused by the bridge itself.
    void setAllowedOrigin(std::string origin);
    [[nodiscard]] const std::string& allowedOrigin() const { return allowedOrigin_; }

    // The origin of an http(s) address as the engine reads it (WebAddress), lower-cased,
    // without a default port; empty for other addresses (about:, file:, data:) and for those
    // WebAddress does not take, which are never an allowed origin.
    [[nodiscard]] static std::string originOf(std::string_view url);
    // The user script that defines the page object (the page's own world).
    [[nodiscard]] static const std::string& pageScript();
    // The user script of the bridge's world: the only one that posts to the app.
    [[nodiscard]] static const std::string& worldScript();

    // Overrides of WebViewDelegate:
    bool shouldStartLoad(WebView& view, const WebRequest& request, WebNavigationType type) override;
    void didStartLoad(WebView& view) override;
    void didFinishLoad(WebView& view) override;
    void didFailLoad(WebView& view, const foundation::Error& error) override;

private:
    friend class WebPageBridgeTestApi;

    WebPageBridge(std::weak_ptr<WebView> view, std::weak_ptr<WebViewDelegate> forward,
        Handler defaultHandler);
    // One message from the page, as posted to the handler.
    void receive(const foundation::Value& body);
    // True when the page shown now may talk to the app and, for a message, `documentOrigin`
    // (the origin the bridge's script stamped on it) is the allowed one too.
    [[nodiscard]] bool pageIsAllowed(const std::string* documentOrigin) const;
    void sendToPage(const foundation::Value& message);
    [[nodiscard]] std::string currentPageURL() const;

    std::weak_ptr<WebView> view_;
    std::weak_ptr<WebViewDelegate> forward_;
    Handler defaultHandler_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, ResponseCallback> pendingResponses_;
    std::string allowedOrigin_;
    bool logging_ = false;
    // Tests replace how scripts reach the page and where the page is.
    std::function<void(const std::string& script)> runScript_;
    std::function<std::string()> pageURL_;
};

// Internals for tests: page messages without an engine, and what the bridge sent.
class WebPageBridgeTestApi {
public:
    explicit WebPageBridgeTestApi(WebPageBridge& bridge)
        : bridge_(bridge)
    {
    }
    // Takes `body` as if the page had posted it to the bridge's message handler.
    void receive(const foundation::Value& body) { bridge_.receive(body); }
    // The bridge then takes `url` for the address of the page shown.
    void setPageURL(std::string url);
    // From now on scripts meant for the bridge's world are kept here instead of run.
    void captureScripts();
    [[nodiscard]] const std::vector<std::string>& scripts() const { return *scripts_; }
    // What each captured script hands to the bridge's script, in order: {"origin": the only
    // document origin it may go to (empty: any), "message": what the page object receives}.
    [[nodiscard]] std::vector<foundation::Value> deliveriesToPage() const;
    // Their messages alone.
    [[nodiscard]] std::vector<foundation::Value> messagesToPage() const;

private:
    WebPageBridge& bridge_;
    std::shared_ptr<std::vector<std::string>> scripts_
        = std::make_shared<std::vector<std::string>>();
};

}  // namespace ui

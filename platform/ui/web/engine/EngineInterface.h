// The narrow interface between the web view (ui_web, linked into the app) and the engine module
// (orbalt_webkit.so, the only code that links WebKit and GTK, loaded on first need). Only
// standard types cross it: the module links none of our platform libraries, so whatever it
// needs of them (logging, the main run loop) it gets from the host as functions at load.
//
// Everything here runs on the main thread unless a comment says otherwise. Client calls come
// from inside the engine's event dispatch (GLib sources run from our run loop). Both sides are
// built by the same compiler from this one header; kInterfaceVersion changes with any change
// to it, and the module refuses a host of another version.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::webengine {

inline constexpr int kInterfaceVersion = 5;
// extern "C" Engine* orbalt_web_engine_create(int version, const HostServices* host):
// the engine (never destroyed: GTK cannot be stopped), or null when `version` is not the
// module's kInterfaceVersion.
inline constexpr const char* kFactoryName = "orbalt_web_engine_create";

enum class LogLevel { Info, Warning, Error };

// What the host lends the module; copied at creation.
struct HostServices {
    // Any thread.
    std::function<void(LogLevel level, const std::string& tag, const std::string& message)> log;
    // Runs `task` on the main thread between the run loop's other tasks. Any thread.
    std::function<void(std::function<void()> task)> postToMain;
};

struct EngineError {
    std::string domain;
    int code = 0;
    std::string message;
};

enum class NavigationKind {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other
};

struct Navigation {
    std::string url;
    std::string method;
    NavigationKind kind = NavigationKind::Other;
    bool newWindow = false;  // the page asked for a window of its own
};

// Premultiplied ARGB32 in native byte order, rows of width * 4 bytes.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct SchemeResponse {
    std::vector<std::uint8_t> data;
    std::string mimeType;
};

struct ScriptResult {
    enum class Kind { Value, Cancelled, Failed };
    Kind kind = Kind::Value;
    std::optional<std::string> json;  // Value: the result as JSON; nullopt for undefined
    EngineError error;  // Failed
};

// What a page tells its owner.
class PageClient {
public:
    virtual ~PageClient() = default;
    // A navigation to allow or refuse. `decide` may be called later, once; dropping it
    // uncalled refuses the navigation.
    virtual void decideNavigation(const Navigation& navigation, std::function<void(bool)> decide)
        = 0;
    virtual void loadStarted() = 0;
    virtual void loadFinished() = 0;
    // Loads refused by policy or replaced by another load are not reported.
    virtual void loadFailed(const EngineError& error) = 0;
    // The load's document is of `mimeType`, which the engine does not show: it was refused,
    // and the load reports nothing else.
    virtual void cannotShow(const std::string& mimeType) = 0;
    virtual void processEnded(const std::string& why) = 0;
    virtual void progressChanged(double progress) = 0;
    // The engine drew something new.
    virtual void damaged() = 0;
    // window.webkit.messageHandlers.<name>.postMessage(body); `json` nullopt for undefined.
    virtual void scriptMessage(const std::string& name, const std::optional<std::string>& json) = 0;
    // A request for `url` of the registered `scheme` from this page; nullopt answers "not found".
    virtual std::optional<SchemeResponse> answerScheme(
        const std::string& scheme, const std::string& url)
        = 0;
};

// One page in an offscreen window. Its client must outlive it; nothing reaches the client
// after the page is destroyed. Callbacks of calls in flight still come once (snapshots as
// nullopt, scripts as Cancelled), so they must not capture the client.
class Page {
public:
    virtual ~Page() = default;

    // Loading ----
    virtual void loadURL(const std::string& url) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
    // `data` as a document of `mimeType` in `encoding` (the engine's default when empty).
    virtual void loadData(const std::string& data, const std::string& mimeType,
        const std::string& encoding, const std::string& baseURL)
        = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    [[nodiscard]] virtual bool canGoBack() const = 0;
    [[nodiscard]] virtual bool canGoForward() const = 0;
    [[nodiscard]] virtual bool isLoading() const = 0;
    [[nodiscard]] virtual std::string url() const = 0;
    [[nodiscard]] virtual std::string title() const = 0;
    [[nodiscard]] virtual double progress() const = 0;

    // Content ----
    // `world` names a script world of the host's own, which shares the page's document but
    // none of its script objects; empty is the page's own world. User scripts go to the top
    // frame only.
    virtual void evaluate(
        const std::string& script, const std::string& world, std::function<void(ScriptResult)> done)
        = 0;
    virtual void addUserScript(
        const std::string& source, bool atDocumentStart, const std::string& world)
        = 0;
    // Only scripts of `world` see the handler. False when the engine refused the name, or it
    // is taken in another world.
    [[nodiscard]] virtual bool addMessageHandler(const std::string& name, const std::string& world)
        = 0;
    // Adds the engine's compiled no-remote-content rules (Engine::withRemoteContentFilter
    // must have reported them ready), or removes every rule list.
    virtual void setRemoteContentFilter(bool on) = 0;
    // The page's own scripts (in its markup, its event handlers, javascript: links) run only
    // while on; evaluate() and the user scripts of the host still run. On by default.
    virtual void setJavaScriptEnabled(bool on) = 0;

    // Picture and input (points of the page) ----
    virtual void resize(int width, int height) = 0;
    virtual void setZoom(double zoom) = 0;
    // The visible part of the page; nullopt when it failed or the page went away.
    virtual void snapshot(std::function<void(std::optional<Bitmap>)> done) = 0;
    virtual void click(double x, double y) = 0;
    virtual void scroll(double x, double y, double dx, double dy) = 0;
    virtual void insertText(const std::string& text) = 0;
    // A key press and release by X keysym.
    virtual void key(unsigned keyval) = 0;
    virtual void focus(bool in) = 0;
    virtual void terminateProcess() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Starts GTK and the pump of GLib's main context. Empty when the engine runs, otherwise
    // why it cannot; a failed start may be tried again.
    [[nodiscard]] virtual std::string start() = 0;
    [[nodiscard]] virtual bool isRunning() const = 0;
    // Requests for `scheme` go to the client of the page they come from. Idempotent.
    virtual void registerScheme(const std::string& scheme) = 0;
    // Compiles the no-remote-content rules into `storeFolder` on first use; `done` gets an
    // empty text when they are ready, otherwise why not.
    virtual void withRemoteContentFilter(
        const std::string& storeFolder, std::function<void(const std::string& error)> done)
        = 0;
    // The engine must run.
    [[nodiscard]] virtual std::unique_ptr<Page> createPage(
        PageClient& client, int width, int height)
        = 0;
    // The end of a run: the pump's watcher thread stops and is joined within `seconds`; GLib's
    // sources no longer run. False when it did not leave in time.
    [[nodiscard]] virtual bool endPump(double seconds) = 0;
};

using Factory = Engine* (*)(int version, const HostServices* host);

}  // namespace ui::webengine

// One WebKit page in an offscreen GTK window. Engine signals arrive on the main thread while
// GLib dispatches (see GLibPump) and go straight to the page's client, which decides when app
// code runs. Every handler here is connected with this page (or one of its entries) as data
// and disconnected by that data in the destructor, so nothing reaches a client after its page.
#include "platform/ui/web/engine/GtkPage.h"

#include "platform/ui/web/engine/GLibPump.h"
#include "platform/ui/web/engine/GtkEngine.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cassert>
#include <cstring>
#include <memory>
#include <utility>

namespace ui::webengine {
namespace {

constexpr const char* kTag = "WebView";
// Names the data slot on the view that points back to its GtkPage. The constructor fills it,
// routeScheme reads it to get from a request's view to the page, and the destructor empties it.
constexpr const char* kPageKey = "orbalt-web-page";

// Copies the texts, so the result stays valid after the caller frees the GError. A null error is
// accepted and becomes code 0 with a general text.
EngineError engineError(const GError* error)
{
    if (!error)
        return { "WebKit", 0, "unknown engine failure" };
    return { g_quark_to_string(error->domain), error->code, error->message };
}

NavigationKind navigationKind(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationKind::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationKind::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationKind::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationKind::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationKind::FormResubmitted;
    // OTHER leaves the switch like a value outside the list would, so a kind this function does
    // not know is reported as Other.
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationKind::Other;
}

// A page value as JSON (undefined and functions: nullopt).
std::optional<std::string> jsonOf(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value))
        return std::nullopt;
    // The string belongs to us and is released with g_free. A value without a JSON form, such as a
    // function, gives null here and so nullopt.
    char* json = jsc_value_to_json(value, 0);
    if (!json)
        return std::nullopt;
    std::string result = json;
    g_free(json);
    return result;
}

// Copies a cairo surface into premultiplied ARGB32 rows of our own.
std::optional<Bitmap> bitmapOf(cairo_surface_t* surface)
{
    // `image` is either the caller's surface or a copy made below; comparing the two at the end
    // tells whether there is a copy to destroy.
    cairo_surface_t* image = surface;
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        // Cairo has no size query that fits every surface type, but the clip of a fresh context
        // spans the whole surface. Extents of (0, 0) to (800, 600) give an 800 by 600 image.
        double x1, y1, x2, y2;
        cairo_t* probe = cairo_create(surface);
        cairo_clip_extents(probe, &x1, &y1, &x2, &y2);
        cairo_destroy(probe);
        image = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(x2 - x1), static_cast<int>(y2 - y1));
        cairo_t* cr = cairo_create(image);
        // Moves the surface's top left corner to the image's origin. With extents starting at (10,
        // 20) the source is drawn at (-10, -20), so that corner lands on pixel (0, 0).
        cairo_set_source_surface(cr, surface, -x1, -y1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // Drawing still pending must be written out before the pixels are read directly from memory.
    cairo_surface_flush(image);
    int width = cairo_image_surface_get_width(image);
    int height = cairo_image_surface_get_height(image);
    std::optional<Bitmap> result;
    // An empty or failed surface leaves `result` without a value, so callers never get a Bitmap
    // with zero width or height.
    if (width > 0 && height > 0 && cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        result.emplace();
        result->width = width;
        result->height = height;
        // Widened before multiplying, so the byte counts are not computed in int. A 3 by 2 picture
        // has 12 bytes a row and 24 in all.
        std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
        result->pixels.resize(rowBytes * static_cast<std::size_t>(height));
        const unsigned char* from = cairo_image_surface_get_data(image);
        int fromStride = cairo_image_surface_get_stride(image);
        // Cairo may pad its rows, while Bitmap promises exactly width * 4 bytes each, so one copy
        // of the whole block would skew the picture. At width 3, row 1 is read at fromStride and
        // written at byte 12.
        for (int y = 0; y < height; ++y)
            std::memcpy(result->pixels.data() + rowBytes * static_cast<std::size_t>(y),
                from + static_cast<std::ptrdiff_t>(y) * fromStride, rowBytes);
    }
    // Only our own copy is released here; the surface passed in stays the caller's to destroy.
    if (image != surface)
        cairo_surface_destroy(image);
    return result;
}

// A navigation decision held until the client answers; one never answered is refused.
class HeldDecision {
public:
    // Takes a reference of its own, because the client may answer long after the signal that
    // delivered the decision has returned.
    explicit HeldDecision(WebKitPolicyDecision* decision)
        : decision_(WEBKIT_POLICY_DECISION(g_object_ref(decision)))
    {
    }
    // Both run from the host's tasks, outside GLib's dispatch.
    ~HeldDecision()
    {
        const GLibPump::AfterCall woken;
        // Reached when the last copy of the client's callback is dropped. Without an answer the
        // decision is ignored, which refuses the navigation instead of leaving it waiting.
        if (!decided_)
            webkit_policy_decision_ignore(decision_);
        g_object_unref(decision_);
    }
    HeldDecision(const HeldDecision&) = delete;
    HeldDecision& operator=(const HeldDecision&) = delete;

    void decide(bool use)
    {
        const GLibPump::AfterCall woken;
        if (decided_)
            return;
        // Set before the engine is called, so a second answer has no effect and the destructor
        // does not ignore a decision already used.
        decided_ = true;
        if (use)
            webkit_policy_decision_use(decision_);
        else
            webkit_policy_decision_ignore(decision_);
    }

private:
    WebKitPolicyDecision* decision_;
    bool decided_ = false;
};

using SnapshotDone = std::function<void(std::optional<Bitmap>)>;
using ScriptDone = std::function<void(ScriptResult)>;

}  // namespace

// Engine signals ----

struct PageSignals {
    // Asks the client about navigations and new windows, and leaves responses to decideResponse.
    // Both remaining types carry a navigation policy decision, so one cast serves them; only the
    // `newWindow` flag tells them apart.
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
        WebKitPolicyDecisionType type, gpointer data)
    {
        auto* self = static_cast<GtkPage*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return decideResponse(self, WEBKIT_RESPONSE_POLICY_DECISION(decision));
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        Navigation navigation;
        navigation.url = webkit_uri_request_get_uri(request);
        const char* method = webkit_uri_request_get_http_method(request);
        navigation.method = method ? method : "GET";
        navigation.kind = navigationKind(webkit_navigation_action_get_navigation_type(action));
        navigation.newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // Shared because std::function must be copyable: all copies of the callback hold the same
        // decision, and the refusal in the destructor comes only when the last of them is gone.
        auto held = std::make_shared<HeldDecision>(decision);
        self->client_.decideNavigation(navigation, [held](bool use) { held->decide(use); });
        // TRUE tells WebKit that the decision is ours, even if the client has not answered yet.
        // With FALSE the engine's default handler would settle it at once.
        return TRUE;
    }

    // A page's own document of a type the engine does not show (a program, an archive, a
    // script file) would leave the view blank: it is refused and told, so the owner can say
    // why. Everything else is the engine's default.
    static gboolean decideResponse(GtkPage* self, WebKitResponsePolicyDecision* decision)
    {
        if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)
            || webkit_response_policy_decision_is_mime_type_supported(decision))
            return FALSE;
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
        const char* mimeType = response ? webkit_uri_response_get_mime_type(response) : nullptr;
        // The refused load comes back as a policy-change error, which loadFailed filters out, so
        // the client hears cannotShow and not a failure as well.
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
        self->client_.cannotShow(mimeType ? mimeType : "");
        return TRUE;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<GtkPage*>(data);
        // Redirects and commits are not passed on. WebKit sends FINISHED for loads that ended in
        // an error too, so loadFinished alone does not mean success.
        if (event == WEBKIT_LOAD_STARTED)
            self->client_.loadStarted();
        else if (event == WEBKIT_LOAD_FINISHED)
            self->client_.loadFinished();
    }

    static gboolean loadFailed(
        WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
    {
        auto* self = static_cast<GtkPage*>(data);
        // A load we refused or replaced is not a failure of the page.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
            || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            return FALSE;
        // The GError belongs to the signal's emitter: engineError copies what the client needs,
        // and it must not be freed here.
        self->client_.loadFailed(engineError(error));
        // Handled: the app says what failed in its own words, so the engine's own (English)
        // error page is not shown.
        return TRUE;
    }

    static void processTerminated(
        WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        auto* self = static_cast<GtkPage*>(data);
        // Any reason other than a crash or the memory limit gets the last text, including an end
        // asked for through terminateProcess().
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "the page's process crashed"
            : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
            ? "the page's process used too much memory"
            : "the page's process was ended";
        self->client_.processEnded(why);
    }

    static void progress(GObject*, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<GtkPage*>(data);
        // A notify signal does not carry the new value, so it is read back from the view.
        self->client_.progressChanged(self->progress());
    }

    static gboolean damage(GtkWidget*, GdkEventExpose*, gpointer data)
    {
        // Only the fact is passed on, not the damaged area; the client takes a snapshot when it
        // wants the pixels. Returning FALSE lets the event go on to other handlers.
        static_cast<GtkPage*>(data)->client_.damaged();
        return FALSE;
    }

    static void scriptMessage(
        WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        // The data is the handler's entry, not the page: the signal's arguments do not include the
        // handler's name, and the entry supplies both name and page.
        auto* entry = static_cast<GtkPage::MessageEntry*>(data);
        entry->page->client_.scriptMessage(
            entry->name, jsonOf(webkit_javascript_result_get_js_value(result)));
    }

    static void snapshotReady(GObject* source, GAsyncResult* result, gpointer data)
    {
        // Takes over the callback that snapshot() allocated, so it is freed on every path. The
        // page may already be destroyed when this runs, so nothing here may reach for it; only the
        // view given as `source` and the engine are used.
        std::unique_ptr<SnapshotDone> done(static_cast<SnapshotDone*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface
            = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::optional<Bitmap> bitmap;
        if (surface) {
            // bitmapOf copies the pixels, so the surface, which is ours after the finish call, can
            // be destroyed right away.
            bitmap = bitmapOf(surface);
            cairo_surface_destroy(surface);
        } else if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            // A cancelled snapshot is the normal result of destroying the page and is not logged.
            // Either way the client gets nullopt.
            GtkEngine::shared().log(
                LogLevel::Warning, kTag, std::string("snapshot failed: ") + error->message);
        }
        if (error)
            g_error_free(error);
        (*done)(std::move(bitmap));
    }

    static void scriptDone(GObject* source, GAsyncResult* result, gpointer data)
    {
        // Owns the callback allocated by evaluate(). As in snapshotReady, the page may be gone by
        // now and must not be used.
        std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
        GError* error = nullptr;
        JSCValue* value
            = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        ScriptResult outcome;
        if (value) {
            // `kind` keeps its default, Value. A script that yields undefined still returns a
            // JSCValue, so it ends as Value with `json` nullopt and not as Failed.
            outcome.json = jsonOf(value);
            g_object_unref(value);
        } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            // `cancellable_` is cancelled only by the page's destructor, so this outcome means the
            // page went away while the script was in flight.
            outcome.kind = ScriptResult::Kind::Cancelled;
        } else {
            // An exception thrown by the script also arrives as a GError, so this covers script
            // errors as well as failures of the engine.
            outcome.kind = ScriptResult::Kind::Failed;
            outcome.error = engineError(error);
        }
        if (error)
            g_error_free(error);
        (*done)(std::move(outcome));
    }
};

// Life ----

GtkPage::GtkPage(PageClient& client, int width, int height)
    : client_(client)
{
    // Declared first so that it is destroyed last: GLib is woken after all the calls below have
    // queued their work. The other methods that change the page do the same.
    const GLibPump::AfterCall woken;
    content_ = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content_));
    // A new widget has a floating reference. Sinking it makes the reference ours, so the view
    // outlives its removal from the window until the destructor releases it.
    g_object_ref_sink(view_);
    g_object_set_data(G_OBJECT(view_), kPageKey, this);
    // Shared by every snapshot and script of this page, so one cancel in the destructor ends them
    // all.
    cancellable_ = g_cancellable_new();

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // Snapshots of a composited page can lag behind; drawn in software they are current.
    webkit_settings_set_hardware_acceleration_policy(
        settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A drag scrolls by what the finger moved, at once, not by an animation after it.
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);

    window_ = gtk_offscreen_window_new();
    g_object_ref_sink(window_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    resize(width, height);
    gtk_widget_show_all(window_);

    // Connected after the set-up, so signals from building and showing the window do not reach the
    // client. `this` is also the key by which the destructor disconnects them.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(PageSignals::decidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(PageSignals::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(PageSignals::loadFailed), this);
    g_signal_connect(
        view_, "web-process-terminated", G_CALLBACK(PageSignals::processTerminated), this);
    g_signal_connect(
        view_, "notify::estimated-load-progress", G_CALLBACK(PageSignals::progress), this);
    g_signal_connect(window_, "damage-event", G_CALLBACK(PageSignals::damage), this);
}

GtkPage::~GtkPage()
{
    const GLibPump::AfterCall woken;
    // Calls in flight end as cancelled. Their callbacks hold data of their own and not this page,
    // so they may still arrive after the destructor.
    g_cancellable_cancel(cancellable_);
    // Must come before the load is stopped and the process ended below; otherwise those steps
    // would report a failed load or an ended process to the client of a page being destroyed.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    // Message handlers were connected with the address of their entry as data, so disconnecting by
    // `this` would not find them.
    for (MessageEntry& entry : messageHandlers_)
        g_signal_handlers_disconnect_by_data(content_, &entry);
    // The view can outlive this object while others hold references to it. With the slot empty, a
    // late scheme request is answered with an error instead of following a dangling pointer.
    g_object_set_data(G_OBJECT(view_), kPageKey, nullptr);
    webkit_web_view_stop_loading(view_);
    // The page's process ends with its page. Only closing the connection to it would leave a
    // process still laying out a long page to its own watchdog, which aborts it with a core;
    // ended from here, it is killed at once, whatever it is doing.
    webkit_web_view_terminate_web_process(view_);
    // Destroying the window takes the view out of it, but our references keep both objects valid
    // until they are released below.
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    g_object_unref(view_);
    g_object_unref(content_);
    g_object_unref(cancellable_);
}

// The scheme callback is registered once for the shared web context, so a request must find its
// page through its view. A request without a view or a page is finished with an error; left
// unfinished, its load would hang.
void GtkPage::routeScheme(_WebKitURISchemeRequest* request)
{
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* page
        = view ? static_cast<GtkPage*>(g_object_get_data(G_OBJECT(view), kPageKey)) : nullptr;
    if (page) {
        page->answerScheme(request);
        return;
    }
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the page is gone");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void GtkPage::answerScheme(_WebKitURISchemeRequest* request)
{
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // The client answers within this call and the request is finished before returning, so no
    // reference to the request has to be kept.
    std::optional<SchemeResponse> response
        = client_.answerScheme(scheme ? scheme : "", uri ? uri : "");
    if (!response) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", uri);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // g_bytes_new copies the data, since WebKit may read the stream after `response` has gone out
    // of scope.
    GBytes* bytes = g_bytes_new(response->data.data(), response->data.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(
        request, stream, static_cast<gint64>(response->data.size()), response->mimeType.c_str());
    // Drops only our references: the request keeps the stream, and the stream keeps the bytes,
    // until WebKit has read them.
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Loading ----

void GtkPage::loadURL(const std::string& url)
{
    const GLibPump::AfterCall woken;
    webkit_web_view_load_uri(view_, url.c_str());
}

void GtkPage::loadHTML(const std::string& html, const std::string& baseURL)
{
    const GLibPump::AfterCall woken;
    // The text is passed as a C string, so it ends at the first NUL character. An empty base
    // becomes null, which leaves the document without a base address of its own.
    webkit_web_view_load_html(view_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

void GtkPage::loadData(const std::string& data, const std::string& mimeType,
    const std::string& encoding, const std::string& baseURL)
{
    const GLibPump::AfterCall woken;
    // Copied with its size, so the data may contain NUL bytes and need not outlive the call.
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    // Empty strings become null, which selects WebKit's defaults; an empty string would be taken
    // as a given type, encoding or address.
    webkit_web_view_load_bytes(view_, bytes, mimeType.empty() ? nullptr : mimeType.c_str(),
        encoding.empty() ? nullptr : encoding.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    g_bytes_unref(bytes);
}

void GtkPage::reload()
{
    const GLibPump::AfterCall woken;
    webkit_web_view_reload(view_);
}
void GtkPage::stop()
{
    const GLibPump::AfterCall woken;
    webkit_web_view_stop_loading(view_);
}
void GtkPage::goBack()
{
    const GLibPump::AfterCall woken;
    webkit_web_view_go_back(view_);
}
void GtkPage::goForward()
{
    const GLibPump::AfterCall woken;
    webkit_web_view_go_forward(view_);
}
bool GtkPage::canGoBack() const
{
    return webkit_web_view_can_go_back(view_);
}
bool GtkPage::canGoForward() const
{
    return webkit_web_view_can_go_forward(view_);
}
bool GtkPage::isLoading() const
{
    return webkit_web_view_is_loading(view_);
}
double GtkPage::progress() const
{
    return webkit_web_view_get_estimated_load_progress(view_);
}

std::string GtkPage::url() const
{
    // WebKit returns null before anything is loaded. Its string may change with the next
    // navigation, so a copy is returned.
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

std::string GtkPage::title() const
{
    const char* text = webkit_web_view_get_title(view_);
    return text ? text : "";
}

// Content ----

void GtkPage::evaluate(
    const std::string& script, const std::string& world, std::function<void(ScriptResult)> done)
{
    const GLibPump::AfterCall woken;
    // The world is null for the page's own scripts' world. The callback moves to the heap because
    // the result comes later; scriptDone receives it as data and frees it.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
        world.empty() ? nullptr : world.c_str(), nullptr, cancellable_, PageSignals::scriptDone,
        new ScriptDone(std::move(done)));
}

void GtkPage::addUserScript(
    const std::string& source, bool atDocumentStart, const std::string& world)
{
    const GLibPump::AfterCall woken;
    WebKitUserScriptInjectionTime when = atDocumentStart
        ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
        : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    // The constructor without a world puts the script in the page's own world. The two null lists
    // set no address limits, so the script runs in the top frame of any document.
    WebKitUserScript* script = world.empty()
        ? webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, nullptr, nullptr)
        : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            when, world.c_str(), nullptr, nullptr);
    // The manager keeps its own reference, so ours is dropped right after. The script takes effect
    // with documents loaded from now on, not in the one already shown.
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
}

bool GtkPage::addMessageHandler(const std::string& name, const std::string& world)
{
    const GLibPump::AfterCall woken;
    for (const MessageEntry& entry : messageHandlers_) {
        // A name belongs to one world per page, as the signal carries only the name. After "note"
        // is added in world "app", adding it there again returns true without a second connection,
        // while adding it with an empty world returns false.
        if (entry.name == name)
            return entry.world == world;
    }
    bool registered = world.empty()
        ? webkit_user_content_manager_register_script_message_handler(content_, name.c_str())
        : webkit_user_content_manager_register_script_message_handler_in_world(
            content_, name.c_str(), world.c_str());
    // Nothing has been stored yet, so a refused name may be tried again.
    if (!registered)
        return false;
    // The entry's address becomes the signal's data, so `messageHandlers_` must be a container
    // that does not move its elements as it grows, and entries must not be removed while
    // connected.
    MessageEntry& entry = messageHandlers_.emplace_back(MessageEntry { this, name, world });
    // The detail after the colons limits the connection to this name; without it each handler
    // would receive the messages of all the others.
    std::string signal = "script-message-received::" + name;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(PageSignals::scriptMessage), &entry);
    return true;
}

void GtkPage::setJavaScriptEnabled(bool on)
{
    const GLibPump::AfterCall woken;
    // Markup scripts only: the host's evaluate() and user scripts must keep working.
    webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(view_), on);
}

void GtkPage::setRemoteContentFilter(bool on)
{
    const GLibPump::AfterCall woken;
    if (!on) {
        // The content manager was made for this page alone, so other pages keep their rules.
        webkit_user_content_manager_remove_all_filters(content_);
        return;
    }
    // The engine keeps this reference, so it is not released here. Callers wait until
    // withRemoteContentFilter reports an empty text; before that the pointer is null, and where
    // asserts are compiled out no filter is added.
    WebKitUserContentFilter* filter = GtkEngine::shared().remoteContentFilter();
    assert(filter && "the rule list is applied once the engine reported it ready");
    if (filter)
        webkit_user_content_manager_add_filter(content_, filter);
}

void GtkPage::snapshot(std::function<void(std::optional<Bitmap>)> done)
{
    const GLibPump::AfterCall woken;
    // Returns at once; snapshotReady gets the heap copy of `done` as its data, frees it and
    // delivers the picture.
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_, PageSignals::snapshotReady,
        new SnapshotDone(std::move(done)));
}

void GtkPage::terminateProcess()
{
    const GLibPump::AfterCall woken;
    // The signal handlers are still connected here, unlike in the destructor, so the client is
    // told through processEnded.
    webkit_web_view_terminate_web_process(view_);
}

}  // namespace ui::webengine

// One WebKit page in an offscreen GTK window. Engine signals arrive on the main thread while
// GLib dispatches (see GLibPump); each is turned into a main-queue task for the view, so app
// code never runs inside the engine's signal emission and a view that dies in a delegate call
// cannot pull the page out from under the engine. Every handler here is connected with this
// Impl (or one of its entries) as data and disconnected by that data in the destructor.
#include "platform/ui/web/internal/WebPage.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/web/internal/WebEngine.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace ui {
namespace {

constexpr const char* kTag = "WebView";
constexpr const char* kPageKey = "orbalt-web-page";

foundation::Error viewError(WebViewError code, std::string message, foundation::RetryHint retry)
{
    return { kWebViewErrorDomain, static_cast<int>(code), std::move(message), retry };
}

foundation::Error engineError(const GError* error)
{
    if (!error)
        return { "WebKit", 0, "unknown engine failure", foundation::RetryHint::Later };
    return { g_quark_to_string(error->domain), error->code, error->message,
        foundation::RetryHint::Later };
}

WebNavigationType navigationType(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return WebNavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return WebNavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return WebNavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return WebNavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return WebNavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return WebNavigationType::Other;
}

// A page value as our Value, through JSON (undefined and functions become nil).
foundation::Value valueOf(JSCValue* value)
{
    if (!value || jsc_value_is_undefined(value))
        return {};
    char* json = jsc_value_to_json(value, 0);
    if (!json)
        return {};
    foundation::Value result = foundation::Json::parse(json);
    g_free(json);
    return result;
}

// Copies a cairo surface into an image of our own.
std::shared_ptr<Image> imageOf(cairo_surface_t* surface)
{
    cairo_surface_t* image = surface;
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        double x1, y1, x2, y2;
        cairo_t* probe = cairo_create(surface);
        cairo_clip_extents(probe, &x1, &y1, &x2, &y2);
        cairo_destroy(probe);
        image = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(x2 - x1), static_cast<int>(y2 - y1));
        cairo_t* cr = cairo_create(image);
        cairo_set_source_surface(cr, surface, -x1, -y1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(image);
    int width = cairo_image_surface_get_width(image);
    int height = cairo_image_surface_get_height(image);
    std::shared_ptr<Image> result;
    if (width > 0 && height > 0 && cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        result = std::make_shared<Image>(width, height, 1.0);
        const unsigned char* from = cairo_image_surface_get_data(image);
        int fromStride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < height; ++y)
            std::memcpy(result->pixels() + static_cast<std::ptrdiff_t>(y) * result->stride(),
                from + static_cast<std::ptrdiff_t>(y) * fromStride,
                static_cast<std::size_t>(result->stride()));
    }
    if (image != surface)
        cairo_surface_destroy(image);
    return result;
}

struct SnapshotToken {
    std::weak_ptr<WebView::Impl> impl;
};

struct ScriptCall {
    WebView::ScriptCompletion completion;
};

}  // namespace

// Engine signals ----

struct PageSignals {
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
        WebKitPolicyDecisionType type, gpointer data)
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;  // the engine's default: show what it can, download nothing
        auto* self = static_cast<WebView::Impl*>(data);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        WebRequest asked;
        asked.url = webkit_uri_request_get_uri(request);
        if (const char* method = webkit_uri_request_get_http_method(request))
            asked.method = method;
        WebNavigationType kind
            = navigationType(webkit_navigation_action_get_navigation_type(action));
        bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // Answered later, from the main queue: the delegate is app code.
        g_object_ref(decision);
        std::weak_ptr<WebView::Impl> weak = self->weak_from_this();
        foundation::DispatchQueue::main()->async([weak, decision, asked, kind, newWindow] {
            auto impl = weak.lock();
            std::shared_ptr<WebView*> owner = impl ? impl->owner_.lock() : nullptr;
            bool allow = owner && *owner;
            if (allow) {
                if (auto delegate = (*owner)->delegate())
                    allow = delegate->shouldStartLoad(**owner, asked, kind);
            }
            if (newWindow || !allow) {
                webkit_policy_decision_ignore(decision);
                // A page of its own window is shown in this view instead.
                if (newWindow && allow && impl)
                    impl->loadURL(asked.url);
            } else {
                webkit_policy_decision_use(decision);
            }
            g_object_unref(decision);
        });
        return TRUE;
    }

    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<WebView::Impl*>(data);
        if (event == WEBKIT_LOAD_STARTED) {
            ++self->loadGeneration_;
            self->loadReported_ = false;
            self->armTimeout();
            self->post([](WebView& view) {
                if (auto delegate = view.delegate())
                    delegate->didStartLoad(view);
            });
        } else if (event == WEBKIT_LOAD_FINISHED) {
            self->finishLoad(std::nullopt);
            self->requestSnapshot();
        }
    }

    static gboolean loadFailed(
        WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
    {
        auto* self = static_cast<WebView::Impl*>(data);
        // A load we refused or replaced is not a failure of the page.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
            || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
            return FALSE;
        self->finishLoad(engineError(error));
        return FALSE;
    }

    static void processTerminated(
        WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        auto* self = static_cast<WebView::Impl*>(data);
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "the page's process crashed"
            : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
            ? "the page's process used too much memory"
            : "the page's process was ended";
        foundation::logWarning(kTag, why);
        // Reported even when no load is running: what the view shows is gone.
        self->loadReported_ = false;
        self->finishLoad(viewError(WebViewError::WebProcessEnded, why, foundation::RetryHint::Now));
    }

    static void progress(GObject*, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<WebView::Impl*>(data);
        double value = self->progress();
        self->post([value](WebView& view) {
            if (view.progressHandler_)
                view.progressHandler_(value);
        });
    }

    static gboolean damage(GtkWidget*, GdkEventExpose*, gpointer data)
    {
        static_cast<WebView::Impl*>(data)->requestSnapshot();
        return FALSE;
    }

    static void scriptMessage(
        WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        auto* entry = static_cast<WebView::Impl::MessageEntry*>(data);
        foundation::Value body = valueOf(webkit_javascript_result_get_js_value(result));
        std::string name = entry->name;
        WebView::ScriptMessageHandler handler = entry->handler;
        entry->impl->post([name, body, handler](WebView&) { handler(name, body); });
    }

    static void snapshotReady(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<SnapshotToken> token(static_cast<SnapshotToken*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface
            = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::shared_ptr<Image> image;
        if (surface) {
            image = imageOf(surface);
            cairo_surface_destroy(surface);
        } else if (error && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            foundation::logWarning(kTag, std::string("snapshot failed: ") + error->message);
        }
        if (error)
            g_error_free(error);
        auto self = token->impl.lock();
        if (!self)
            return;
        self->snapshotInFlight_ = false;
        auto waiters = std::move(self->snapshotWaiters_);
        self->snapshotWaiters_.clear();
        self->post([image, waiters](WebView& view) {
            if (image)
                view.setSnapshot(image);
            for (auto& done : waiters)
                done();
        });
        if (self->snapshotAgain_ || !self->nextSnapshotWaiters_.empty()) {
            self->snapshotAgain_ = false;
            self->requestSnapshot();
        }
    }

    static void scriptDone(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
        GError* error = nullptr;
        JSCValue* value
            = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        std::optional<foundation::Result<foundation::Value>> outcome;
        if (value) {
            outcome.emplace(valueOf(value));
            g_object_unref(value);
        } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            outcome.emplace(viewError(
                WebViewError::Cancelled, "the web view went away", foundation::RetryHint::Never));
        } else {
            foundation::Error failure = engineError(error);
            failure.retry = foundation::RetryHint::Never;  // the same script fails the same way
            outcome.emplace(std::move(failure));
        }
        if (error)
            g_error_free(error);
        foundation::DispatchQueue::main()->async(
            [completion = std::move(call->completion), done = std::move(*outcome)] {
                completion(done);
            });
    }
};

// Life ----

WebView::Impl::Impl(std::weak_ptr<WebView*> owner, Size size)
    : owner_(std::move(owner))
{
    assert(internal::WebEngine::isRunning() && "a page needs the engine");
    content_ = webkit_user_content_manager_new();
    page_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content_));
    g_object_ref_sink(page_);
    g_object_set_data(G_OBJECT(page_), kPageKey, this);
    cancellable_ = g_cancellable_new();

    WebKitSettings* settings = webkit_web_view_get_settings(page_);
    // Snapshots of a composited page can lag behind; drawn in software they are current.
    webkit_settings_set_hardware_acceleration_policy(
        settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A drag scrolls by what the finger moved, at once, not by an animation after it.
    webkit_settings_set_enable_smooth_scrolling(settings, FALSE);

    window_ = gtk_offscreen_window_new();
    g_object_ref_sink(window_);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(page_));
    resize(size);
    gtk_widget_show_all(window_);

    g_signal_connect(page_, "decide-policy", G_CALLBACK(PageSignals::decidePolicy), this);
    g_signal_connect(page_, "load-changed", G_CALLBACK(PageSignals::loadChanged), this);
    g_signal_connect(page_, "load-failed", G_CALLBACK(PageSignals::loadFailed), this);
    g_signal_connect(
        page_, "web-process-terminated", G_CALLBACK(PageSignals::processTerminated), this);
    g_signal_connect(
        page_, "notify::estimated-load-progress", G_CALLBACK(PageSignals::progress), this);
    g_signal_connect(window_, "damage-event", G_CALLBACK(PageSignals::damage), this);
}

WebView::Impl::~Impl()
{
    cancelTimeout();
    g_cancellable_cancel(cancellable_);
    g_signal_handlers_disconnect_by_data(page_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    for (MessageEntry& entry : messageHandlers_)
        g_signal_handlers_disconnect_by_data(content_, &entry);
    g_object_set_data(G_OBJECT(page_), kPageKey, nullptr);
    webkit_web_view_stop_loading(page_);
    gtk_widget_destroy(window_);
    g_object_unref(window_);
    g_object_unref(page_);
    g_object_unref(content_);
    g_object_unref(cancellable_);
}

void WebView::Impl::routeScheme(_WebKitURISchemeRequest* request)
{
    WebKitWebView* page = webkit_uri_scheme_request_get_web_view(request);
    auto* impl = page ? static_cast<Impl*>(g_object_get_data(G_OBJECT(page), kPageKey)) : nullptr;
    if (impl) {
        impl->answerScheme(request);
        return;
    }
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the page is gone");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void WebView::Impl::post(std::function<void(WebView&)> fn)
{
    foundation::DispatchQueue::main()->async([owner = owner_, fn = std::move(fn)] {
        if (auto view = owner.lock(); view && *view)
            fn(**view);
    });
}

// Loading ----

void WebView::Impl::whenReady(std::function<void()> load)
{
    if (rulesFailed_) {
        loadReported_ = false;
        finishLoad(viewError(WebViewError::RemoteContentRulesUnavailable,
            "remote content cannot be kept out of the page", foundation::RetryHint::Never));
        return;
    }
    if (rulesPending_) {
        loadAfterRules_ = std::move(load);  // the latest load wins, as in the engine
        return;
    }
    load();
}

void WebView::Impl::loadURL(const std::string& url)
{
    webkit_web_view_load_uri(page_, url.c_str());
}

void WebView::Impl::loadHTML(const std::string& html, const std::string& baseURL)
{
    webkit_web_view_load_html(page_, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
}

void WebView::Impl::reload()
{
    webkit_web_view_reload(page_);
}
void WebView::Impl::stop()
{
    webkit_web_view_stop_loading(page_);
}
void WebView::Impl::goBack()
{
    webkit_web_view_go_back(page_);
}
void WebView::Impl::goForward()
{
    webkit_web_view_go_forward(page_);
}
bool WebView::Impl::canGoBack() const
{
    return webkit_web_view_can_go_back(page_);
}
bool WebView::Impl::canGoForward() const
{
    return webkit_web_view_can_go_forward(page_);
}
bool WebView::Impl::isLoading() const
{
    return webkit_web_view_is_loading(page_);
}
double WebView::Impl::progress() const
{
    return webkit_web_view_get_estimated_load_progress(page_);
}

std::string WebView::Impl::url() const
{
    const char* uri = webkit_web_view_get_uri(page_);
    return uri ? uri : "";
}

std::string WebView::Impl::title() const
{
    const char* text = webkit_web_view_get_title(page_);
    return text ? text : "";
}

void WebView::Impl::finishLoad(std::optional<foundation::Error> error)
{
    if (loadReported_)
        return;
    loadReported_ = true;
    cancelTimeout();
    post([error = std::move(error)](WebView& view) {
        auto delegate = view.delegate();
        if (!delegate)
            return;
        if (error)
            delegate->didFailLoad(view, *error);
        else
            delegate->didFinishLoad(view);
    });
}

void WebView::Impl::armTimeout()
{
    cancelTimeout();
    timeoutClock_ = foundation::Clock::shared();
    std::weak_ptr<Impl> weak = weak_from_this();
    std::uint64_t generation = loadGeneration_;
    double seconds = loadTimeout_;
    timeout_ = timeoutClock_->after(seconds, [weak, generation, seconds] {
        auto self = weak.lock();
        if (!self || self->loadGeneration_ != generation)
            return;
        self->timeout_.reset();
        self->finishLoad(viewError(WebViewError::TimedOut,
            "the page did not finish within " + std::to_string(int(seconds)) + " s",
            foundation::RetryHint::Later));
        // Its late events are dropped: the load counts as reported.
        webkit_web_view_stop_loading(self->page_);
    });
}

void WebView::Impl::cancelTimeout()
{
    if (timeout_ && timeoutClock_)
        timeoutClock_->cancel(*timeout_);
    timeout_.reset();
}

// Content ----

void WebView::Impl::evaluate(const std::string& script, ScriptCompletion completion)
{
    webkit_web_view_evaluate_javascript(page_, script.c_str(), static_cast<gssize>(script.size()),
        nullptr, nullptr, cancellable_, PageSignals::scriptDone,
        new ScriptCall { std::move(completion) });
}

void WebView::Impl::addUserScript(const std::string& source, UserScriptInjectionTime when)
{
    WebKitUserScript* script
        = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            when == UserScriptInjectionTime::AtDocumentStart
                ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
}

void WebView::Impl::addMessageHandler(const std::string& name, ScriptMessageHandler handler)
{
    for (MessageEntry& entry : messageHandlers_) {
        if (entry.name == name) {
            entry.handler = std::move(handler);
            return;
        }
    }
    if (!webkit_user_content_manager_register_script_message_handler(content_, name.c_str())) {
        foundation::logError(kTag, "cannot register the message handler " + name);
        return;
    }
    MessageEntry& entry
        = messageHandlers_.emplace_back(MessageEntry { this, name, std::move(handler) });
    std::string signal = "script-message-received::" + name;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(PageSignals::scriptMessage), &entry);
}

void WebView::Impl::setSchemeHandler(const std::string& scheme, URLSchemeHandler handler)
{
    schemes_[scheme] = std::move(handler);
    internal::WebEngine::registerScheme(scheme);
}

void WebView::Impl::answerScheme(_WebKitURISchemeRequest* request)
{
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<URLSchemeResponse> response;
    auto it = schemes_.find(scheme ? scheme : "");
    if (it != schemes_.end() && it->second)
        response = it->second(uri ? uri : "");
    if (!response) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s not found", uri);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GBytes* bytes = g_bytes_new(response->data.data(), response->data.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(
        request, stream, static_cast<gint64>(response->data.size()), response->mimeType.c_str());
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void WebView::Impl::setAllowsRemoteContent(bool allows)
{
    if (allows) {
        rulesPending_ = false;
        rulesFailed_ = false;
        webkit_user_content_manager_remove_all_filters(content_);
        if (auto load = std::exchange(loadAfterRules_, nullptr))
            load();
        return;
    }
    rulesPending_ = true;
    std::weak_ptr<Impl> weak = weak_from_this();
    internal::WebEngine::withRemoteContentFilter(
        [weak](WebKitUserContentFilter* filter, const std::string& error) {
            auto self = weak.lock();
            if (!self || !self->rulesPending_)
                return;
            self->rulesPending_ = false;
            if (filter)
                webkit_user_content_manager_add_filter(self->content_, filter);
            else
                self->rulesFailed_ = true;  // never load unguarded what was meant to be guarded
            if (auto load = std::exchange(self->loadAfterRules_, nullptr))
                self->whenReady(std::move(load));
        });
}

void WebView::Impl::requestSnapshot(std::function<void()> done)
{
    if (done)
        nextSnapshotWaiters_.push_back(std::move(done));
    if (snapshotInFlight_) {
        snapshotAgain_ = true;
        return;
    }
    snapshotInFlight_ = true;
    snapshotWaiters_ = std::move(nextSnapshotWaiters_);
    nextSnapshotWaiters_.clear();
    webkit_web_view_get_snapshot(page_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
        WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_, PageSignals::snapshotReady,
        new SnapshotToken { weak_from_this() });
}

}  // namespace ui

// The view's side of one engine page. The module's page tells this object what the engine did
// from inside the engine's event dispatch; each event becomes a main-queue task for the view,
// so app code never runs inside the engine's signal emission and a view that dies in a
// delegate call cannot pull the page out from under the engine.
#include "platform/ui/web/internal/WebPage.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/web/internal/WebEngine.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace ui {
namespace {

constexpr const char* kTag = "WebView";

// Errors the view raises itself carry its own domain and the enum's number as code, which tells
// them apart from those of engineError(), where the engine's domain and code pass through.
foundation::Error viewError(WebViewError code, std::string message, foundation::RetryHint retry)
{
    return { kWebViewErrorDomain, static_cast<int>(code), std::move(message), retry };
}

foundation::Error engineError(const webengine::EngineError& error, foundation::RetryHint retry)
{
    return { error.domain, error.code, error.message, retry };
}

WebNavigationType navigationType(webengine::NavigationKind kind)
{
    // There is no default case, so a compiler that checks switches can point out a kind added
    // later; until it is mapped, it counts as Other.
    switch (kind) {
    case webengine::NavigationKind::LinkClicked:
        return WebNavigationType::LinkClicked;
    case webengine::NavigationKind::FormSubmitted:
        return WebNavigationType::FormSubmitted;
    case webengine::NavigationKind::BackForward:
        return WebNavigationType::BackForward;
    case webengine::NavigationKind::Reload:
        return WebNavigationType::Reload;
    case webengine::NavigationKind::FormResubmitted:
        return WebNavigationType::FormResubmitted;
    case webengine::NavigationKind::Other:
        break;
    }
    return WebNavigationType::Other;
}

// A page value as our Value, through JSON (undefined and functions become nil).
foundation::Value valueOf(const std::optional<std::string>& json)
{
    return json ? foundation::Json::parse(*json) : foundation::Value();
}

std::shared_ptr<Image> imageOf(const webengine::Bitmap& bitmap)
{
    auto image = std::make_shared<Image>(bitmap.width, bitmap.height, 1.0);
    // The pixels are copied as one block, so both sides must agree on the row length: with a
    // stride of 400 bytes, 50 rows need exactly 20000 bytes. On any other size memcpy could read
    // past the source or leave rows unfilled, so a build without asserts gets a null image.
    std::size_t bytes
        = static_cast<std::size_t>(image->stride()) * static_cast<std::size_t>(bitmap.height);
    if (bitmap.pixels.size() != bytes) {
        assert(false && "the engine's picture has rows of width * 4 bytes");
        return nullptr;
    }
    std::memcpy(image->pixels(), bitmap.pixels.data(), bytes);
    return image;
}

}  // namespace

// Life ----

WebView::Impl::Impl(std::weak_ptr<WebView*> owner, Size size)
    : owner_(std::move(owner))
{
    // The page keeps a reference to this object as its client, so it must not outlive it.
    // Fractional sizes are cut to whole numbers: 320.8 becomes 320.
    page_ = internal::WebEngine::engine().createPage(
        *this, static_cast<int>(size.width), static_cast<int>(size.height));
}

WebView::Impl::~Impl()
{
    cancelTimeout();
    // Before the handlers it could call: once destroyed the page tells this object nothing.
    page_.reset();
}

// Runs fn on the main queue if the view still exists by then. The task holds a copy of the weak
// owner and not this object, so it stays valid after the Impl is gone.
void WebView::Impl::post(std::function<void(WebView&)> fn)
{
    foundation::DispatchQueue::main()->async([owner = owner_, fn = std::move(fn)] {
        if (auto view = owner.lock(); view && *view)
            fn(**view);
    });
}

// Engine events ----

void WebView::Impl::decideNavigation(
    const webengine::Navigation& navigation, std::function<void(bool)> decide)
{
    // Copied because the task below runs after this call has returned, when the engine's
    // navigation may be gone.
    WebRequest asked { navigation.url, navigation.method };
    WebNavigationType kind = navigationType(navigation.kind);
    bool newWindow = navigation.newWindow;
    // Answered later, from the main queue: the delegate is app code.
    foundation::DispatchQueue::main()->async(
        [weak = weak_from_this(), decide = std::move(decide), asked, kind, newWindow] {
            // The strong reference keeps this object alive through the delegate call, which may
            // destroy the view. The engine gets its answer in every case: false when the view is
            // gone, true by default when there is no delegate.
            auto impl = weak.lock();
            std::shared_ptr<WebView*> owner = impl ? impl->owner_.lock() : nullptr;
            bool allow = owner && *owner;
            if (allow) {
                if (auto delegate = (*owner)->delegate())
                    allow = delegate->shouldStartLoad(**owner, asked, kind);
            }
            // The engine is refused a new window even if the delegate agrees. An allowed one gives
            // decide(false) and then loadURL() here; a refused one gives decide(false) and nothing
            // more.
            decide(allow && !newWindow);
            // A page of its own window is shown in this view instead.
            if (newWindow && allow && impl)
                impl->loadURL(asked.url);
        });
}

void WebView::Impl::loadStarted()
{
    // The generation must go up before armTimeout(), which captures it. Clearing loadReported_
    // opens the new load for one outcome.
    ++loadGeneration_;
    loadReported_ = false;
    armTimeout();
    post([](WebView& view) {
        if (auto delegate = view.delegate())
            delegate->didStartLoad(view);
    });
}

void WebView::Impl::loadFinished()
{
    finishLoad(std::nullopt);
    requestSnapshot();
}

void WebView::Impl::loadFailed(const webengine::EngineError& error)
{
    finishLoad(engineError(error, foundation::RetryHint::Later));
}

void WebView::Impl::cannotShow(const std::string& mimeType)
{
    finishLoad(viewError(WebViewError::CannotShowContent,
        "the engine does not show " + (mimeType.empty() ? std::string("this type") : mimeType),
        foundation::RetryHint::Never));
}

void WebView::Impl::processEnded(const std::string& why)
{
    foundation::logWarning(kTag, why);
    // Reported even when no load is running: what the view shows is gone.
    loadReported_ = false;
    finishLoad(viewError(WebViewError::WebProcessEnded, why, foundation::RetryHint::Now));
}

void WebView::Impl::progressChanged(double progress)
{
    post([progress](WebView& view) {
        if (view.progressHandler_)
            view.progressHandler_(progress);
    });
}

void WebView::Impl::scriptMessage(const std::string& name, const std::optional<std::string>& json)
{
    auto it = messageHandlers_.find(name);
    if (it == messageHandlers_.end())
        return;
    // The handler is copied into the task, so replacing it in the map before the task runs does no
    // harm. The view goes unused, but post() still drops the message when it is gone.
    post([name, body = valueOf(json), handler = it->second](WebView&) { handler(name, body); });
}

// The handler runs right here and not through post(), since its response is the return value. No
// entry, an empty handler and a handler that declines all give nullopt.
std::optional<webengine::SchemeResponse> WebView::Impl::answerScheme(
    const std::string& scheme, const std::string& url)
{
    auto it = schemes_.find(scheme);
    if (it == schemes_.end() || !it->second)
        return std::nullopt;
    std::optional<URLSchemeResponse> response = it->second(url);
    if (!response)
        return std::nullopt;
    return webengine::SchemeResponse { std::move(response->data), std::move(response->mimeType) };
}

// Loading ----

void WebView::Impl::whenReady(std::function<void()> load)
{
    if (rulesFailed_) {
        // No loadStarted() came for this load, so the flag may still be set from the one before,
        // and finishLoad() would then swallow the error.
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

// Reports one outcome per load, the first to arrive. The flag is set here and not in the posted
// task, so that a second event arriving before the queue runs is dropped as well.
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
        // A timer armed for load 3 does nothing once load 4 has started.
        if (!self || self->loadGeneration_ != generation)
            return;
        self->timeout_.reset();
        // The time-out is reported before stop(), so that a failure the engine raises for the
        // stopped load finds loadReported_ set.
        self->finishLoad(viewError(WebViewError::TimedOut,
            "the page did not finish within " + std::to_string(int(seconds)) + " s",
            foundation::RetryHint::Later));
        // Its late events are dropped: the load counts as reported.
        self->page_->stop();
    });
}

void WebView::Impl::cancelTimeout()
{
    if (timeout_ && timeoutClock_)
        timeoutClock_->cancel(*timeout_);
    timeout_.reset();
}

// Content ----

void WebView::Impl::evaluate(
    const std::string& script, const std::string& world, ScriptCompletion completion)
{
    page_->evaluate(
        script, world, [completion = std::move(completion)](webengine::ScriptResult result) {
            // Each case must fill this, as it is dereferenced below without a check; a new kind
            // needs a case of its own.
            std::optional<foundation::Result<foundation::Value>> outcome;
            switch (result.kind) {
            case webengine::ScriptResult::Kind::Value:
                outcome.emplace(valueOf(result.json));
                break;
            case webengine::ScriptResult::Kind::Cancelled:
                outcome.emplace(viewError(WebViewError::Cancelled, "the web view went away",
                    foundation::RetryHint::Never));
                break;
            case webengine::ScriptResult::Kind::Failed:
                // The same script fails the same way.
                outcome.emplace(engineError(result.error, foundation::RetryHint::Never));
                break;
            }
            // Posted directly and not through post(), so the completion is called even when the
            // view is gone.
            foundation::DispatchQueue::main()->async(
                [completion, done = std::move(*outcome)] { completion(done); });
        });
}

void WebView::Impl::addUserScript(
    const std::string& source, UserScriptInjectionTime when, const std::string& world)
{
    page_->addUserScript(source, when == UserScriptInjectionTime::AtDocumentStart, world);
}

void WebView::Impl::addMessageHandler(
    const std::string& name, ScriptMessageHandler handler, const std::string& world)
{
    // The engine answers a repeat in the same world yes, and a name of another world no.
    if (!page_->addMessageHandler(name, world)) {
        foundation::logError(kTag, "cannot register the message handler " + name);
        return;
    }
    messageHandlers_[name] = std::move(handler);
}

void WebView::Impl::setSchemeHandler(const std::string& scheme, URLSchemeHandler handler)
{
    // Stored before the scheme is registered, so that a request finds its handler in
    // answerScheme().
    schemes_[scheme] = std::move(handler);
    internal::WebEngine::engine().registerScheme(scheme);
}

void WebView::Impl::setJavaScriptEnabled(bool enabled)
{
    page_->setJavaScriptEnabled(enabled);
}

void WebView::Impl::setAllowsRemoteContent(bool allows)
{
    if (allows) {
        // Clearing this also disarms a filter request still under way: its callback returns when
        // it finds nothing pending.
        rulesPending_ = false;
        rulesFailed_ = false;
        page_->setRemoteContentFilter(false);
        // The slot is emptied before the load runs, so the load cannot run twice.
        if (auto load = std::exchange(loadAfterRules_, nullptr))
            load();
        return;
    }
    // Set before the engine is asked, because a callback that came at once would otherwise find
    // nothing pending and return.
    rulesPending_ = true;
    std::weak_ptr<Impl> weak = weak_from_this();
    internal::WebEngine::engine().withRemoteContentFilter(
        internal::WebEngine::ruleStoreFolder().string(), [weak](const std::string& error) {
            auto self = weak.lock();
            if (!self || !self->rulesPending_)
                return;
            self->rulesPending_ = false;
            if (error.empty())
                self->page_->setRemoteContentFilter(true);
            else
                self->rulesFailed_ = true;  // never load unguarded what was meant to be guarded
            // Goes back through whenReady(), which runs the load now that the filter is on, or
            // reports RemoteContentRulesUnavailable if the rules failed.
            if (auto load = std::exchange(self->loadAfterRules_, nullptr))
                self->whenReady(std::move(load));
        });
}

// Picture ----

void WebView::Impl::resize(Size size)
{
    page_->resize(static_cast<int>(size.width), static_cast<int>(size.height));
}

bool WebView::Impl::terminateWebProcess()
{
    page_->terminateProcess();
    return true;
}

// At most one snapshot is in flight. Requests made meanwhile are merged into one more after it:
// three of them cost one extra picture. Their callbacks wait for that later one, since the current
// picture may predate what they want to see.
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
    page_->snapshot([weak = weak_from_this()](std::optional<webengine::Bitmap> bitmap) {
        if (auto self = weak.lock())
            self->snapshotArrived(std::move(bitmap));
    });
}

void WebView::Impl::snapshotArrived(std::optional<webengine::Bitmap> bitmap)
{
    std::shared_ptr<Image> image = bitmap ? imageOf(*bitmap) : nullptr;
    // Cleared before requestSnapshot() below, which would otherwise take the finished snapshot for
    // a running one and only set snapshotAgain_.
    snapshotInFlight_ = false;
    auto waiters = std::move(snapshotWaiters_);
    snapshotWaiters_.clear();
    // Waiters run after the new picture is set, in the same task. They also run when there is no
    // picture, so a failed snapshot does not leave them waiting.
    post([image, waiters](WebView& view) {
        if (image)
            view.setSnapshot(image);
        for (auto& done : waiters)
            done();
    });
    if (snapshotAgain_ || !nextSnapshotWaiters_.empty()) {
        snapshotAgain_ = false;
        requestSnapshot();
    }
}

}  // namespace ui

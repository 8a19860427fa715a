// The view side of the web view: loads and settings kept until the page exists, the engine
// started on first need, the snapshot or the no-engine placeholder drawn, and touches turned
// into clicks or scrolling. The engine side is internal/WebPage.
#include "platform/ui/web/WebView.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/web/internal/WebEngine.h"
#include "platform/ui/web/internal/WebPage.h"

#include <cassert>
#include <cmath>
#include <utility>

namespace ui {
namespace {

// A finger that moves farther than this scrolls the page instead of clicking it.
constexpr double kTouchSlopPoints = 8.0;
// X keysyms of the keys the keyboard sends besides text.
constexpr unsigned kKeyReturn = 0xff0d;
constexpr unsigned kKeyBackSpace = 0xff08;

}  // namespace

// The token is a heap cell holding this view's raw pointer. Posted work and the page reach the
// view through the cell, so neither has to own the view or know when it dies.
WebView::WebView(const Rect& frame)
    : View(frame)
    , token_(std::make_shared<WebView*>(this))
{
    // White is what shows until the first snapshot arrives, since drawRect() paints nothing
    // without one.
    setBackgroundColor(Color::white());
}

bool WebView::endEngineThreads(double seconds)
{
    return internal::WebEngine::endPump(seconds);
}

// The cell is nulled before the page is released, so whatever still holds it, or runs while the
// page is torn down, finds null instead of a half-destroyed view.
WebView::~WebView()
{
    *token_ = nullptr;
    token_.reset();
    impl_.reset();
}

void WebView::post(std::function<void(WebView&)> fn)
{
    // Always queued, even from the main thread, so `fn` never runs inside the caller.
    foundation::DispatchQueue::main()->async(
        [weak = std::weak_ptr<WebView*>(token_), fn = std::move(fn)] {
            // Two tests: the lock fails once the cell is gone, and the null check covers a cell
            // that something else has kept past the view's death.
            if (auto view = weak.lock(); view && *view)
                fn(**view);
        });
}

// Safe to call repeatedly: an existing page returns at once. After a failed start impl_ stays
// null, so the next load or move into a window tries again.
bool WebView::ensurePage()
{
    if (impl_)
        return true;
    std::string problem = internal::WebEngine::start();
    // An empty problem is stored too, so a start that succeeds after a failure clears the
    // placeholder.
    if (problem != engineProblem_) {
        engineProblem_ = problem;
        setNeedsDisplay();
    }
    if (!problem.empty())
        return false;
    // From here on the setters talk to the page directly; everything set earlier is replayed
    // below.
    impl_ = std::make_shared<Impl>(token_, bounds().size);
    impl_->setLoadTimeout(loadTimeout_);
    // Handed over only when it differs from the view's default, here and for the two switches
    // below. This relies on a new page starting with the same defaults.
    if (zoom_ != 1.0)
        impl_->setZoom(zoom_);
    // Replayed in the order they were added.
    for (const UserScript& script : userScripts_)
        impl_->addUserScript(script.source, script.when, script.world);
    for (const MessageHandler& entry : messageHandlers_)
        impl_->addMessageHandler(entry.name, entry.handler, entry.world);
    for (auto& [scheme, handler] : schemeHandlers_)
        impl_->setSchemeHandler(scheme, handler);
    if (!allowsRemoteContent_)
        impl_->setAllowsRemoteContent(false);
    if (!javaScriptEnabled_)
        impl_->setJavaScriptEnabled(false);
    return true;
}

void WebView::failWithoutEngine()
{
    // The text is built now and captured by value, so a later change of engineProblem_ cannot
    // alter this report. The delegate is looked up only when the work runs, after the load call
    // has returned.
    std::string message = std::string(kPlaceholderTitle) + ": " + engineProblem_;
    post([message](WebView& view) {
        if (auto delegate = view.delegate())
            delegate->didFailLoad(view,
                { kWebViewErrorDomain, static_cast<int>(WebViewError::EngineUnavailable), message,
                    foundation::RetryHint::Never });
    });
}

void WebView::setSnapshot(std::shared_ptr<Image> image)
{
    snapshot_ = std::move(image);
    setNeedsDisplay();
}

// Loading ----

void WebView::loadRequest(const WebRequest& request)
{
    if (!ensurePage())
        return failWithoutEngine();
    // The waiting closure holds the page weakly, so a load still queued cannot keep the page alive
    // after the view is gone. The address is copied because the caller's request may not live that
    // long.
    std::weak_ptr<Impl> weak = impl_;
    std::string url = request.url;
    impl_->whenReady([weak, url] {
        if (auto impl = weak.lock())
            impl->loadURL(url);
    });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    if (!ensurePage())
        return failWithoutEngine();
    // A long page (a 12 MB mail) is not copied on the main thread only to be loaded at once.
    if (impl_->loadsAtOnce())
        return impl_->loadHTML(html, baseURL);
    std::weak_ptr<Impl> weak = impl_;
    impl_->whenReady([weak, html, baseURL] {
        if (auto impl = weak.lock())
            impl->loadHTML(html, baseURL);
    });
}

void WebView::loadData(const std::string& data, const std::string& mimeType,
    const std::string& encoding, const std::string& baseURL)
{
    if (!ensurePage())
        return failWithoutEngine();
    std::weak_ptr<Impl> weak = impl_;
    impl_->whenReady([weak, data, mimeType, encoding, baseURL] {
        if (auto impl = weak.lock())
            impl->loadData(data, mimeType, encoding, baseURL);
    });
}

void WebView::reload()
{
    // Without a page this does nothing: it neither starts the engine nor reports a failure, unlike
    // the load calls.
    if (impl_)
        impl_->reload();
}

void WebView::stopLoading()
{
    if (impl_)
        impl_->stop();
}

void WebView::goBack()
{
    if (impl_)
        impl_->goBack();
}

void WebView::goForward()
{
    if (impl_)
        impl_->goForward();
}

bool WebView::canGoBack() const
{
    return impl_ && impl_->canGoBack();
}
bool WebView::canGoForward() const
{
    return impl_ && impl_->canGoForward();
}
bool WebView::isLoading() const
{
    return impl_ && impl_->isLoading();
}
std::string WebView::url() const
{
    return impl_ ? impl_->url() : std::string();
}
std::string WebView::title() const
{
    return impl_ ? impl_->title() : std::string();
}
double WebView::estimatedProgress() const
{
    return impl_ ? impl_->progress() : 0.0;
}

void WebView::setLoadTimeout(double seconds)
{
    assert(seconds > 0 && "a load time-out is positive");
    loadTimeout_ = seconds;
    if (impl_)
        impl_->setLoadTimeout(seconds);
}

void WebView::setProgressHandler(std::function<void(double)> handler)
{
    progressHandler_ = std::move(handler);
}

// Scripts ----

void WebView::evaluateJavaScript(
    const std::string& script, ScriptCompletion completion, const std::string& world)
{
    assert(completion && "a script evaluation needs a completion");
    // Unlike a load, a script does not start the engine.
    if (!impl_) {
        // Without a page there is nothing to run in; say why, once, on the main queue.
        std::string why = engineProblem_.empty() ? "no page is loaded" : engineProblem_;
        // Queued so that the completion never runs inside this call. It does not go through
        // post(), which would drop it if the view died first. Both reasons carry the same error
        // code and differ only in their text.
        foundation::DispatchQueue::main()->async([completion = std::move(completion), why] {
            completion(foundation::Error { kWebViewErrorDomain,
                static_cast<int>(WebViewError::EngineUnavailable), why,
                foundation::RetryHint::Never });
        });
        return;
    }
    impl_->evaluate(script, world, std::move(completion));
}

void WebView::addUserScript(
    const std::string& source, UserScriptInjectionTime when, const std::string& world)
{
    userScripts_.push_back({ source, when, world });
    if (impl_)
        impl_->addUserScript(source, when, world);
}

void WebView::addScriptMessageHandler(
    const std::string& name, ScriptMessageHandler handler, const std::string& world)
{
    assert(handler && "a message handler needs a function");
    // The list takes a copy first, because the handler is moved into the page below.
    messageHandlers_.push_back({ name, handler, world });
    if (impl_)
        impl_->addMessageHandler(name, std::move(handler), world);
}

void WebView::registerURLScheme(const std::string& scheme, URLSchemeHandler handler)
{
    assert(handler && "a scheme handler needs a function");
    schemeHandlers_.emplace_back(scheme, handler);
    if (impl_)
        impl_->setSchemeHandler(scheme, std::move(handler));
}

void WebView::setAllowsRemoteContent(bool allows)
{
    if (allowsRemoteContent_ == allows)
        return;
    allowsRemoteContent_ = allows;
    if (impl_)
        impl_->setAllowsRemoteContent(allows);
}

void WebView::setJavaScriptEnabled(bool enabled)
{
    if (javaScriptEnabled_ == enabled)
        return;
    javaScriptEnabled_ = enabled;
    if (impl_)
        impl_->setJavaScriptEnabled(enabled);
}

// Zoom and scrolling ----

void WebView::setZoomScale(double scale)
{
    assert(scale > 0 && "a zoom scale is positive");
    zoom_ = scale;
    if (impl_)
        impl_->setZoom(scale);
}

double WebView::zoomScale() const
{
    // The scale last asked for, which is known even before a page exists.
    return zoom_;
}

void WebView::scrollBy(double dx, double dy, Point at)
{
    if (impl_)
        impl_->scroll(at, dx, dy);
}

// Overrides of View ----

void WebView::drawRect(GraphicsContext& context, const Rect& rect)
{
    // The whole bounds, not `rect`: the snapshot is a picture of the entire view, and fitting it
    // into a dirty part would squash it.
    Rect area { 0, 0, bounds().size.width, bounds().size.height };
    // A problem wins over any snapshot still held.
    if (!engineProblem_.empty()) {
        context.fillRect(area, Color::rgb(240, 240, 240));
        // In a 320 by 480 view this is x 16, y 210, width 288, height 80. A view narrower than 32
        // points gets width 0, not a negative one.
        Rect text { 16, area.size.height / 2 - 30, std::max(0.0, area.size.width - 32), 80 };
        context.drawText(std::string(kPlaceholderTitle) + "\n" + engineProblem_, text,
            Font::system(14), Color::rgb(153, 153, 153), TextAlignment::Center);
        return;
    }
    if (snapshot_)
        context.drawImage(*snapshot_, area);
}

void WebView::didMoveToWindow()
{
    // Shown for the first time: the engine starts now rather than with the app.
    if (window())
        ensurePage();
}

// Before the page exists nothing is lost: ensurePage() reads the bounds when it creates the page.
void WebView::boundsSizeChanged(Size oldSize)
{
    if (impl_)
        impl_->resize(bounds().size);
}

void WebView::touchesBegan(const Touches& t)
{
    // Only the first touch of the set is followed.
    touchStart_ = touchLast_ = t.front()->locationIn(this);
    touchScrolling_ = false;
}

void WebView::touchesMoved(const Touches& t)
{
    Point p = t.front()->locationIn(this);
    // Measured from where the finger went down, so a slow drag counts too. Once set, the flag
    // stays for the whole touch, and a finger that returns to its start does not click.
    if (!touchScrolling_ && std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) > kTouchSlopPoints)
        touchScrolling_ = true;
    if (touchScrolling_) {
        // Dragging the page up shows what is below it: the scroll goes against the finger.
        scrollBy(touchLast_.x - p.x, touchLast_.y - p.y, p);
        // Updated only while scrolling, so the first scroll includes the distance spent inside the
        // slop. From (100, 100), a move to (103, 104) is 5 points and does nothing; the next to
        // (106, 108) is 10 and scrolls by (-6, -8).
        touchLast_ = p;
    }
}

void WebView::touchesEnded(const Touches& t)
{
    Point p = t.front()->locationIn(this);
    // The click lands where the finger lifts, at most the slop away from the last check's start
    // point unless it moved without a report.
    if (!touchScrolling_ && impl_)
        impl_->click(p);
    touchScrolling_ = false;
}

void WebView::touchesCancelled(const Touches&)
{
    // Ends the touch without a click.
    touchScrolling_ = false;
}

void WebView::insertText(const std::string& text)
{
    if (impl_)
        impl_->insertText(text);
}

void WebView::deleteBackward()
{
    if (impl_)
        impl_->key(kKeyBackSpace);
}

void WebView::returnKeyPressed()
{
    if (impl_)
        impl_->key(kKeyReturn);
}

void WebView::didBecomeFirstResponder()
{
    if (impl_)
        impl_->focus(true);
}

void WebView::didResignFirstResponder()
{
    if (impl_)
        impl_->focus(false);
}

// Test internals ----

bool WebViewTestApi::terminateWebProcess()
{
    return view_.impl_ && view_.impl_->terminateWebProcess();
}

void WebViewTestApi::refreshSnapshot(std::function<void()> done)
{
    // With no page there is no snapshot to wait for, but `done` still runs, and still later on the
    // main queue, so a waiting test goes on.
    if (!view_.impl_) {
        foundation::DispatchQueue::main()->async(std::move(done));
        return;
    }
    view_.impl_->requestSnapshot(std::move(done));
}

}  // namespace ui

// The page object and the bridge's script speak in one message shape per direction:
//   page → app: {"handlerName"?, "data", "callbackId"?} for a call, or
//               {"responseId", "responseData"} for an answer to the app's call; the bridge's
//               script adds "origin", the origin of its own document;
//   app → page: the same two shapes, handed to the bridge's script with the one origin whose
//               document may receive them.
// Between the page's world and the bridge's, messages travel as JSON text in CustomEvents on
// the top document: text crosses worlds as it is, objects would not.
#include "platform/ui/web/WebPageBridge.h"
#include "platform/foundation/TextUnits.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/web/WebAddress.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace ui {
namespace {

constexpr std::string_view kTag = "WebPageBridge";
// The typeof guard makes the script evaluate to false, not throw, in a document where the bridge's
// script never defined its function; sendToPage logs that false. deliveriesToPage() recognises a
// script by this exact prefix, so building one in another shape hides it from the tests.
constexpr std::string_view kToPagePrefix
    = "typeof orbaltBridgeDeliver === 'function' && orbaltBridgeDeliver(";
constexpr std::string_view kToPageSuffix = ")";
// Logged messages are cut here: a page may post megabytes.
constexpr std::size_t kLogLimit = 300;

std::string forLog(const foundation::Value& value)
{
    std::string text = foundation::Json::write(value).value_or("<not JSON>");
    // The limit counts bytes of the JSON text. The whole value is written out before the cut, so
    // the limit bounds the log line and not the work; callers therefore ask for this text only
    // while logging_ is on.
    if (text.size() > kLogLimit)
        text = text.substr(0, kLogLimit) + "…";
    return text;
}

// 128 random bits as hex: the id a page would have to guess to answer a call of the app's.
std::string unguessableID()
{
    std::array<unsigned char, 16> bytes {};
    // getrandom may deliver fewer bytes than asked, so each round continues at `got`: 10 bytes
    // first, then a request for the other 6. An interrupted call leaves `got` as it was and is
    // simply repeated.
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            // No getrandom (a kernel older than 3.17): the library's device is the system's.
            std::random_device device;
            // Fills only the bytes getrandom left open, and by bringing `got` to the full size it
            // ends the outer loop too.
            for (; got < bytes.size(); ++got)
                bytes[got] = static_cast<unsigned char>(device());
        }
    }
    std::string id = "app_";
    for (unsigned char b : bytes) {
        // Room for two digits and the terminating zero. The padding keeps a small byte two digits
        // wide (10 becomes "0a"), so an id is 36 characters long: "app_" and 32 digits.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        id += hex;
    }
    return id;
}

}  // namespace

// Runs in the bridge's own script world. It reads the allowed origin anew for each message,
// because the script that sets it is added after this one. It overwrites any "origin" the page put
// in its message, so receive() sees the document's real one. The delivering function's true or
// false becomes the result of the script sendToPage evaluates.
const std::string& WebPageBridge::worldScript()
{
    static const std::string script = R"JS((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var app = handlers && handlers.orbaltBridge;
  if (!app || window.orbaltBridgeDeliver) return;
  document.addEventListener('orbaltbridge-post', function (event) {
    // A foreign document's messages never leave it: posted, a flood of them would keep the
    // app's main thread busy refusing them.
    var allowed = window.orbaltBridgeAllowedOrigin;
    if (typeof allowed !== 'string' || !allowed || location.origin !== allowed) return;
    if (typeof event.detail !== 'string') return;
    var message;
    try { message = JSON.parse(event.detail); } catch (e) { return; }
    if (message === null || typeof message !== 'object' || Array.isArray(message)) return;
    message.origin = location.origin;
    app.postMessage(message);
  });
  window.orbaltBridgeDeliver = function (delivery) {
    if (!delivery.origin || location.origin !== delivery.origin) return false;
    document.dispatchEvent(new CustomEvent('orbaltbridge-deliver',
      { detail: JSON.stringify(delivery.message) }));
    return true;
  };
})();)JS";
    return script;
}

// Runs in the page's own world and reaches the app only through the two document events. Callbacks
// wait under "page_1", "page_2" and so on, and are deleted before they run, so a second answer
// finds nothing. undefined becomes null because JSON.stringify would leave the key out. send()
// omits handlerName, which receive() takes as a call of the default handler; a call from the app
// to an unregistered name is answered with null.
const std::string& WebPageBridge::pageScript()
{
    static const std::string script = R"JS((function () {
  if (window.OrbaltBridge) return;
  var handlers = {};
  var callbacks = {};
  var next = 1;
  function post(message) {
    var text;
    try { text = JSON.stringify(message); } catch (e) { return; }
    document.dispatchEvent(new CustomEvent('orbaltbridge-post', { detail: text }));
  }
  function call(name, data, callback) {
    var message = { data: data === undefined ? null : data };
    if (name !== null) message.handlerName = String(name);
    if (typeof callback === 'function') {
      var id = 'page_' + (next++);
      callbacks[id] = callback;
      message.callbackId = id;
    }
    post(message);
  }
  function fromApp(message) {
    if (message.responseId !== undefined) {
      var callback = callbacks[message.responseId];
      delete callbacks[message.responseId];
      if (callback) callback(message.responseData);
      return;
    }
    var handler = handlers[message.handlerName];
    var answered = false;
    var respond = function (answer) {
      if (answered || message.callbackId === undefined) return;
      answered = true;
      post({ responseId: message.callbackId,
             responseData: answer === undefined ? null : answer });
    };
    if (handler) handler(message.data, respond);
    else respond(null);
  }
  document.addEventListener('orbaltbridge-deliver', function (event) {
    if (typeof event.detail !== 'string') return;
    var message;
    try { message = JSON.parse(event.detail); } catch (e) { return; }
    if (message !== null && typeof message === 'object') fromApp(message);
  });
  window.OrbaltBridge = {
    callHandler: function (name, data, callback) { call(name, data, callback); },
    send: function (data, callback) { call(null, data, callback); },
    registerHandler: function (name, handler) { handlers[String(name)] = handler; }
  };
})();)JS";
    return script;
}

std::shared_ptr<WebPageBridge> WebPageBridge::create(const std::shared_ptr<WebView>& view,
    std::weak_ptr<WebViewDelegate> forward, Handler defaultHandler)
{
    assert(view && "a bridge needs a web view");
    // A shared_ptr has to own the bridge from the start: receive() uses weak_from_this() for its
    // responders, and the message handler below holds a weak pointer.
    std::shared_ptr<WebPageBridge> bridge(
        new WebPageBridge(view, std::move(forward), std::move(defaultHandler)));
    view->addUserScript(worldScript(), UserScriptInjectionTime::AtDocumentStart, kScriptWorld);
    view->addUserScript(pageScript(), UserScriptInjectionTime::AtDocumentStart);
    std::weak_ptr<WebPageBridge> weak = bridge;
    // Holding the bridge weakly means the view does not keep it alive through this handler; a
    // message that arrives after the bridge is gone does nothing. The handler is registered in the
    // same world as worldScript(), which looks it up there.
    view->addScriptMessageHandler(
        kMessageHandlerName,
        [weak](const std::string&, const foundation::Value& body) {
            if (auto b = weak.lock())
                b->receive(body);
        },
        kScriptWorld);
    view->setDelegate(std::static_pointer_cast<WebViewDelegate>(bridge));
    return bridge;
}

WebPageBridge::WebPageBridge(
    std::weak_ptr<WebView> view, std::weak_ptr<WebViewDelegate> forward, Handler defaultHandler)
    : view_(std::move(view))
    , forward_(std::move(forward))
    , defaultHandler_(std::move(defaultHandler))
{
}

WebPageBridge::~WebPageBridge() = default;

// The origin is compared as plain text with what WebAddress::origin() writes, so it must have that
// form: lower case, no trailing slash, no default port. An https origin given with ":443" matches
// no page. The member counts at once for both directions, while the user script sets the value in
// documents that start later.
void WebPageBridge::setAllowedOrigin(std::string origin)
{
    allowedOrigin_ = std::move(origin);
    auto view = view_.lock();
    if (!view)
        return;
    // Later scripts run later: the last origin set is the one each new document keeps.
    auto literal = foundation::Json::write(foundation::Value(allowedOrigin_));
    assert(literal && "a string is always JSON");
    // JSON quoting turns the origin into a valid script literal. The fallback is an empty literal,
    // which the bridge's script treats as no allowed origin, so it posts nothing.
    view->addUserScript("window.orbaltBridgeAllowedOrigin = " + literal.value_or("''") + ";",
        UserScriptInjectionTime::AtDocumentStart, kScriptWorld);
}

void WebPageBridge::registerHandler(const std::string& name, Handler handler)
{
    // A second handler under the same name replaces the first. An empty one keeps the name known:
    // receive() then returns without a warning and without an answer.
    handlers_[name] = std::move(handler);
}

// An address that cannot be read gives an empty string, which pageIsAllowed() can never match
// because it refuses an empty allowed origin first.
std::string WebPageBridge::originOf(std::string_view url)
{
    auto address = WebAddress::read(url);
    return address ? address->origin() : std::string();
}

std::string WebPageBridge::currentPageURL() const
{
    // A set pageURL_ stands in for the view altogether. Without it, a view that is gone gives an
    // empty address, and so no allowed page.
    if (pageURL_)
        return pageURL_();
    auto view = view_.lock();
    return view ? view->url() : std::string();
}

bool WebPageBridge::pageIsAllowed(const std::string* documentOrigin) const
{
    // No origin that could be read allows no page.
    if (allowedOrigin_.empty())
        return false;
    // The empty check has to come first: an unreadable address and an unset allowed origin are
    // both "", and would compare equal here.
    if (originOf(currentPageURL()) != allowedOrigin_)
        return false;
    // Null means the caller knows no document origin, as when sending; then the view's address
    // alone decides here, and the bridge's script compares the document's origin on delivery.
    return !documentOrigin || *documentOrigin == allowedOrigin_;
}

void WebPageBridge::receive(const foundation::Value& body)
{
    if (!body.isDictionary()) {
        foundation::logWarning(kTag, "a page message that is not an object was dropped");
        return;
    }
    const foundation::Value& origin = body["origin"];
    // The string test guards the access to origin.string(). This check stands before everything
    // else, so a refused message can neither use up a pending response nor reach a handler.
    if (!origin.isString() || !pageIsAllowed(&origin.string())) {
        foundation::logWarning(kTag,
            "a message from a page of another origin was dropped: "
                + (origin.isString() ? origin.string().substr(0, kLogLimit) : std::string("?")));
        return;
    }
    if (logging_)
        foundation::logInfo(kTag, "from page: " + forLog(body));

    const foundation::Value& responseID = body["responseId"];
    // A text responseId makes the message an answer even if it also names a handler.
    if (responseID.isString()) {
        auto it = pendingResponses_.find(responseID.string());
        if (it == pendingResponses_.end()) {
            foundation::logWarning(kTag, "an answer to no call of ours was dropped");
            return;
        }
        // The callback is taken out of the map before it runs, so it may call callHandler(), which
        // adds to the same map, and a repeated answer with this id ends in the warning above.
        ResponseCallback callback = std::move(it->second);
        pendingResponses_.erase(it);
        callback(body["responseData"]);
        return;
    }

    const foundation::Value& name = body["handlerName"];
    // Only a missing name selects the default handler; a name of another type is dropped, not
    // passed there by mistake.
    if (!name.isAbsent() && !name.isString()) {
        foundation::logWarning(kTag, "a page message with a handler name that is no text");
        return;
    }
    Handler* handler = &defaultHandler_;
    if (name.isString()) {
        auto it = handlers_.find(name.string());
        if (it == handlers_.end()) {
            foundation::logWarning(kTag, "the page called no handler of ours: " + name.string());
            return;
        }
        handler = &it->second;
    }
    if (!*handler)
        return;

    // Without a callbackId the handler still gets a responder it can call, one that does nothing.
    Responder respond = [](const foundation::Value&) {};
    const foundation::Value& callbackID = body["callbackId"];
    if (callbackID.isString()) {
        std::weak_ptr<WebPageBridge> weak = weak_from_this();
        // The flag is shared because copies of the responder must count as one: whichever copy
        // answers first sets it for the others. The weak pointer lets a handler keep the responder
        // longer than the bridge lives.
        auto answered = std::make_shared<bool>(false);
        respond = [weak, id = callbackID.string(), answered](const foundation::Value& answer) {
            auto self = weak.lock();
            if (!self || *answered)
                return;
            *answered = true;
            foundation::Dictionary message;
            // The page's callbackId goes back as responseId: a call with "page_3" is answered by
            // {"responseId": "page_3", "responseData": ...}, the key under which pageScript()
            // stored the callback.
            message.set("responseId", id);
            message.set("responseData", answer.isAbsent() ? foundation::Value::null() : answer);
            // The page is checked again now, at the time of the answer. A refused answer still
            // uses up the responder, since the flag is already set.
            self->sendToPage(foundation::Value(std::move(message)));
        };
    }
    // A copy: the handler may register or replace handlers while it runs.
    Handler run = *handler;
    run(body["data"], std::move(respond));
}

void WebPageBridge::callHandler(
    const std::string& name, const foundation::Value& data, ResponseCallback response)
{
    foundation::Dictionary message;
    message.set("handlerName", name);
    message.set("data", data.isAbsent() ? foundation::Value::null() : data);
    if (response) {
        std::string id = unguessableID();
        message.set("callbackId", id);
        // Stored before the message is sent, so the callback is known by the time an answer can
        // arrive. Without a response no callbackId is sent, and the page's respond() then posts
        // nothing.
        pendingResponses_[id] = std::move(response);
    }
    if (logging_)
        foundation::logInfo(kTag, "to page handler " + name);
    sendToPage(foundation::Value(std::move(message)));
}

void WebPageBridge::sendToPage(const foundation::Value& message)
{
    // The page may have moved on to another site since it asked.
    if (!pageIsAllowed(nullptr)) {
        foundation::logWarning(kTag, "nothing was sent to a page of another origin");
        return;
    }
    // The view's address can run ahead of its document (going back from another site): the
    // bridge's script checks the origin of the document it finds before it hands anything on.
    foundation::Dictionary delivery;
    delivery.set("origin", allowedOrigin_);
    delivery.set("message", message);
    // The JSON is placed in the script as an object literal, not as quoted text, so the bridge's
    // script receives an object and turns only its message part back into text for the event.
    auto json = foundation::Json::write(foundation::Value(std::move(delivery)));
    if (!json) {
        foundation::logWarning(kTag, "a message to the page could not be written as JSON");
        return;
    }
    std::string script = std::string(kToPagePrefix) + *json + std::string(kToPageSuffix);
    // The capture stands after the page check and the JSON writing, so tests see only what would
    // have gone to the view.
    if (runScript_) {
        runScript_(script);
        return;
    }
    auto view = view_.lock();
    if (!view)
        return;
    // The result callback captures nothing, so it does not depend on the bridge still existing
    // when the script ends.
    view->evaluateJavaScript(
        script,
        [](foundation::Result<foundation::Value> result) {
            if (!result.ok())
                foundation::logWarning(
                    kTag, "the page did not take a message: " + result.error().description());
            else if (!result.value().boolValue())
                foundation::logWarning(kTag, "the page shown was not the allowed one");
        },
        kScriptWorld);
}

bool WebPageBridge::shouldStartLoad(
    WebView& view, const WebRequest& request, WebNavigationType type)
{
    // Only the origin is logged, which keeps paths and queries out of the log.
    if (logging_)
        foundation::logInfo(kTag, "should start load: " + originOf(request.url));
    // rfind with position 0 looks at the start only, so this is a prefix test that also covers
    // "about:blank#x". These loads are refused without asking the forward delegate; for the others
    // its answer counts, and without one the load goes ahead.
    if (request.url.rfind("about:blank", 0) == 0
        || request.url.find(kQueuedMessageMarker) != std::string::npos)
        return false;
    auto forward = forward_.lock();
    return forward ? forward->shouldStartLoad(view, request, type) : true;
}

void WebPageBridge::didStartLoad(WebView& view)
{
    if (auto forward = forward_.lock())
        forward->didStartLoad(view);
}

void WebPageBridge::didFinishLoad(WebView& view)
{
    if (auto forward = forward_.lock())
        forward->didFinishLoad(view);
}

void WebPageBridge::didFailLoad(WebView& view, const foundation::Error& error)
{
    if (auto forward = forward_.lock())
        forward->didFailLoad(view, error);
}

// Test API ----

void WebPageBridgeTestApi::setPageURL(std::string url)
{
    bridge_.pageURL_ = [url = std::move(url)] { return url; };
}

void WebPageBridgeTestApi::captureScripts()
{
    bridge_.runScript_
        = [scripts = scripts_](const std::string& script) { scripts->push_back(script); };
}

std::vector<foundation::Value> WebPageBridgeTestApi::deliveriesToPage() const
{
    std::vector<foundation::Value> deliveries;
    for (const std::string& script : *scripts_) {
        // The length test comes first because the subtraction below is unsigned and would wrap for
        // a script shorter than prefix and suffix together.
        if (script.size() < kToPagePrefix.size() + kToPageSuffix.size()
            || script.compare(0, kToPagePrefix.size(), kToPagePrefix) != 0)
            continue;
        deliveries.push_back(foundation::Json::parse(std::string_view(script).substr(
            kToPagePrefix.size(), script.size() - kToPagePrefix.size() - kToPageSuffix.size())));
    }
    return deliveries;
}

// Strips the envelope with the receiving origin; deliveriesToPage() gives both for tests that
// check where a message was bound.
std::vector<foundation::Value> WebPageBridgeTestApi::messagesToPage() const
{
    std::vector<foundation::Value> messages;
    for (const foundation::Value& delivery : deliveriesToPage())
        messages.push_back(delivery["message"]);
    return messages;
}

}  // namespace ui

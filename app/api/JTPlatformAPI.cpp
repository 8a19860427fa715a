// The request layer. A call is kept as a small record (verb, address, request type, extra
// headers, parameters, body block, blocks) so that a 401 can send the very same call again
// with a fresh builder, and so the new bearer token, after the one shared refresh.
#include "app/api/JTPlatformAPI.h"

#include "app/Categories/Encodings.h"
#include "app/api/JTCredentialStore.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <random>

#include <cstdio>
#include <strings.h>

namespace {

// In seconds. Requests start with the short one; send raises it for typed GETs and multipart
// uploads.
constexpr double kShortTimeout = 20;
constexpr double kLongTimeout = 60;
// The last choice of clientCredential, after the override and the user default.
constexpr const char* kShippedClientCredential = "c0ffe921-5d3e-4e6f-8a1b-2c9d0e7f6a53:";

// Guards the values below down to gClient. It is not recursive, so blocks are copied out under it
// and called after it is released; one that called a setter here would otherwise deadlock.
std::mutex gMutex;
std::shared_ptr<JTPlatformUrlObject> gCurrentSet;
std::optional<std::string> gClientCredential;
JTPlatformAPI::ExpiryPresenter gExpiryPresenter;
std::function<void()> gSignOut;
std::function<void()> gSignInAgain;
// Not owned: whoever sets it must keep it alive while requests use it. Null selects the shared
// client.
foundation::HttpClient* gClient = nullptr;

// Get and TypedGet send the same method; TypedGet takes the caller's request type and the long
// timeout.
enum class Verb { Get, TypedGet, Multipart, Post, Put, Delete };

// Shared between the HTTP callback, the waiting list and the hops between queues, so it lives
// until the last of them lets go. send reads it without using it up, which is what makes a second
// send possible.
struct Call {
    Verb verb;
    std::string url;
    unsigned requestType;
    foundation::HeaderList extendHeads;
    foundation::Dictionary parameters;
    // Run at each send, so for a repeated upload it must be able to supply its files twice.
    JTMultipartBodyBlock body;
    JTSuccessBlock success;
    JTFailureBlock failure;
    // Where the answer is received and `success` runs; null for the main queue.
    std::shared_ptr<foundation::DispatchQueue> successQueue;
    // Set before the second send. A 401 on a repeated call goes to the failure block instead of
    // starting another refresh, so a token the server keeps refusing cannot cause a loop.
    bool repeated = false;
    // The sign-in-again episode the call was made in (see gSignInEpisode).
    std::uint64_t episode = 0;
};

// Calls waiting for the one refresh in flight, each with the 401 answer it got. Main thread.
struct RefreshState {
    // True from the first waiter until the refresh calls back. Both callbacks clear it and take
    // the whole list.
    bool inFlight = false;
    std::vector<std::pair<std::shared_ptr<Call>, JTError>> waiting;
};
RefreshState& refreshState()
{
    static RefreshState state;
    return state;
}

bool isGetVerb(Verb v)
{
    return v == Verb::Get || v == Verb::TypedGet;
}

const char* methodOf(Verb v)
{
    switch (v) {
    case Verb::Get:
    case Verb::TypedGet:
        return "GET";
    case Verb::Multipart:
    case Verb::Post:
        return "POST";
    case Verb::Put:
        return "PUT";
    case Verb::Delete:
        return "DELETE";
    }
    return "GET";
}

std::string userAgent()
{
    // Version 1.2 with build 34 gives "direruz/ios/1.2.34".
    return "direruz/ios/" + foundation::AppInfo::shortVersion() + "."
        + foundation::AppInfo::buildNumber();
}

// Booleans go out as 1 or 0 and strings unchanged; other values take their printed form.
std::string textOf(const foundation::Value& v)
{
    if (v.isString())
        return v.string();
    if (v.isBool())
        return v.boolValue() ? "1" : "0";
    return v.description();
}

// Flattens nested values into bracketed keys: {a:["x","y"], b:{c:"z"}} gives a[]=x, a[]=y and
// b[c]=z. A null keeps its key without a value, while an absent value or an empty list adds no
// pair.
void appendPairs(std::vector<std::pair<std::string, std::optional<std::string>>>& out,
    const std::string& key, const foundation::Value& value)
{
    if (value.isArray()) {
        for (const foundation::Value& item : value.array())
            appendPairs(out, key + "[]", item);
    } else if (value.isDictionary()) {
        for (const auto& [sub, item] : value.dictionary())
            appendPairs(out, key + "[" + sub + "]", item);
    } else if (value.isNull()) {
        out.emplace_back(key, std::nullopt);
    } else if (!value.isAbsent()) {
        out.emplace_back(key, textOf(value));
    }
}

std::vector<std::pair<std::string, std::optional<std::string>>> pairsOf(
    const foundation::Dictionary& d)
{
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& [key, value] : d)
        appendPairs(out, key, value);
    return out;
}

// A boundary the caller put into the extra headers is kept; otherwise a random one is made. The
// form type that manager sets by default does not match the test below.
std::string boundaryFrom(const foundation::HttpRequest& request)
{
    for (const auto& [name, value] : request.headers) {
        if (strcasecmp(name.c_str(), "Content-Type") != 0)
            continue;
        auto at = value.find("boundary=");
        // Skips the 9 characters of "boundary=" and takes the rest of the header, so
        // "multipart/form-data; boundary=abc" gives "abc".
        if (value.rfind("multipart/form-data", 0) == 0 && at != std::string::npos)
            return value.substr(at + 9);
    }
    static std::mt19937_64 random { std::random_device {}() };
    // "Boundary+" and 16 hex digits take 26 bytes with the terminator, so the text always fits.
    char text[40];
    std::snprintf(text, sizeof text, "Boundary+%016llX", static_cast<unsigned long long>(random()));
    return text;
}

// The JSON decoder's acceptance: nullopt when the answer is refused.
std::optional<foundation::Value> decodeJSON(const foundation::HttpResponse& response)
{
    const std::string& body = response.body;
    // An empty answer is accepted as an absent value before its content type is looked at, so a
    // bodiless 204 counts as success.
    if (body.empty() || body == " ")
        return foundation::Value();
    std::string type = response.header("Content-Type").value_or("");
    // Drops parameters and then trailing spaces, so "application/json ; charset=utf-8" is compared
    // as "application/json". Without a semicolon npos keeps the whole text.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    for (char& c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type != "application/json" && type != "text/json" && type != "text/javascript")
        return std::nullopt;
    foundation::Value value = foundation::Json::parse(body);
    // A bare number or string is valid JSON but is refused here, and the call then fails despite
    // its 2xx status.
    if (!value.isArray() && !value.isDictionary())
        return std::nullopt;
    return value;
}

// Declared ahead because refreshFor sends the waiting calls again.
void send(const std::shared_ptr<Call>& call);

// Unknown secrets ----------------------------------------------------------------------------

// The signed-in user was sent to sign in again for want of his secrets: until a token is in
// memory or the secrets are read, calls made since go as a signed-out user's (the login
// screen's); those made before, for the screens he had, still never go without it. Calls start
// on any thread.
std::atomic<bool> gSentToSignIn { false };
// Counts the times he was sent; a call made before the last one is of the session he left.
std::atomic<std::uint64_t> gSignInEpisode { 0 };

// Whether the signed-in user's secrets are unknown and none is in memory; clears the episode
// once they are.
bool secretsUnknown()
{
    // Either a token in memory or a finished read of the secrets ends the episode. Clearing the
    // flag lets sendToSignIn act again if they become unknown later.
    if (JTCredentialStore::accessToken() || JTCredentialStore::secretsKnown()) {
        gSentToSignIn = false;
        return false;
    }
    return true;
}

// Judged by the current user's ID and not by a token, so the answer holds while the secrets are
// still unread.
bool isSignedIn()
{
    auto provider = JTCurrentUserProvider::current();
    return provider && !provider->userID().empty();
}

// Once an episode: the user signs in again, and nothing of his is removed.
void sendToSignIn()
{
    // Sets the flag and reads its old value in one step, so of several threads arriving together
    // only one goes on.
    if (gSentToSignIn.exchange(true))
        return;
    // Makes calls created earlier recognisable. One made at count 0 is held back by send once the
    // count is 1, while a login call made afterwards carries 1 and may go.
    ++gSignInEpisode;
    foundation::logWarning(
        "api", "the signed-in user's secrets could not be read: signing in again");
    std::function<void()> signInAgain;
    {
        std::lock_guard lock(gMutex);
        signInAgain = gSignInAgain;
    }
    if (signInAgain)
        signInAgain();
}

void expire(std::vector<std::pair<std::shared_ptr<Call>, JTError>> waiting)
{
    JTPlatformAPI::presentTokenExpiry();
    // Nobody waits for ever: each dropped call still hears of its failure.
    for (auto& [call, error] : waiting)
        call->failure(error);
}

// Puts the call on the waiting list, and only the first one there starts a refresh. Three calls
// refused at about the same time thus lead to one refresh and three repeats.
void refreshFor(std::shared_ptr<Call> call, JTError error)
{
    RefreshState& state = refreshState();
    state.waiting.emplace_back(std::move(call), std::move(error));
    if (state.inFlight)
        return;
    // Must be set before refreshToken, which calls the failure block at once when no token is
    // stored. Set afterwards, it would stay true with nothing running, and later calls would wait
    // for ever.
    state.inFlight = true;
    JTPlatformAPI::refreshToken(
        [](const std::string& bytes) {
            foundation::Value answer = foundation::Json::parse(bytes);
            const foundation::Value& access = answer["access_token"];
            const foundation::Value& refresh = answer["refresh_token"];
            // Both tokens are stored before the calls go again, because manager reads the access
            // token as it builds each request. A field that is missing or not a string clears the
            // stored token.
            JTCredentialStore::setAccessToken(
                access.isString() ? std::optional(access.string()) : std::nullopt);
            JTCredentialStore::setRefreshToken(
                refresh.isString() ? std::optional(refresh.string()) : std::nullopt);
            RefreshState& state = refreshState();
            state.inFlight = false;
            // The list is taken out and inFlight cleared before the loop, so whatever the sends
            // set off finds the state ready for a new refresh and cannot change the list being
            // walked.
            auto waiting = std::move(state.waiting);
            // A moved-from vector has no promised contents, so it is emptied explicitly.
            state.waiting.clear();
            for (auto& [waitingCall, ignored] : waiting) {
                waitingCall->repeated = true;
                send(waitingCall);
            }
        },
        [](std::optional<foundation::Error> error) {
            RefreshState& state = refreshState();
            state.inFlight = false;
            auto waiting = std::move(state.waiting);
            state.waiting.clear();
            // No refresh token in memory while the secrets are unknown: nothing was refused.
            if (!error && !JTCredentialStore::secretsKnown()) {
                sendToSignIn();
                // These calls get the error of their own 401, not one about the refresh.
                for (auto& [call, failure] : waiting)
                    call->failure(failure);
                return;
            }
            expire(std::move(waiting));
        });
}

void settle(const std::shared_ptr<Call>& call, JTHTTPOperation operation,
    std::optional<foundation::Error> transportError);

// Runs on the call's success queue (main when it has none): a good answer is decoded and handed
// to the success block right there; everything else is settled on main, where the refresh lives.
void finish(const std::shared_ptr<Call>& call, foundation::HttpRequest request,
    foundation::HttpResult result)
{
    // Only the response is moved out of the result; its error is still needed below.
    JTHTTPOperation operation { std::move(request), std::move(result.response) };
    if (operation.response) {
        long status = operation.response->status;
        if (status >= 200 && status < 300) {
            // A raw call gets the body as a string, whatever its content type.
            if (call->requestType == kJTRequestTypeRaw) {
                call->success(operation, foundation::Value(operation.response->body));
                return;
            }
            // A 2xx answer the decoder refuses, such as an HTML page, falls through and is settled
            // as a failure.
            if (auto decoded = decodeJSON(*operation.response)) {
                call->success(operation, *decoded);
                return;
            }
        }
    }
    if (call->successQueue && !call->successQueue->isMain()) {
        // The refresh state has no lock and may be touched on main only. The lambda is mutable so
        // that it can move its captures on.
        foundation::DispatchQueue::main()->async(
            [call, operation = std::move(operation), error = std::move(result.error)]() mutable {
                settle(call, std::move(operation), std::move(error));
            });
        return;
    }
    settle(call, std::move(operation), std::move(result.error));
}

// Main thread: errors, the 401 refresh-and-repeat and the empty 304 success.
void settle(const std::shared_ptr<Call>& call, JTHTTPOperation operation,
    std::optional<foundation::Error> transportError)
{
    if (isGetVerb(call->verb))
        foundation::logInfo("api", std::to_string(operation.statusCode()));
    JTError error = JTError::create(operation.response, transportError);
    // Done before the branches below, so that a call failing now and one failing after a refresh
    // both carry a text to show.
    error.fillMissingDescription();
    long status = operation.statusCode();
    if (status == 401 && !call->repeated) {
        // A refresh that finished while this call was on the wire already gave a new token.
        auto sentBearer
            = std::find_if(operation.request.headers.begin(), operation.request.headers.end(),
                [](const auto& h) { return h.first == "Authorization"; });
        auto current = JTCredentialStore::accessToken();
        // Say the call went out with token A and a refresh has since stored B: "Bearer A" differs
        // from "Bearer B", so the call is repeated at once. If it already carried B, a new refresh
        // is due. While one is in flight the call joins the waiting list instead, as the token in
        // memory is about to change.
        bool refreshedSince = current && !refreshState().inFlight
            && (sentBearer == operation.request.headers.end()
                || sentBearer->second != "Bearer " + *current);
        if (refreshedSince) {
            call->repeated = true;
            send(call);
            return;
        }
        // A call that showed no token had none refused; while the secrets are unknown its user
        // may well have one.
        if (sentBearer == operation.request.headers.end() && secretsUnknown()) {
            // For a signed-out user, as on the login screen, the 401 is a plain failure and nobody
            // is sent anywhere.
            if (isSignedIn())
                sendToSignIn();
            call->failure(error);
            return;
        }
        refreshFor(call, std::move(error));
        return;
    }
    // A 304 is outside the 2xx range that finish handles, so it arrives here. A GET then succeeds
    // with an absent value; for the other verbs it is a failure.
    if (status == 304 && isGetVerb(call->verb)) {
        if (call->successQueue) {
            // settle runs on main, so the success block has to be sent back to the queue the
            // caller chose.
            call->successQueue->async([call, operation = std::move(operation)] {
                call->success(operation, foundation::Value());
            });
            return;
        }
        call->success(operation, foundation::Value());
        return;
    }
    call->failure(error);
}

// Serves the first send, the repeat after a 401 and the retry once the secrets can be read. Each
// run builds a new request from the record, so the token and the body are those of the moment.
void send(const std::shared_ptr<Call>& call)
{
    // The token is in the keychain, whose start may still wait for the user to unlock the
    // keyring: the request waits with it, not the main thread, and goes with what was read.
    if (JTCredentialStore::whenReadable([call] { send(call); }))
        return;
    // Secrets that could not be read are unknown, not absent: nothing that needs them goes.
    if (secretsUnknown() && isSignedIn() && (!gSentToSignIn || call->episode < gSignInEpisode)) {
        // On main, where the notice's listeners are: first the user is sent to sign in again,
        // so the call's own screens have gone when it fails.
        foundation::DispatchQueue::main()->async([call] {
            sendToSignIn();
            JTError error = JTError::local("the signed-in user's secrets could not be read");
            // JTError::local sets no reason; this one tells the failure apart from what a server
            // reports.
            error.reason = "credentials_unreadable";
            call->failure(error);
        });
        return;
    }
    // Reads the access token now, not when the call was made, which is how a repeat picks up the
    // refreshed one.
    foundation::HttpRequest request = JTPlatformAPI::manager(call->requestType, call->extendHeads);
    request.method = methodOf(call->verb);
    request.url = call->url;
    if (call->verb == Verb::TypedGet || call->verb == Verb::Multipart)
        request.timeoutSeconds = kLongTimeout;

    if (call->verb == Verb::Multipart) {
        std::vector<JTMultipartFile> files;
        // Without a body block the form carries the parameters alone.
        if (call->body)
            call->body(files);
        // Settled before header and body are written, since the server can split the parts only if
        // both name the same boundary.
        std::string boundary = boundaryFrom(request);
        request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        request.body = JTMultipartBody(boundary, call->parameters, files);
    } else if (call->verb == Verb::Get || call->verb == Verb::TypedGet
        || call->verb == Verb::Delete) {
        // GET and DELETE carry their parameters in the address and send no body.
        std::string query = JTQueryString(call->parameters);
        // An address that already has a query is extended: "list?x=1" with y=2 becomes
        // "list?x=1&y=2". With no parameters it stays as given.
        if (!query.empty())
            request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + query;
    } else if (call->requestType == kJTRequestTypeJSON) {
        request.body = foundation::Json::write(foundation::Value(call->parameters)).value_or("{}");
    } else {
        request.body = JTQueryString(call->parameters);
    }
    // The headers may hold the bearer token, so the text passes through redactText before it is
    // logged.
    if (call->verb == Verb::Post || call->verb == Verb::Multipart) {
        std::string lines;
        for (const auto& [name, value] : request.headers)
            lines += name + ": " + value + "\n";
        foundation::logDebug("api", foundation::redactText(lines));
    }
    // The operation keeps the headers and address, not a second copy of a large body.
    foundation::HttpRequest sent;
    sent.method = request.method;
    sent.url = request.url;
    sent.headers = request.headers;
    sent.timeoutSeconds = request.timeoutSeconds;
    JTPlatformAPI::httpClient().send(
        std::move(request),
        [call, sent = std::move(sent)](foundation::HttpResult result) mutable {
            finish(call, std::move(sent), std::move(result));
        },
        call->successQueue);
}

void start(Verb verb, unsigned requestType, const std::string& url,
    const foundation::HeaderList& extendHeads, const foundation::Dictionary& parameters,
    JTMultipartBodyBlock body, JTSuccessBlock success, JTFailureBlock failure,
    std::shared_ptr<foundation::DispatchQueue> successQueue = nullptr)
{
    // The episode is taken when the call is made and not when it is sent, so a call that waits or
    // is repeated still counts to the session it came from.
    auto call = std::make_shared<Call>(
        Call { verb, url, requestType, extendHeads, parameters, std::move(body), std::move(success),
            std::move(failure), std::move(successQueue), false, gSignInEpisode.load() });
    // Empty blocks are replaced by ones that do nothing, so the code above can call either without
    // a test.
    if (!call->success)
        call->success = [](const JTHTTPOperation&, const foundation::Value&) {};
    if (!call->failure)
        call->failure = [](const JTError&) {};
    send(call);
}

// Both grants: a form POST to the token endpoint with the client credential, no bearer.
void grant(const foundation::Dictionary& form,
    std::function<void(foundation::HttpResult, foundation::HttpRequest)> done)
{
    auto set = JTPlatformAPI::getPlatformUrl();
    // Built by hand because manager would add the bearer token. As a grant also bypasses send and
    // settle, a 401 here cannot start another refresh.
    foundation::HttpRequest request;
    request.method = "POST";
    request.url = set ? set->platformOauthUrl : std::string();
    request.timeoutSeconds = kShortTimeout;
    request.headers = {
        { "Content-Type", "application/x-www-form-urlencoded" },
        { "Accept", "application/json" },
        { "User-Agent", userAgent() },
    };
    std::string credential = JTPlatformAPI::clientCredential();
    // HTTP Basic authentication sends name and password, joined by a colon, as base64 of their
    // bytes.
    foundation::Data bytes(credential.begin(), credential.end());
    request.headers.emplace_back(
        "Authorization", "Basic " + base64EncodedStringWithWrapWidth(bytes, 0).value_or(""));
    // Logs a fixed text, not the credential itself.
    foundation::logDebug("api", foundation::redactText("Authorization: Basic …\n"));
    request.body = JTQueryString(form);
    // Copied before the request is moved away. The body is cleared because it holds the password
    // or the refresh token, which `done` has no need of.
    foundation::HttpRequest sent = request;
    sent.body.clear();
    JTPlatformAPI::httpClient().send(std::move(request),
        [done = std::move(done), sent = std::move(sent)](
            foundation::HttpResult result) mutable { done(std::move(result), std::move(sent)); });
}

// The status alone is not enough: a 200 with an HTML page, which decodeJSON refuses, is no grant.
bool grantSucceeded(const foundation::HttpResult& result)
{
    return result.response && result.response->status >= 200 && result.response->status < 300
        && decodeJSON(*result.response).has_value();
}

}  // namespace

const std::string& JTHTTPOperation::responseData() const
{
    // A reference is returned, so the empty string has to outlive the call. With a response the
    // reference points into this operation and is valid only as long as it.
    static const std::string empty;
    return response ? response->body : empty;
}

void JTPlatformAPI::setPlatformUrl(std::shared_ptr<JTPlatformUrlObject> set)
{
    std::lock_guard lock(gMutex);
    gCurrentSet = std::move(set);
}

std::shared_ptr<JTPlatformUrlObject> JTPlatformAPI::getPlatformUrl()
{
    std::lock_guard lock(gMutex);
    // Callers get a shared pointer of their own, so a set stays usable after another has replaced
    // it.
    return gCurrentSet;
}

std::string JTPlatformAPI::getAvatarUrlStr(const std::string& userID)
{
    auto set = getPlatformUrl();
    // Joined without a separator, so platformUrl has to end with a slash. User 42 gives
    // "users/42/avatar" after it.
    return (set ? set->platformUrl : std::string()) + "users/" + userID + "/avatar";
}

foundation::HttpRequest JTPlatformAPI::manager(
    unsigned requestType, const foundation::HeaderList& extendHeads)
{
    (void)requestType;  // encoders and decoders are chosen where the call is sent
    foundation::HttpRequest request;
    request.timeoutSeconds = kShortTimeout;
    // Without a token the header is left out altogether, and settle relies on that to recognise a
    // call that showed none.
    if (auto token = JTCredentialStore::accessToken())
        request.headers.emplace_back("Authorization", "Bearer " + *token);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded;charset=UTF-8");
    request.headers.emplace_back("Accept", "application/vnd.direruz-cn.v1+json");
    request.headers.emplace_back("User-Agent", userAgent());
    // Applied last, so a caller's header takes precedence over the defaults above.
    for (const auto& [name, value] : extendHeads)
        request.setHeader(name, value);
    return request;
}

void JTPlatformAPI::httpGet(const std::string& url, const foundation::HeaderList& extendHeads,
    const foundation::Dictionary& parameters, JTSuccessBlock success, JTFailureBlock failure,
    std::shared_ptr<foundation::DispatchQueue> successQueue)
{
    // For a GET the type decides only how the answer is read; the parameters go into the query in
    // any case.
    start(Verb::Get, kJTRequestTypeJSON, url, extendHeads, parameters, nullptr, std::move(success),
        std::move(failure), std::move(successQueue));
}

// The one verb that passes on the caller's request type, and so the only way to ask for a raw,
// undecoded answer.
void JTPlatformAPI::httpGetRequestType(const std::string& url, unsigned requestType,
    const foundation::HeaderList& extendHeads, const foundation::Dictionary& parameters,
    JTSuccessBlock success, JTFailureBlock failure,
    std::shared_ptr<foundation::DispatchQueue> successQueue)
{
    start(Verb::TypedGet, requestType, url, extendHeads, parameters, nullptr, std::move(success),
        std::move(failure), std::move(successQueue));
}

void JTPlatformAPI::httpPostBodyWithBlock(const std::string& url,
    const foundation::HeaderList& extendHeads, const foundation::Dictionary& parameters,
    JTMultipartBodyBlock body, JTSuccessBlock success, JTFailureBlock failure)
{
    // The form type does not shape this body, which send builds as multipart; it only keeps the
    // answer from being treated as raw.
    start(Verb::Multipart, kJTRequestTypeForm, url, extendHeads, parameters, std::move(body),
        std::move(success), std::move(failure));
}

void JTPlatformAPI::httpPost(const std::string& url, const foundation::HeaderList& extendHeads,
    const foundation::Dictionary& parameters, JTSuccessBlock success, JTFailureBlock failure)
{
    // The parameters become a form body, yet the answer is still expected to be JSON.
    start(Verb::Post, kJTRequestTypeForm, url, extendHeads, parameters, nullptr, std::move(success),
        std::move(failure));
}

void JTPlatformAPI::httpPut(const std::string& url, const foundation::HeaderList& extendHeads,
    const foundation::Dictionary& parameters, JTSuccessBlock success, JTFailureBlock failure)
{
    start(Verb::Put, kJTRequestTypeForm, url, extendHeads, parameters, nullptr, std::move(success),
        std::move(failure));
}

void JTPlatformAPI::httpDelete(const std::string& url, const foundation::HeaderList& extendHeads,
    const foundation::Dictionary& parameters, JTSuccessBlock success, JTFailureBlock failure)
{
    start(Verb::Delete, kJTRequestTypeJSON, url, extendHeads, parameters, nullptr,
        std::move(success), std::move(failure));
}

void JTPlatformAPI::OAuthWithUsername(const std::string& username, const std::string& password,
    JTBytesBlock success, JTFailureBlock failure)
{
    foundation::Dictionary form { { "grant_type", foundation::Value("password") },
        { "username", foundation::Value(username) }, { "password", foundation::Value(password) } };
    grant(form,
        [success = std::move(success), failure = std::move(failure)](
            foundation::HttpResult result, foundation::HttpRequest) {
            // The tokens are not stored here: the success block receives the answer's text and has
            // to take them from it. The refresh differs, as refreshFor stores them itself.
            if (grantSucceeded(result)) {
                if (success)
                    success(result.response->body);
                return;
            }
            JTError error = JTError::create(result.response, result.error);
            error.fillMissingDescription();
            if (failure)
                failure(error);
        });
}

void JTPlatformAPI::refreshToken(
    JTBytesBlock success, std::function<void(std::optional<foundation::Error>)> failure)
{
    auto stored = JTCredentialStore::refreshToken();
    // The failure block runs before this method returns, and nullopt tells it that no request was
    // made for want of a token. A caller must have its own state in order beforehand.
    if (!stored) {
        foundation::logInfo("api", "没有refreshToken");
        if (failure)
            failure(std::nullopt);
        return;
    }
    foundation::Dictionary form { { "grant_type", foundation::Value("refresh_token") },
        { "refresh_token", foundation::Value(*stored) } };
    grant(form,
        [success = std::move(success), failure = std::move(failure)](
            foundation::HttpResult result, foundation::HttpRequest) {
            if (grantSucceeded(result)) {
                if (success)
                    success(result.response->body);
            } else if (failure) {
                // Passes on the HTTP client's error as it is; no JTError is built for a refresh.
                failure(result.error);
            }
        });
}

std::string JTPlatformAPI::clientCredential()
{
    {
        // Covers the override only and is released before the user defaults are read.
        std::lock_guard lock(gMutex);
        if (gClientCredential)
            return *gClientCredential;
    }
    auto stored = foundation::UserDefaults::standard()->stringForKey("platformClientCredential");
    // A stored empty text counts as not set.
    return stored && !stored->empty() ? *stored : kShippedClientCredential;
}

void JTPlatformAPI::setClientCredential(std::optional<std::string> credential)
{
    std::lock_guard lock(gMutex);
    // nullopt removes the override, so the stored or built-in credential applies again.
    gClientCredential = std::move(credential);
}

void JTPlatformAPI::setExpiryPresenter(ExpiryPresenter presenter)
{
    std::lock_guard lock(gMutex);
    gExpiryPresenter = std::move(presenter);
}

void JTPlatformAPI::setSignOut(std::function<void()> signOut)
{
    std::lock_guard lock(gMutex);
    gSignOut = std::move(signOut);
}

void JTPlatformAPI::setSignInAgain(std::function<void()> signInAgain)
{
    std::lock_guard lock(gMutex);
    gSignInAgain = std::move(signInAgain);
}

void JTPlatformAPI::presentTokenExpiry()
{
    ExpiryPresenter presenter;
    std::function<void()> signOut;
    {
        std::lock_guard lock(gMutex);
        // Both blocks are copied under one lock, then run without it, since either may call back
        // into this class.
        presenter = gExpiryPresenter;
        signOut = gSignOut;
    }
    // Carries its own copy of signOut, so a presenter may keep it and run it after this method has
    // returned.
    auto post = [signOut] {
        if (signOut)
            signOut();
    };
    // The presenter decides when to run `post`. Without one the expiry is only logged and the
    // sign-out follows at once.
    if (presenter) {
        presenter(kJTTokenExpiredText, post);
    } else {
        foundation::logWarning("api", kJTTokenExpiredText);
        post();
    }
}

void JTPlatformAPI::setHttpClient(foundation::HttpClient* client)
{
    std::lock_guard lock(gMutex);
    gClient = client;
}

foundation::HttpClient& JTPlatformAPI::httpClient()
{
    std::lock_guard lock(gMutex);
    // Chosen anew for each request, so a client set later serves the following sends, not those
    // already handed over.
    return gClient ? *gClient : foundation::HttpClient::shared();
}

std::string JTQueryString(const foundation::Dictionary& parameters)
{
    std::string out;
    // {a:"1", b:null, c:""} gives "a=1&b&c=": a null leaves out the equals sign, an empty string
    // keeps it.
    for (const auto& [key, value] : pairsOf(parameters)) {
        if (!out.empty())
            out += '&';
        out += foundation::percentEncode(key);
        if (value) {
            out += '=';
            out += foundation::percentEncode(*value);
        }
    }
    return out;
}

std::string JTMultipartBody(const std::string& boundary, const foundation::Dictionary& parameters,
    const std::vector<JTMultipartFile>& files)
{
    // Quotes and line breaks in names would end the header early.
    auto clean = [](std::string text) {
        // The name a"b is written as a_b.
        for (char& c : text) {
            if (c == '"' || c == '\r' || c == '\n')
                c = '_';
        }
        return text;
    };
    // A rough estimate that spares copying while large files are appended; a low guess costs only
    // another allocation. Files of 1000 and 500 bytes reserve 64 + 1256 + 756 = 2076.
    std::size_t size = 64;
    for (const auto& f : files)
        size += f.bytes.size() + 256;
    std::string body;
    body.reserve(size);
    for (const auto& [key, value] : pairsOf(parameters)) {
        body += "--" + boundary + "\r\n";
        // The double line break ends the part's headers; what follows is its content.
        body += "Content-Disposition: form-data; name=\"" + clean(key) + "\"\r\n\r\n";
        // Written as it is, without percent encoding. A null parameter becomes a part with empty
        // content.
        body += value.value_or("");
        body += "\r\n";
    }
    for (const JTMultipartFile& f : files) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + clean(f.name) + "\"; filename=\""
            + clean(f.fileName) + "\"\r\n";
        body += "Content-Type: " + clean(f.mimeType) + "\r\n\r\n";
        // Appended by length, so zero bytes inside a file do not cut it short.
        body.append(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
        body += "\r\n";
    }
    // The two dashes after the boundary mark the end of the whole body, and they are written even
    // when there are no parts.
    body += "--" + boundary + "--\r\n";
    return body;
}

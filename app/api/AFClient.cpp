// The work-circle account server client. The session cookie lives in the keychain; the
// challenge answer is computed from the phone and password that the login saved.
#include "app/api/AFClient.h"

#include "app/Categories/CrypoUtil.h"
#include "app/Categories/Encodings.h"
#include "app/api/JTCredentialStore.h"

#include "platform/foundation/AppInfo.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>

#include <strings.h>

namespace {

// Guards the two variables below. It is not recursive, so code holding it must not call
// sharedClient, releaseAFClient, baseUrl or setBaseUrl.
std::mutex gMutex;
std::shared_ptr<AFClient> gShared;
std::optional<std::string> gBaseOverride;

std::string base64Text(const std::string& text)
{
    foundation::Data bytes(text.begin(), text.end());
    return base64EncodedStringWithWrapWidth(bytes, 0).value_or("");
}

std::optional<std::string> savedPhone()
{
    return foundation::UserDefaults::standard()->stringForKey("save_login_phone");
}

// The JSESSIONID value a Set-Cookie field carries.
std::optional<std::string> sessionCookieFrom(const foundation::HttpResponse& response)
{
    for (const auto& [name, value] : response.headers) {
        // The field name matches in any letter case, but the value must begin with exactly
        // "JSESSIONID=", whose 11 characters are then cut off. "JSESSIONID=ab12; Path=/" gives
        // "ab12"; without a semicolon the whole rest is taken. The first matching field wins.
        if (strcasecmp(name.c_str(), "Set-Cookie") != 0 || value.rfind("JSESSIONID=", 0) != 0)
            continue;
        std::string cookie = value.substr(11);
        return cookie.substr(0, cookie.find(';'));
    }
    return std::nullopt;
}

std::string textOrNull(const std::optional<std::string>& text)
{
    return text ? *text : "(null)";
}

}  // namespace

std::shared_ptr<AFClient> AFClient::sharedClient()
{
    // A copy taken under the lock keeps this client alive for the caller even if releaseAFClient
    // runs right after. The keychain is read once the lock is gone.
    std::shared_ptr<AFClient> client;
    {
        std::lock_guard lock(gMutex);
        if (!gShared) {
            gShared = std::make_shared<AFClient>();
            gShared->setTimeoutInterval(30);
        }
        client = gShared;
    }
    std::string cookie = JTCredentialStore::sessionCookie().value_or("");
    // The log tells whether a cookie exists, three stars or nothing, and not its value.
    foundation::logDebug("api", "设置Cookies" + std::string(cookie.empty() ? "" : "***"));
    // Read afresh on each call, so a cookie stored since the last one takes effect here. With none
    // stored the header is still sent, as "JSESSIONID=" with an empty value.
    client->setHeaderValue("JSESSIONID=" + cookie, "Cookie");
    return client;
}

// Drops the shared reference and with it the headers gathered so far, Authorization included; the
// next sharedClient call builds a new client. Callers that still hold the old one can go on using
// it.
void AFClient::releaseAFClient()
{
    std::lock_guard lock(gMutex);
    gShared.reset();
}

std::string AFClient::baseUrl()
{
    {
        // The inner scope ends the lock before the platform and host settings are asked, so no
        // foreign code runs under gMutex.
        std::lock_guard lock(gMutex);
        if (gBaseOverride)
            return *gBaseOverride;
    }
    // Under the test server set the account server is a test host too, over http like the
    // others.
    auto set = JTPlatformAPI::getPlatformUrl();
    bool testSet = set && set->platformDomainUrl.rfind("http://", 0) == 0;
    return (testSet ? "http://" : "https://") + JTServerHosts::current().accountHost + "/";
}

// The text is used as it stands and paths are appended directly, so it needs its own scheme and
// closing slash. nullopt brings the computed address back.
void AFClient::setBaseUrl(std::optional<std::string> base)
{
    std::lock_guard lock(gMutex);
    gBaseOverride = std::move(base);
}

void AFClient::setHeaderValue(const std::string& value, const std::string& headerKey)
{
    // Names compare without regard to case, so "cookie" replaces "Cookie" instead of adding a
    // second field. The entry keeps its place and its first spelling.
    for (auto& [name, v] : headers_) {
        if (strcasecmp(name.c_str(), headerKey.c_str()) == 0) {
            v = value;
            return;
        }
    }
    headers_.emplace_back(headerKey, value);
}

void AFClient::setTimeoutInterval(std::int64_t seconds)
{
    timeoutInterval_ = seconds;
}

void AFClient::postPath(const std::string& path, const foundation::Dictionary& parameters,
    Success success, Failure failure)
{
    send("POST", path, parameters, std::move(success), std::move(failure));
}

void AFClient::getPath(const std::string& path, const foundation::Dictionary& parameters,
    Success success, Failure failure)
{
    send("GET", path, parameters, std::move(success), std::move(failure));
}

// Shared by GET and POST. The headers and timeout are copied into the request, so later changes to
// the client do not reach a request already sent.
void AFClient::send(const std::string& method, const std::string& path,
    const foundation::Dictionary& parameters, Success success, Failure failure)
{
    foundation::HttpRequest request;
    request.method = method;
    request.url = baseUrl() + path;
    request.timeoutSeconds = static_cast<double>(timeoutInterval_);
    request.headers = headers_;
    std::string encoded = JTQueryString(parameters);
    if (method == "GET") {
        // A path may bring its own query, as those built by requestWithipaName do: "a?x=1" with
        // y=2 becomes "a?x=1&y=2", while plain "a" becomes "a?y=2". Empty parameters leave the
        // address alone.
        if (!encoded.empty())
            request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + encoded;
    } else {
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        request.body = encoded;
    }
    // The request itself is moved into the HTTP client, so a copy is kept for the operation given
    // to the blocks. The callback does not capture this client, which may therefore be released
    // before the answer comes.
    foundation::HttpRequest sent = request;
    JTPlatformAPI::httpClient().send(std::move(request),
        [sent = std::move(sent), success = std::move(success), failure = std::move(failure)](
            foundation::HttpResult result) {
            JTHTTPOperation operation { sent, result.response };
            if (result.response && result.response->status >= 200
                && result.response->status < 300) {
                // The status alone decides success: a 2xx answer whose body does not parse still
                // reaches the success block, with whatever the parser returned.
                foundation::Value decoded = foundation::Json::parse(result.response->body);
                if (success)
                    success(operation, decoded);
                return;
            }
            // An answer outside 2xx may come without a transport error. One is then made up with
            // the HTTP status as its code, so the failure block gets an error in both cases.
            foundation::Error error = result.error.value_or(
                foundation::Error { "AFClient", static_cast<int>(operation.statusCode()),
                    "request failed", foundation::RetryHint::Never });
            if (failure)
                failure(operation, error);
        });
}

// The password is hashed and encoded on its own first, then hashed again behind the nonce and
// phone. The order of the joined texts is part of the answer, since the server has to reach the
// same digest.
std::string CreateHttpHeader::createHttpHeaderWithNoce(const std::string& nonce)
{
    std::string password = JTCredentialStore::savedLoginPassword().value_or("");
    std::string phone = savedPhone().value_or("");
    std::string inner = base64Text(CrypoUtil::md5(password));
    return base64Text(CrypoUtil::md5(nonce + phone + inner));
}

std::string CreateHttpHeader::authorizationFor(const std::string& nonce)
{
    // A missing phone shows as "(null)" in the user part but counts as empty text inside the
    // digest.
    return "user=\"" + textOrNull(savedPhone()) + "\",response=\"" + createHttpHeaderWithNoce(nonce)
        + "\"";
}

// Leaves requestType alone: the request is a GET by default, or whatever type the caller or an
// earlier requestWithipaNameRequestURL call set.
void ZizUradoziZaruzuv::requestWithipaName(
    const std::string& apiName, const foundation::Dictionary& parameters)
{
    auto defaults = foundation::UserDefaults::standard();
    std::string version
        = foundation::AppInfo::shortVersion() + "-" + foundation::AppInfo::buildNumber();
    requestUrl_ = "rez_udud/" + apiName + "?gid=" + textOrNull(defaults->stringForKey("2343452345"))
        + "&cid=" + textOrNull(defaults->stringForKey("80751")) + "&version=" + version;
    parameter_ = parameters;
    // start() does not reset the counter because it also runs for retries, so each new request
    // must.
    loadTimes_ = 0;
    apiName_ = apiName;
    start();
}

void ZizUradoziZaruzuv::requestWithipaNameRequestURL(const std::string& apiName,
    const std::string& requestUrl, int type, const foundation::Dictionary& parameters)
{
    requestUrl_ = requestUrl;
    requestType = type;
    parameter_ = parameters;
    loadTimes_ = 0;
    apiName_ = apiName;
    start();
}

// Sends the stored request, and is called again by its own failure block to answer a challenge.
// The object must be owned by a shared_ptr, or shared_from_this throws. The blocks hold that
// reference, so the request lives until its answer, while the delegate is held weakly and is
// skipped once gone.
void ZizUradoziZaruzuv::start()
{
    auto client = AFClient::sharedClient();
    auto self = shared_from_this();
    auto success = [self](const JTHTTPOperation&, const foundation::Value& decoded) {
        self->loadTimes_ = 0;
        if (auto d = self->delegate.lock())
            d->didFinishedLoadSuccess(decoded, self->apiName_);
    };
    auto failure = [self](const JTHTTPOperation& operation, const foundation::Error&) {
        auto fail = [&] {
            self->loadTimes_ = 0;
            if (auto d = self->delegate.lock())
                d->didFailedLoadApiName(self->apiName_);
        };
        // Only a 401 is retried, and at most twice: the counter is 0, then 1, at the first two
        // challenges, and at the third it is 2 and the request fails. Other failures go straight
        // to the delegate.
        if (operation.statusCode() != 401 || self->loadTimes_ > 1) {
            fail();
            return;
        }
        // The cookie is stored before sharedClient is called below, because that call copies the
        // stored cookie into the header; the retry then belongs to the session that issued the
        // nonce.
        if (auto cookie = sessionCookieFrom(*operation.response))
            JTCredentialStore::setSessionCookie(*cookie);
        auto nonce = operation.headerField("Www-Authenticate");
        if (!nonce) {
            fail();  // a challenge without a nonce cannot be answered: say so
            return;
        }
        self->headStr_ = CreateHttpHeader::createHttpHeaderWithNoce(*nonce);
        // The whole challenge field serves as the nonce. The header stays on the shared client, so
        // the retry and later requests carry it too.
        AFClient::sharedClient()->setHeaderValue(
            CreateHttpHeader::authorizationFor(*nonce), "Authorization");
        ++self->loadTimes_;
        self->start();
    };
    if (requestType == 1)
        client->postPath(requestUrl_, parameter_, success, failure);
    else
        client->getPath(requestUrl_, parameter_, success, failure);
}

// Accepts text or raw bytes. The view borrows from the argument, so nothing is copied before
// parsing.
foundation::Value JsonManager::dictFromData(const foundation::Value& data)
{
    if (!data.isData() && !data.isString()) {
        foundation::logInfo("api", "dictFromData data error");
        return {};
    }
    std::string_view text = data.isString()
        ? std::string_view(data.string())
        : std::string_view(reinterpret_cast<const char*>(data.data().data()), data.data().size());
    std::string error;
    foundation::Value value = foundation::Json::parse(text, &error);
    // A bare scalar is refused even when it is valid JSON: "5" gives an empty value, like broken
    // text.
    if (!value.isArray() && !value.isDictionary()) {
        foundation::logInfo("api", "jsonManager dict error->" + error);
        return {};
    }
    return value;
}

std::optional<std::string> JsonManager::dataFromDict(const foundation::Value& object)
{
    if (!object.isDictionary() && !object.isArray()) {
        foundation::logInfo("api", "dataFromDict dict error");
        return std::nullopt;
    }
    auto text = foundation::Json::write(object, true);
    if (!text)
        foundation::logInfo("api", "jsonManager data error->unsupported value");
    return text;
}

foundation::Value JsonManager::dictFromJson(const foundation::Value& json)
{
    // Narrower than dictFromData, which would also take raw bytes.
    if (!json.isString()) {
        foundation::logInfo("api", "dictFromJson json error");
        return {};
    }
    return dictFromData(json);
}

std::optional<std::string> JsonManager::jsonFromDict(const foundation::Value& object)
{
    // Repeats the check dataFromDict makes so that the log names this entry point.
    if (!object.isDictionary() && !object.isArray()) {
        foundation::logInfo("api", "jsonFromDict dict error");
        return std::nullopt;
    }
    return dataFromDict(object);
}

/*
 * Builds the request for a short link, sends it and reduces the answer to a link or nullopt.
 * shorten() joins the other two functions: requestAddress() before sending, shortUrlFromBody() on
 * the answer. Transport errors, bad statuses and unusable bodies all reach the completion as the
 * same nullopt, and only the log tells them apart.
 */
#include "app/UI/sharing/ShortLinkClient.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"

#include <cassert>
#include <utility>

std::string ShortLinkClient::requestAddress(const std::string& service, const std::string& longUrl)
{
    // Encoding keeps a "?" or "&" inside the long address from being read as part of the service's
    // own query.
    return service + kPath + foundation::percentEncode(longUrl);
}

std::optional<std::string> ShortLinkClient::shortUrlFromBody(const std::string& body)
{
    foundation::Value answer = foundation::Json::parse(body);
    if (!answer.isDictionary())
        return std::nullopt;
    const foundation::Value& value = answer["shortUrl"];
    if (!value.isString() || value.string().empty())
        return std::nullopt;
    return value.string();
}

foundation::HttpRequestID ShortLinkClient::shorten(
    const std::string& service, const std::string& longUrl, Completion completion)
{
    assert(completion && "shorten needs a completion");
    foundation::HttpRequest request;
    request.url = requestAddress(service, longUrl);
    request.timeoutSeconds = kTimeoutSeconds;
    request.maxBodyBytes = 64 * 1024;
    return foundation::HttpClient::shared().send(
        std::move(request), [completion = std::move(completion)](foundation::HttpResult result) {
            std::optional<std::string> shortUrl;
            // Integer division accepts 200 to 299; a 302 gives 3 and counts as a failure.
            if (result.response && result.response->status / 100 == 2)
                shortUrl = shortUrlFromBody(result.response->body);
            if (!shortUrl) {
                // A 2xx answer without a usable link also lands here, and its body is logged.
                std::string what = result.response ? result.response->body
                                                   : (result.error ? result.error->message : "");
                foundation::logWarning("sharing", "获取短连接失败：" + what);
            } else {
                foundation::logInfo("sharing", "短连接：" + *shortUrl);
            }
            completion(std::move(shortUrl));
        });
}

// The history server's requests: address, body and answer decoding, shared by the history and
// offline pages and the offline read receipts.
#include "app/EIM_XMPP/internal/HistoryService.h"

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Reachability.h"

#include <utility>

namespace im::internal {

std::optional<std::string> historyUrl(std::string_view hms, std::string_view path)
{
    auto server = ImHostPort::parse(hms);
    if (!server)
        return std::nullopt;
    const bool local = foundation::Reachability::isLoopbackHost(server->host);
    return std::string(local ? "http://" : "https://") + server->host + ":"
        + std::to_string(server->port) + std::string(path);
}

bool postToHistoryServer(std::string_view path, const foundation::Value& body,
    std::function<void(std::optional<HistoryAnswer>)> done)
{
    auto text = body.isDictionary() ? foundation::Json::write(body, true) : std::nullopt;
    if (!text)
        return false;
    auto url = historyUrl(CImServerConfigModel::defaultManager()->serverHms, path);
    if (!url) {
        foundation::logDebug("IM", "no history server address");
        foundation::DispatchQueue::main()->async([done = std::move(done)] { done(std::nullopt); });
        return true;
    }
    foundation::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.body = std::move(*text);
    request.timeoutSeconds = kHistoryTimeoutSeconds;
    request.setHeader("Content-Type", "application/json");
    (void)foundation::HttpClient::shared().send(
        std::move(request), [done = std::move(done)](foundation::HttpResult result) {
            if (!result.response || result.response->status != 200) {
                done(std::nullopt);
                return;
            }
            // A page is a list of stanza texts, read without building Values.
            HistoryAnswer out;
            out.stanzas = foundation::Json::parseStringList(result.response->body);
            if (out.stanzas) {
                done(std::move(out));
                return;
            }
            foundation::Value answer = foundation::Json::parse(result.response->body);
            // A body that is no JSON object or list (a proxy's page, a cut answer) is a failed
            // request, not an empty page.
            if (!answer.isDictionary()) {
                done(std::nullopt);
                return;
            }
            out.errorCode = answer["error_code"].longLongValue();
            done(std::move(out));
        });
    return true;
}

}  // namespace im::internal

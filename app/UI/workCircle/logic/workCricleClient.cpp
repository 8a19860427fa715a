/*
 * Builds work-circle requests and hands them to a replaceable transport. One shared client is made
 * on demand and takes its transport at that moment, so changing the transport or the session drops
 * the client and lets the next call make another. Code that still holds the old pointer keeps the
 * old client and its transport alive.
 */
#include "app/UI/workCircle/logic/workCricleClient.h"

#include "app/api/AFClient.h"
#include "app/api/JTCredentialStore.h"
#include "app/api/JTPlatformAPI.h"

#include <cassert>

namespace {

std::shared_ptr<workCricleClient> gShared;
std::shared_ptr<WorkCircleTransport> gTransport;

}  // namespace

std::shared_ptr<workCricleClient> workCricleClient::shareWorkCrilcleClient()
{
    if (!gShared) {
        gShared = std::make_shared<workCricleClient>();
        // Without an installed transport each new client gets its own HTTP one; gTransport itself
        // stays null.
        gShared->transport_ = gTransport ? gTransport : std::make_shared<HttpWorkCircleTransport>();
    }
    return gShared;
}

void workCricleClient::releaseWorkCricleClient()
{
    gShared.reset();
}

void workCricleClient::forgetSession()
{
    JTCredentialStore::setWorkCircleToken(std::nullopt);
    JTCredentialStore::setSessionCookie(std::nullopt);
    AFClient::releaseAFClient();
    releaseWorkCricleClient();
}

void workCricleClient::setTransport(std::shared_ptr<WorkCircleTransport> transport)
{
    gTransport = std::move(transport);
    // The existing client would go on using its former transport, so it is dropped here.
    gShared.reset();
}

void workCricleClient::send(const std::string& method, const std::string& url,
    const foundation::Dictionary& parameters, double timeoutSeconds,
    WorkCircleTransport::Completion done)
{
    foundation::HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    // With no stored token the header is still set, with an empty value.
    request.setHeader("authorization", JTCredentialStore::workCircleToken().value_or(""));
    std::string encoded = JTQueryString(parameters);
    if (method == "GET") {
        // A url that has a query already is extended: "u?a=1" with "b=2" becomes "u?a=1&b=2";
        // empty parameters leave it untouched.
        if (!encoded.empty())
            request.url += (url.find('?') == std::string::npos ? "?" : "&") + encoded;
    } else {
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        request.body = std::move(encoded);
    }
    transport_->send(std::move(request), std::move(done));
}

void workCricleClient::upload(const std::string& url, std::vector<foundation::FormPart> parts,
    double timeoutSeconds, WorkCircleTransport::Completion done)
{
    foundation::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    request.form = std::move(parts);
    transport_->send(std::move(request), std::move(done));
}

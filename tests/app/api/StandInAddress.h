// The request layer pointed at a stand-in platform server on loopback: the address set that
// every test of the request layer and the layers above it uses.
#pragma once

#include "app/api/JTPlatformAPI.h"
#include "testservers/platform/PlatformServer.h"

#include <memory>

namespace apitest {

// Sets the app's address set to `server`'s base (platform API, OAuth and upload) and drops any
// expiry presenter an earlier test installed.
inline void pointRequestLayerAt(const platformserver::PlatformServer& server)
{
    auto set = std::make_shared<JTPlatformUrlObject>();
    set->platformDomainUrl = server.baseUrl();
    set->platformUrl = server.baseUrl() + "rizi_za/v1/";
    set->platformOauthUrl = server.baseUrl() + "login_sc/oauth/token";
    set->uploadUrl = server.baseUrl() + "pafs/rest/uploadservices/upload";
    JTPlatformAPI::setPlatformUrl(set);
    JTPlatformAPI::setExpiryPresenter(nullptr);
}

}  // namespace apitest

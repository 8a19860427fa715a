// The stand-in platform server as the app benchmarks use it: started in process on loopback,
// seeded from the tests' fixture, and the address set that points the request layer at a server.
#pragma once

#include "app/api/JTPlatformUrlObject.h"
#include "testservers/platform/PlatformServer.h"

#include <memory>
#include <string>

namespace bench {

// A started stand-in; nullptr, with the reason in `error`, when it did not start.
[[nodiscard]] inline std::unique_ptr<platformserver::PlatformServer> startStandIn(
    std::string& error)
{
    platformserver::ServerOptions options;
    options.seedPath = std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/seed.json";
    options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
    auto server = std::make_unique<platformserver::PlatformServer>(options);
    if (!server->start(&error))
        return nullptr;
    return server;
}

// The platform API and OAuth addresses of a server whose base is `root` ("http://host:port/").
[[nodiscard]] inline std::shared_ptr<JTPlatformUrlObject> standInAddressSet(const std::string& root)
{
    auto set = std::make_shared<JTPlatformUrlObject>();
    set->platformUrl = root + "rizi_za/v1/";
    set->platformOauthUrl = root + "login_sc/oauth/token";
    return set;
}

}  // namespace bench

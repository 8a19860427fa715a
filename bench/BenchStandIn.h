// The stand-in platform server as the app benchmarks use it: started in process on loopback,
// seeded from the tests' fixture, and the address set that points the request layer at a server.
#pragma once

#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/JTPlatformUrlObject.h"
#include "app/service/JTPlatformManager.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/RunLoop.h"

#include <cstdio>
#include <cstdlib>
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

// Points the app at the stand-in at `root` and signs 张伟 (13800000001) in to corp `corpID`.
// Aborts when a step fails.
inline void signInToStandIn(const std::string& root, const std::string& corpID)
{
    auto failed = [](const char* what) {
        std::fprintf(stderr, "bench: %s\n", what);
        std::abort();
    };
    auto runUntil
        = [](const auto& done) { return foundation::RunLoop::main().runUntil(done, 600); };
    JTPlatformAPI::setPlatformUrl(standInAddressSet(root));
    JTUserInfoManager::installProviders();
    bool done = false;
    JTPlatformManager::loginWithUsername(
        "13800000001", "zhangwei-pass1", [&](const auto&) { done = true; },
        [failed](const JTError&) { failed("login failed"); });
    runUntil([&] { return done; });
    done = false;
    JTPlatformManager::loginCorpWithCorpID(
        corpID, "", [&] { done = true; },
        [failed](const JTError&) { failed("corp login failed"); });
    runUntil([&] { return done; });
}

}  // namespace bench

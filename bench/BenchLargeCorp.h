// Signs the benchmarks in to the stand-in's generated large corp: the corp made, the request
// layer pointed at the server, the user logged in, the corp entered and its contacts downloaded.
#pragma once

#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/service/JTPlatformManager.h"
#include "bench/BenchStandIn.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace bench {

// Empty when signed in; otherwise what failed.
[[nodiscard]] inline std::string signInToLargeCorp(platformserver::PlatformServer& server,
    long long corpID, int contacts, int departments, const std::string& phone,
    const std::string& password)
{
    std::string error;
    if (!server.generateLargeCorp(corpID, contacts, departments, 10006, &error))
        return error;
    JTPlatformAPI::setPlatformUrl(standInAddressSet(server.baseUrl()));
    JTUserInfoManager::installProviders();
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    const std::string corp = std::to_string(corpID);
    std::optional<std::string> outcome;
    auto fail = [&outcome](const JTError& e) { outcome = e.displayText(); };
    JTPlatformManager::loginWithUsername(
        phone, password,
        [&](const auto&) {
            JTPlatformManager::loginCorpWithCorpID(
                corp, "",
                [&] {
                    JTPlatformManager::getCorpContactsOnlineWithCorpID(
                        corp, [&] { outcome = std::string(); }, fail);
                },
                fail);
        },
        fail);
    if (!foundation::RunLoop::main().runUntil([&] { return outcome.has_value(); }, 600))
        return "timed out";
    return *outcome;
}

// The program's home set to `home` with the app's folders, the stand-in started into `server`
// and signInToLargeCorp() on it. Empty when all of it went; otherwise what failed.
[[nodiscard]] inline std::string startInLargeCorp(const std::filesystem::path& home,
    std::unique_ptr<platformserver::PlatformServer>& server, long long corpID, int contacts,
    int departments, const std::string& phone, const std::string& password)
{
    foundation::AppHome::setHome(home);
    (void)foundation::AppHome::ensureFolders();
    std::string error;
    server = startStandIn(error);
    if (!server)
        return error.empty() ? "the stand-in did not start" : error;
    return signInToLargeCorp(*server, corpID, contacts, departments, phone, password);
}

}  // namespace bench

// The stand-in platform server that the service tests and the screens above them talk to, and
// the signed-in state each such test starts and ends without.
#pragma once

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "tests/app/api/StandInAddress.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/device/AddressBook.h"

#include <memory>
#include <string>

namespace servicetest {

// A fresh stand-in platform server on loopback, seeded from the shared fixture, with the request
// layer pointed at it; nullptr, with the reason in `error`, when it did not start.
inline std::unique_ptr<platformserver::PlatformServer> startStandInPlatform(
    std::string& error, const std::string& databasePath = ":memory:")
{
    platformserver::ServerOptions options;
    options.databasePath = databasePath;
    options.seedPath = ORBALT_SOURCE_DIR "/tests/fixtures/platform/seed.json";
    options.schemaPath = ORBALT_SOURCE_DIR "/resources/wire/models.json";
    // Kept-alive connections close soon, so stopping the server at the end is quick.
    options.idleTimeoutMs = 200;
    auto server = std::make_unique<platformserver::PlatformServer>(options);
    if (!server->start(&error))
        return nullptr;
    apitest::pointRequestLayerAt(*server);
    return server;
}

// A test starts with nobody signed in: the profile and the user record released, the user
// record's providers installed afresh and the address book reset.
inline void startSignedOut()
{
    JTProfile::releaseShareInstance();
    JTUserInfoManager::releaseShareInstance();
    JTUserInfoManager::installProviders();
    device::AddressBook::resetShared();
}

// A test ends by letting go of whatever its sign-in installed, with the request layer pointed
// nowhere.
inline void endSignedOut()
{
    JTProfile::releaseShareInstance();
    JTUserInfoManager::releaseShareInstance();
    JTCurrentUserProvider::install(nullptr);
    JTContactsDatabase::installAvatarCacheProvider(nullptr);
    JTPlatformManager::setAddressBookRefusalPresenter(nullptr);
    device::AddressBook::resetShared();
    JTPlatformAPI::setPlatformUrl(nullptr);
}

}  // namespace servicetest

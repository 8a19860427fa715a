// A throw-away home with no sign-in, the account singletons released on the way in and out.
#pragma once

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/storage/JTCurrentUserProvider.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace accounttest {

class AccountTest : public testing::Test {
protected:
    void SetUp() override
    {
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        JTUserInfoManager::installProviders();
    }
    void TearDown() override
    {
        JTProfile::releaseShareInstance();
        JTUserInfoManager::releaseShareInstance();
        JTCurrentUserProvider::install(nullptr);
        JTContactsDatabase::installAvatarCacheProvider(nullptr);
        JTPlatformAPI::setSignOut(nullptr);
        JTPlatformAPI::setSignInAgain(nullptr);
        JTPlatformAPI::setExpiryPresenter(nullptr);
    }
    // Signs user `uid` in to `corp` as the server's record would.
    static void signIn(
        const std::string& uid, const std::string& corp, const std::string& name = "Me")
    {
        JTProfile::shareInstance()->setCorpID(foundation::Value(corp));
        auto record = std::make_shared<JTUserInfo>();
        record->userID = uid;
        record->name = name;
        JTUserInfoManager::shareInstance()->setUserInfo(record);
    }

    testsupport::TempHome home_;
};

}  // namespace accounttest

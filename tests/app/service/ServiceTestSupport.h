// A fresh stand-in platform server on loopback and a throw-away app home for each test, the
// request layer pointed at the server, and the signed-in state released on the way in and out.
// Helpers run the service operations to their end on the main run loop.
#pragma once

#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTCredentialStore.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/support/TempHome.h"
#include "tests/testservers/platform/ServerFixture.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace servicetest {

inline const char* kZhangPhone = "13800000001";  // 10001, admin of 1001, member of 1002
inline const char* kZhangPassword = "zhangwei-pass1";

class ServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        server_ = startStandInPlatform(error);
        ASSERT_TRUE(server_) << error;
        startSignedOut();
    }
    void TearDown() override
    {
        endSignedOut();
        server_->stop();
    }

    static bool wait(const std::function<bool()>& done, double seconds = 60)
    {
        return foundation::RunLoop::main().runUntil(done, seconds);
    }

    // The login chain; the corps on success, nullopt (with a test failure) otherwise.
    std::optional<std::vector<std::shared_ptr<JTCorpInfo>>> login(
        const std::string& phone = kZhangPhone, const std::string& password = kZhangPassword)
    {
        bool done = false;
        std::optional<std::vector<std::shared_ptr<JTCorpInfo>>> corps;
        JTPlatformManager::loginWithUsername(
            phone, password,
            [&](const std::vector<std::shared_ptr<JTCorpInfo>>& list) {
                corps = list;
                done = true;
            },
            [&](const JTError& e) {
                ADD_FAILURE() << "login failed: " << e.displayText();
                done = true;
            });
        EXPECT_TRUE(wait([&] { return done; }));
        return corps;
    }

    // Runs a void operation; nullopt on success, else its error.
    std::optional<JTError> run(const std::function<void(JTVoidBlock, JTFailureBlock)>& operation)
    {
        bool done = false;
        std::optional<JTError> error;
        operation([&] { done = true; },
            [&](const JTError& e) {
                error = e;
                done = true;
            });
        EXPECT_TRUE(wait([&] { return done; }));
        return error;
    }

    std::optional<JTError> enterCorp(const std::string& corp)
    {
        return run([&](JTVoidBlock s, JTFailureBlock f) {
            JTPlatformManager::loginCorpWithCorpID(corp, "", s, f);
        });
    }
    std::optional<JTError> syncContacts()
    {
        std::string corp = JTProfile::shareInstance()->getCorpID().value_or("");
        return run([&](JTVoidBlock s, JTFailureBlock f) {
            JTPlatformManager::getCorpContactsOnlineWithCorpID(corp, s, f);
        });
    }
    // Logged in as 张伟 with corp 1001 entered.
    void enterOwnCorp()
    {
        ASSERT_TRUE(login().has_value());
        ASSERT_EQ(enterCorp("1001"), std::nullopt);
    }

    // The ids of a corp's rows in the store, with their visibility.
    static std::map<std::string, bool> people(const std::string& corp)
    {
        std::map<std::string, bool> out;
        auto store = JTContactsDatabase::create();
        if (!store)
            return out;
        for (const auto& c : store->getAllLocalContacterWithCorpID(corp))
            out[c->contacterID] = c->visible;
        return out;
    }
    static std::optional<std::string> stamp()
    {
        return JTProfile::shareInstance()->getContactsTimeStamp();
    }

    // The contact downloads the server received, newest last.
    std::vector<platformserver::RecordedRequest> contactRequests() const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (auto& r : server_->recordedRequests()) {
            if (r.path.find("/contact") != std::string::npos)
                out.push_back(r);
        }
        return out;
    }
    static std::optional<std::string> header(
        const platformserver::RecordedRequest& r, const std::string& name)
    {
        for (const auto& [k, v] : r.headers) {
            if (k == name)
                return v;
        }
        return std::nullopt;
    }

    // A second client of the server, signed in as someone else, for changes the app must hear of.
    platformserver::test::ApiClient otherUser(const std::string& phone, const std::string& password)
    {
        httplib::Client http("127.0.0.1", server_->port());
        http.set_basic_auth(std::string(platformserver::test::kClientCredential, 36).c_str(), "");
        auto a = platformserver::test::toAnswer(http.Post("/login_sc/oauth/token",
            httplib::Headers { { "Accept", "application/json" },
                { "User-Agent", platformserver::test::kUserAgent } },
            httplib::Params {
                { "grant_type", "password" }, { "username", phone }, { "password", password } }));
        EXPECT_EQ(a.status, 200) << a.body;
        platformserver::test::ApiClient client(server_->port());
        client.token = a.json()["access_token"].asString();
        return client;
    }

    testsupport::TempHome home_;
    std::unique_ptr<platformserver::PlatformServer> server_;
};

}  // namespace servicetest

// A fresh stand-in platform server on loopback and a temporary app home for each test, with the
// request layer pointed at the server's test address set.
#pragma once

#include "app/api/JTCredentialStore.h"
#include "app/api/JTPlatformAPI.h"
#include "tests/app/api/StandInAddress.h"
#include "tests/support/Settle.h"
#include "tests/support/TempHome.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// One server for the suite (stopping one waits out its kept-alive connections); every test
// logs in afresh, so tokens never leak from one test into the next.
class ApiTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platformserver::ServerOptions options;
        options.seedPath = API_TEST_SEED;
        options.schemaPath = API_TEST_SCHEMA;
        server_ = new platformserver::PlatformServer(options);
        std::string error;
        if (!server_->start(&error))
            FAIL() << error;
    }
    static void TearDownTestSuite()
    {
        server_->stop();
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(server_->port(), 0);
        server_->clearRecordedRequests();
        apitest::pointRequestLayerAt(*server_);
    }
    void TearDown() override
    {
        JTPlatformAPI::setPlatformUrl(nullptr);
        JTPlatformAPI::setExpiryPresenter(nullptr);
    }

    // Logs in with the password grant and stores both tokens, as the login chain does.
    void login(
        const std::string& phone = "13800000001", const std::string& password = "zhangwei-pass1")
    {
        bool done = false;
        JTPlatformAPI::OAuthWithUsername(
            phone, password,
            [&](const std::string& bytes) {
                auto answer = foundation::Json::parse(bytes);
                JTCredentialStore::setAccessToken(answer["access_token"].string());
                JTCredentialStore::setRefreshToken(answer["refresh_token"].string());
                done = true;
            },
            [&](const JTError& e) {
                ADD_FAILURE() << "login failed: " << e.displayText();
                done = true;
            });
        ASSERT_TRUE(wait([&] { return done; }));
    }

    static bool wait(const std::function<bool()>& done, double seconds = 10)
    {
        return foundation::RunLoop::main().runUntil(done, seconds);
    }
    // As wait(), then until the answers still on their way have been handled: a count read
    // afterwards no longer rises (see testsupport::settleNetwork).
    static bool waitAndSettle(const std::function<bool()>& done, double seconds = 10)
    {
        return wait(done, seconds) && testsupport::settleNetwork(seconds);
    }

    std::string api(const std::string& path) const
    {
        return server_->baseUrl() + "rizi_za/v1/" + path;
    }

    testsupport::TempHome home_;
    static inline platformserver::PlatformServer* server_ = nullptr;
};

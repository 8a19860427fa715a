// Starts a fresh stand-in platform server on loopback for each test, with a virtual clock, and
// talks to it over real HTTP with the headers the app sends.
#pragma once

#include "tests/support/ApiClient.h"
#include "testservers/platform/PlatformServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platformserver::test {

using wire::Json;

class ServerTest : public testing::Test {
protected:
    void SetUp() override { startServer(); }
    void TearDown() override
    {
        server_.reset();
        if (!databaseFile_.empty())
            std::filesystem::remove(databaseFile_);
    }

    void startServer(ServerOptions options = {})
    {
        options.seedPath = std::string(ORBALT_SOURCE_DIR) + "/tests/fixtures/platform/seed.json";
        options.schemaPath = std::string(ORBALT_SOURCE_DIR) + "/resources/wire/models.json";
        // A fixed virtual clock: tests move it with server_->advanceClock().
        options.nowMs = [] { return int64_t(1'800'000'000'000); };
        server_ = std::make_unique<PlatformServer>(std::move(options));
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
    }

    // Starts the server again on a database file of its own, made empty first and removed
    // after the test; answers the options that start it on that file once more.
    ServerOptions startOnFreshDatabaseFile(const std::string& tag)
    {
        databaseFile_ = std::filesystem::temp_directory_path()
            / ("platsrv-" + tag + "-" + std::to_string(getpid()) + ".db");
        std::filesystem::remove(databaseFile_);
        server_.reset();
        ServerOptions options;
        options.databasePath = databaseFile_.string();
        startServer(options);
        return options;
    }

    // Password grant through the token endpoint; answers the token answer.
    Answer grant(const std::string& phone, const std::string& password)
    {
        return grantPassword(server_->port(), phone, password);
    }

    // A client signed in as one of the seeded users.
    ApiClient as(const std::string& phone, const std::string& password)
    {
        ApiClient client(server_->port());
        Answer a = grant(phone, password);
        EXPECT_EQ(a.status, 200) << a.body;
        client.token = a.json()["access_token"].asString();
        return client;
    }
    ApiClient zhang() { return as("13800000001", "zhangwei-pass1"); }  // admin of 1001
    ApiClient li() { return as("13800000002", "lina-pass2"); }  // member of 1001
    ApiClient liu()
    {
        return as("13800000004", "liuyang-pass4");
    }  // admin of 1002, applied to 1001
    ApiClient chen() { return as("13800000005", "chenjing-pass5"); }  // member of 1002
    ApiClient zhao() { return as("13800000006", "zhaolei-pass6"); }  // in no corp

    std::unique_ptr<PlatformServer> server_;
    std::filesystem::path databaseFile_;
};

}  // namespace platformserver::test

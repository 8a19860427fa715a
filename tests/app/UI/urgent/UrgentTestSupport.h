// The urgent-letter tests' set-up over the chat tests' one: 张伟 (10001 in corp 1001) signed in
// on a throw-away home with the virtual clock and a key window, and the stand-in platform server
// on loopback with the request layer pointed at it and 张伟's token stored.
#pragma once

#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/JTCredentialStore.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/models/JTSessionInfo.h"
#include "tests/app/UI/chat/ChatTestSupport.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/support/ApiClient.h"
#include "tests/support/Settle.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace urgenttest {

using chattest::kCorp;
using chattest::kUser;

inline constexpr const char* kZhangPhone = "13800000001";
inline constexpr const char* kZhangPassword = "zhangwei-pass1";
inline constexpr const char* kRoom = "fabuhui@group.orbalt.test";

class UrgentTest : public chattest::ChatTest {
protected:
    void SetUp() override
    {
        chattest::ChatTest::SetUp();
        startPlatform({});
    }
    void TearDown() override
    {
        stopPlatform();
        chattest::ChatTest::TearDown();
    }

    // A fresh stand-in with `options` (seed and schema filled in), 张伟's token stored.
    void startPlatform(platformserver::ServerOptions options)
    {
        stopPlatform();
        options.seedPath = ORBALT_SOURCE_DIR "/tests/fixtures/platform/seed.json";
        options.schemaPath = ORBALT_SOURCE_DIR "/resources/wire/models.json";
        options.idleTimeoutMs = 200;
        platform_ = std::make_unique<platformserver::PlatformServer>(options);
        std::string error;
        ASSERT_TRUE(platform_->start(&error)) << error;
        apitest::pointRequestLayerAt(*platform_);
        auto zhang
            = platformserver::test::signedInClient(platform_->port(), kZhangPhone, kZhangPassword);
        ASSERT_FALSE(zhang.token.empty());
        JTCredentialStore::setAccessToken(zhang.token);
    }
    void stopPlatform()
    {
        if (!platform_)
            return;
        (void)testsupport::settleNetwork();
        JTCredentialStore::setAccessToken(std::nullopt);
        JTPlatformAPI::setPlatformUrl(nullptr);
        platform_->stop();
        platform_.reset();
    }

    // "发布会筹备组": 张伟 (owner), 李娜, 王强 and 刘洋, in room order.
    static std::shared_ptr<JTSessionInfo> group()
    {
        auto s = session(kRoom, true);
        s->buddyID = kRoom;
        s->sessionName = "发布会筹备组";
        s->roomInfoModel = std::make_shared<RoomInfoModel>();
        for (const char* user : { "10001_1001", "10002_1001", "10003_1001", "10004_1001" })
            s->roomInfoModel->roomMemberList.push_back(std::make_shared<RoomMemberModel>(user, ""));
        return s;
    }

    // The requests of `method` to a path ending in `suffix`, oldest first.
    [[nodiscard]] std::vector<platformserver::RecordedRequest> requests(
        const std::string& method, const std::string& suffix) const
    {
        std::vector<platformserver::RecordedRequest> out;
        for (auto& r : platform_->recordedRequests())
            if (r.method == method && r.path.ends_with(suffix))
                out.push_back(r);
        return out;
    }
    [[nodiscard]] static std::string field(
        const platformserver::RecordedRequest& r, const std::string& name)
    {
        for (const auto& [k, v] : r.formFields)
            if (k == name)
                return v;
        return "<none>";
    }

    // The body a GET of `link` (http on loopback) answers; "<none>" when it fails.
    static std::string fetch(const std::string& link)
    {
        const auto hostStart = link.find("//") + 2;
        const auto portStart = link.find(':', hostStart) + 1;
        const auto pathStart = link.find('/', hostStart);
        if (link.rfind("http://", 0) != 0 || portStart == 0 || pathStart == std::string::npos)
            return "<none>";
        httplib::Client http(link.substr(hostStart, portStart - 1 - hostStart),
            std::stoi(link.substr(portStart, pathStart - portStart)));
        auto res = http.Get(link.substr(pathStart));
        return res && res->status == 200 ? res->body : std::string("<none>");
    }

    static bool waitUntil(const std::function<bool()>& done, double seconds = 20)
    {
        return foundation::RunLoop::main().runUntil(done, seconds);
    }

    std::unique_ptr<platformserver::PlatformServer> platform_;
};

}  // namespace urgenttest

// The engine over the real IM library against the IM stand-in on loopback: the stand-in with
// three users (the signed-in 10001, "王五" 10003 and "赵六" 10005), raw peers, and waits for
// socket I/O that end on what arrived. Every time-out runs on the virtual clock.
#pragma once

#include "tests/app/UI/conversations/engine/EngineTestSupport.h"

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMGroupManager.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/EIM_XMPP/NRIMPersonal.h"
#include "app/EIM_XMPP/NRIMPushNotification.h"
#include "app/EIM_XMPP/NRIMRoster.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "tests/support/ImRoundTrip.h"
#include "tests/support/RawXmppClient.h"
#include "tests/support/Settle.h"
#include "testservers/im/ImServer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

inline constexpr const char* kKey = "appk";
inline constexpr const char* kPassword = "907531";
inline constexpr const char* kMeNode = "10001_1001#appk";
inline constexpr const char* kWangNode = "10003_1001#appk";  // "王五" in the contacts store
inline constexpr const char* kZhaoNode = "10005_1001#appk";  // "赵六"

inline bool waitUntil(const std::function<bool()>& done, double seconds = 20)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

inline std::string ca()
{
    return std::string(IM_CERT_DIR) + "/ca.pem";
}

class EngineSessionTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        (void)NRIMNetwork::sharedInstance();
        foundation::HttpClient::shared().setExtraCAFile(ca());
        imserver::Options o;
        o.domain = "orbalt.test";
        // Guids and time stamps on the test's clock, as the client's own messages are.
        o.nowMillis
            = [] { return static_cast<std::int64_t>(foundation::Clock::shared()->now() * 1000); };
        o.tlsCertFile = std::string(IM_CERT_DIR) + "/server.pem";
        o.tlsKeyFile = std::string(IM_CERT_DIR) + "/server.key";
        server_ = std::make_unique<imserver::ImServer>(o);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        for (const char* node : { kMeNode, kWangNode, kZhaoNode })
            ASSERT_TRUE(server_->addUser({ node, kPassword, node, "13800000000", "" }));
        auto& settings = ImServiceSettings::current();
        settings.configServiceUrl = "http://127.0.0.1:" + std::to_string(server_->httpPort());
        settings.trustedCAFile = ca();
        settings.appKey = kKey;
        settings.imPassword = kPassword;
        // The engine of the fixture never started; this one watches loopback.
        engine->stop();
        JTConversationEngine::Settings engineSettings;
        engineSettings.reachabilityHost = "127.0.0.1";
        engine = JTConversationEngine::create(delegate, engineSettings);
    }

    void TearDown() override
    {
        engine->stop();
        peers_.clear();
        NRIMCommon::defaultManager()->goOffLine();
        EXPECT_TRUE(waitUntil([&] { return server_->xmppConnectionCount() == 0; }));
        clock_->runFor(5);
        clock_->runUntilIdle();
        NRIMChatManager::releaseDefaultManager();
        NRIMGroupManager::releaseDefaultManager();
        NRIMCommon::releaseDefaultManager();
        NRIMRoster::releaseDefaultManager();
        NRIMPushNotification::releaseDefaultManager();
        XMPPManager::releaseDefaultManager();
        NRIMPersonal::releaseShareInstance();
        ImServiceSettings::current() = ImServiceSettings {};
        EngineTest::TearDown();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        server_.reset();
    }

    // Starts the engine and waits for its login to settle on one of the two titles.
    void started(const char* title = "消息")
    {
        engine->start();
        ASSERT_TRUE(waitUntil([&] {
            return !delegate->titles.empty() && delegate->titles.back() != "消息 (连接中)";
        }));
        ASSERT_EQ(delegate->titles.back(), title);
        if (std::string(title) == "消息") {
            ASSERT_TRUE(signedInOnBothSides());
        }
    }

    // The client's own login and the server's count of its stream as bound come in either
    // order: a test that acts on the server's side, or runs the clock on to a retry of the
    // library (which checks the client's side), waits for both.
    [[nodiscard]] bool signedInOnBothSides()
    {
        return waitUntil([&] {
            return server_->isOnline(kMeNode) && XMPPManager::defaultManager()->isLogined();
        });
    }

    std::shared_ptr<testsupport::RawXmppClient> peer(const char* node)
    {
        auto p = std::make_shared<testsupport::RawXmppClient>(ca());
        EXPECT_TRUE(p->connect(server_->xmppPort()));
        EXPECT_TRUE(p->login(node, kPassword));
        p->presence();
        peers_.push_back(p);
        return p;
    }

    static void sendText(testsupport::RawXmppClient& from, const std::string& id,
        const std::string& body, const std::string& to = kMeNode)
    {
        from.send("<message type='chat' id='" + id + "' to='" + to + "@orbalt.test'><body>" + body
            + "</body></message>");
    }

    // Stanzas the server got from `node` whose text holds `part`.
    [[nodiscard]] int receivedFrom(const std::string& node, const std::string& part) const
    {
        auto all = server_->received();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const auto& r) {
            return r.channel == "xmpp" && r.user == node && r.text.find(part) != std::string::npos;
        }));
    }

    [[nodiscard]] int authAttempts() const
    {
        auto all = server_->received();
        return static_cast<int>(std::count_if(all.begin(), all.end(),
            [](const auto& r) { return r.channel == "xmpp" && r.text.rfind("<auth", 0) == 0; }));
    }

    [[nodiscard]] std::int64_t unreadOf(const std::string& id) const
    {
        auto s = engine->isSessionExistWithID(id);
        return s ? s->unReadCount : -1;
    }

    // The receive path's barrier, for after a wait for at least what a test sent: a round trip
    // of the user's own stream (everything the stand-in wrote to it before has been handed to
    // `e`), every HTTP answer in (offline pages), every merge queued so far back on the main
    // thread, no group's room loading, and the clock's queues settled. Counts, rows and alerts
    // read afterwards no longer rise.
    [[nodiscard]] bool receiveSettled(const JTConversationEngine& e)
    {
        if (!testsupport::imRoundTrip() || !testsupport::settleNetwork())
            return false;
        if (!waitUntil([&] {
                return JTConversationEngineTestApi::mergesInFlight(e) == 0
                    && JTConversationEngineTestApi::livedTasks(e) == 0;
            }))
            return false;
        return clock_->runUntilIdle() && JTConversationEngineTestApi::mergesInFlight(e) == 0;
    }
    [[nodiscard]] bool receiveSettled() { return receiveSettled(*engine); }

    std::unique_ptr<imserver::ImServer> server_;
    std::vector<std::shared_ptr<testsupport::RawXmppClient>> peers_;
};

}  // namespace enginetest

// The engine over the real IM library against the IM stand-in on loopback: login titles, the
// push subscription, a refused password, background and foreground, the network going and
// coming back with offline announcements, kick-offs, texts from real peers and a group whose
// detail never comes. Real waits are for socket I/O only and end on what arrived; every time-out
// runs on the virtual clock.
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
#include "tests/support/RawXmppClient.h"
#include "testservers/im/ImServer.h"

#include "platform/foundation/HttpClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {
namespace {

constexpr const char* kKey = "appk";
constexpr const char* kPassword = "907531";
constexpr const char* kMeNode = "10001_1001#appk";
constexpr const char* kWangNode = "10003_1001#appk";  // "王五" in the contacts store
constexpr const char* kZhaoNode = "10005_1001#appk";  // "赵六"

bool waitUntil(const std::function<bool()>& done, double seconds = 20)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

std::string ca()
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

    std::unique_ptr<imserver::ImServer> server_;
    std::vector<std::shared_ptr<testsupport::RawXmppClient>> peers_;
};

// Life cycle ------------------------------------------------------------------------------------

TEST_F(EngineSessionTest, LoginShowsConnectingThenConnectedAndSubscribesPush)
{
    started();
    EXPECT_EQ(delegate->titles, (std::vector<std::string> { "消息 (连接中)", "消息" }));
    EXPECT_FALSE(engine->isDisConnect());
    ASSERT_TRUE(server_->waitForReceived(
        [](const imserver::Received& r) {
            return r.user == kMeNode && r.text.find("product") != std::string::npos;
        },
        std::chrono::seconds(10)));
}

TEST_F(EngineSessionTest, ARefusedPasswordShowsNotConnectedAndIsNotRetried)
{
    ImServiceSettings::current().imPassword = "wrong";
    started("消息 (未连接)");
    EXPECT_EQ(authAttempts(), 1);

    clock_->runFor(600);
    clock_->runUntilIdle();
    // A retry would have opened a stream and sent a second authentication by now; the
    // stand-in's log is written before it answers, so the count is final.
    EXPECT_EQ(server_->xmppConnectionCount(), 0);
    EXPECT_EQ(authAttempts(), 1);
    EXPECT_EQ(delegate->titles.back(), "消息 (未连接)");
}

TEST_F(EngineSessionTest, BackgroundCyclesLogOutAndInAndLaterMessagesComeOnce)
{
    started();
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        center.post(kEngineWillResignActiveNtf);
        ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
        center.post(kEngineDidBecomeActiveNtf);
        ASSERT_TRUE(waitUntil([&] {
            return std::count(delegate->titles.begin(), delegate->titles.end(), "消息")
                == cycle + 1;
        }));
        ASSERT_TRUE(server_->isOnline(kMeNode));
    }
    EXPECT_EQ(authAttempts(), 4);

    auto wang = peer(kWangNode);
    sendText(*wang, "w1", "回来了");
    sendText(*wang, "w2", "在吗");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 2; }));
    clock_->runUntilIdle();
    // One receiver per kind: each message counted and sounded once.
    EXPECT_EQ(unreadOf("10003_1001"), 2);
    EXPECT_EQ(delegate->sounds, 2);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 2);
}

TEST_F(EngineSessionTest, NoNetworkLogsOutAndItsReturnFetchesWhatCameMeanwhile)
{
    started();
    using foundation::NetworkStatus;
    foundation::Reachability::setStatusOverride(NetworkStatus::NotReachable);
    ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
    EXPECT_EQ(engine->networkStatus(), 0);
    EXPECT_EQ(delegate->networkRows, std::vector<bool> { true });

    auto wang = peer(kWangNode);
    auto zhao = peer(kZhaoNode);
    sendText(*wang, "w1", "一条");
    for (int i = 1; i <= 5; ++i)
        sendText(*zhao, "z" + std::to_string(i), "第" + std::to_string(i) + "条");
    ASSERT_TRUE(wang->roundTrip());
    ASSERT_TRUE(zhao->roundTrip());
    ASSERT_EQ(server_->offlineCount(kMeNode), 6);
    EXPECT_EQ(engine->isSessionExistWithID("10005_1001"), nullptr);

    foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(waitUntil([&] {
        return unreadOf("10005_1001") == 5 && unreadOf("10003_1001") == 1;
    })) << unreadOf("10005_1001")
        << " " << unreadOf("10003_1001");
    EXPECT_EQ(delegate->networkRows, (std::vector<bool> { true, false }));
    EXPECT_EQ(delegate->titles.back(), "消息");
    auto stored = store_->messagesWithSessionID("10005_1001", 0, 10);
    std::vector<std::string> bodies;
    for (const auto& m : stored)
        bodies.push_back(m->msg);
    EXPECT_EQ(bodies, (std::vector<std::string> { "第1条", "第2条", "第3条", "第4条", "第5条" }));
    auto zhaoRow = engine->isSessionExistWithID("10005_1001");
    ASSERT_NE(zhaoRow, nullptr);
    EXPECT_EQ(zhaoRow->sessionName, "赵六");
}

TEST_F(EngineSessionTest, AKickOffLogsOutOnceWithOneAlert)
{
    started();
    ASSERT_TRUE(server_->kickOff(kMeNode));
    ASSERT_TRUE(waitUntil([&] { return !delegate->alerts.empty(); }));
    ASSERT_EQ(delegate->alerts.size(), 1u);
    EXPECT_EQ(delegate->alerts[0].kind, JTEngineAlert::KickOff);
    EXPECT_NE(delegate->alerts[0].text.find("00:00"), std::string::npos);  // the clock's HH:mm
    EXPECT_TRUE(engine->isDisConnect());

    // Logged out: nothing logs in again and a second kick finds no stream.
    clock_->runFor(120);
    clock_->runUntilIdle();
    EXPECT_FALSE(server_->isOnline(kMeNode));
    EXPECT_FALSE(server_->kickOff(kMeNode));
    EXPECT_EQ(delegate->alerts.size(), 1u);
    EXPECT_EQ(authAttempts(), 1);
}

// Receiving -------------------------------------------------------------------------------------

TEST_F(EngineSessionTest, APeersTextsListItsConversationOnTopWithNameAndUnread)
{
    started();
    auto zhao = peer(kZhaoNode);
    sendText(*zhao, "z1", "早");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10005_1001") == 1; }));
    auto wang = peer(kWangNode);
    for (const char* body : { "一", "二", "三" })
        sendText(*wang, body, body);
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") == 3; }));
    clock_->runUntilIdle();

    ASSERT_EQ(engine->norSessionArray().size(), 2u);
    auto top = engine->norSessionArray().front();
    EXPECT_EQ(top->sessionID, "10003_1001");
    EXPECT_EQ(top->sessionName, "王五");
    EXPECT_NE(top->sessionDetailText.find("三"), std::string::npos);
    EXPECT_EQ(delegate->tabBadge, std::optional<std::string>("4"));

    // The open chat takes the next one: no unread, no sound.
    auto chat = std::make_shared<RecordingChat>("10003_1001");
    JTConversationEngineTestApi::setChat(*engine, chat);
    int sounds = delegate->sounds;
    sendText(*wang, "four", "四");
    ASSERT_TRUE(waitUntil([&] { return !chat->received.empty(); }));
    EXPECT_EQ(chat->received[0]->msg, "四");
    EXPECT_EQ(unreadOf("10003_1001"), 0);
    EXPECT_EQ(delegate->sounds, sounds);
}

TEST_F(EngineSessionTest, AGroupWhoseDetailNeverComesHoldsTheGateUntilTheDeadlineOnce)
{
    const std::string group = "7001";
    ASSERT_TRUE(
        server_->addGroup({ group, kKey, "项目组", kWangNode, { kWangNode, kMeNode }, {} }));
    started();
    // The group detail's answers are swallowed.
    server_->addReplyRule({ "P7gO9-Ios17", 0, true, -1 });
    auto wang = peer(kWangNode);
    wang->send("<message type='groupchat' id='g1' to='" + group + "#" + kKey
        + "@group.orbalt.test'><body>开会</body></message>");
    ASSERT_TRUE(waitUntil([&] { return receivedFrom(kMeNode, "P7gO9-Ios17") == 1; }));
    sendText(*wang, "after", "后面的");
    ASSERT_TRUE(wang->roundTrip());
    ASSERT_TRUE(waitUntil([&] { return JTConversationEngineTestApi::waiting(*engine) == 1; }));

    clock_->runFor(29.5);
    clock_->runUntilIdle();
    EXPECT_TRUE(JTConversationEngineTestApi::gateHeld(*engine));
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 0);

    clock_->runFor(1);
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") == 1; }));
    clock_->runUntilIdle();
    EXPECT_FALSE(JTConversationEngineTestApi::gateHeld(*engine));
    EXPECT_EQ(JTConversationEngineTestApi::livedTasks(*engine), 0u);
    // The group stays temporary and unlisted; its message is kept.
    EXPECT_EQ(engine->isSessionExistWithID(group), nullptr);
    EXPECT_EQ(store_->messageCountWithSession(group), 1);
    EXPECT_EQ(receivedFrom(kMeNode, "P7gO9-Ios17"), 1);
}

}  // namespace
}  // namespace enginetest

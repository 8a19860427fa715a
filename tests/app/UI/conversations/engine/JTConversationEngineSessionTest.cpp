// The engine over the real IM library against the IM stand-in on loopback: login titles, the
// push subscription, a refused password, background and foreground, the network going and
// coming back with offline announcements, kick-offs, texts from real peers and a group whose
// detail never comes. Real waits are for socket I/O only and end on what arrived; every time-out
// runs on the virtual clock.
#include "tests/app/UI/conversations/engine/EngineSessionSupport.h"

#include "app/UI/Mail_Nav/engine/JTMailNotifications.h"
#include "app/UI/Mail_Nav/engine/JTMailPayloads.h"
#include "app/account/JTAccountNotifications.h"
#include "app/api/JTCredentialStore.h"
#include "app/api/JTPlatformAPI.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/ApplicationNotifications.h"
#include "platform/mail/MailError.h"
#include "tests/app/service/StandInPlatform.h"
#include "tests/support/Settle.h"
#include "testservers/proxy/FaultProxy.h"

#include "platform/foundation/UserDefaults.h"

#include <filesystem>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {
namespace {

// Life cycle ------------------------------------------------------------------------------------

TEST_F(EngineSessionTest, LoginShowsConnectingThenConnectedAndSubscribesPush)
{
    started();
    // The whole list is compared, not just its last entry, so a repeated title or one that comes
    // in the other order fails here.
    EXPECT_EQ(delegate->titles, (std::vector<std::string> { "消息 (连接中)", "消息" }));
    EXPECT_FALSE(engine->isDisConnect());
    // Both conditions are needed: the log also holds other traffic, and the word "product" is what
    // picks out the push subscription. The ten seconds are real time and only bound the wait,
    // which ends as soon as a match arrives.
    ASSERT_TRUE(server_->waitForReceived(
        [](const imserver::Received& r) {
            return r.user == kMeNode && r.text.find("product") != std::string::npos;
        },
        std::chrono::seconds(10)));
}

TEST_F(EngineSessionTest, ARefusedPasswordShowsNotConnectedAndIsNotRetried)
{
    // Set before started(), since the login begun there is the one that must be refused. The
    // expected title is passed in because this login does not reach the connected one.
    ImServiceSettings::current().imPassword = "wrong";
    started("消息 (未连接)");
    EXPECT_EQ(authAttempts(), 1);

    // Ten minutes of virtual time let a wrongly armed retry timer come due, and the drain after it
    // runs whatever that timer queued. Without both, the unchanged count below would prove little.
    clock_->runFor(600);
    clock_->runUntilIdle();
    // A retry would have opened a stream and sent a second authentication by now; the
    // stand-in's log is written before it answers, so the count is final. The refused
    // stream's socket may close a moment after the client gave up on it.
    EXPECT_TRUE(waitUntil([&] { return server_->xmppConnectionCount() == 0; }));
    EXPECT_EQ(authAttempts(), 1);
    EXPECT_EQ(delegate->titles.back(), "消息 (未连接)");
}

TEST_F(EngineSessionTest, BackgroundCyclesLogOutAndInAndLaterMessagesComeOnce)
{
    started();
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The login in started() has already given one connected title, so cycle n must end with n + 1
    // of them: 2, 3 and 4.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        center.post(foundation::kApplicationWillResignActiveNotification);
        // The logout has to reach the server before the app becomes active again. Otherwise the
        // online check further down could be met by the old stream and not by the new login.
        ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
        center.post(foundation::kApplicationDidBecomeActiveNotification);
        auto connected
            = [&] { return std::count(delegate->titles.begin(), delegate->titles.end(), "消息"); };
        ASSERT_TRUE(waitUntil([&] { return connected() >= cycle + 1; }));
        // The server marks the user online at bind, slightly ahead of the client, so both ends are
        // asked before the test goes on.
        ASSERT_TRUE(waitUntil([&] {
            return server_->isOnline(kMeNode) && XMPPManager::defaultManager()->isLogined();
        }));
        ASSERT_TRUE(testsupport::imRoundTrip());
        clock_->runUntilIdle();
        // The wait above accepts more titles than expected so that it can end; the exact
        // comparison comes after the round trip and the drain, when a surplus title would already
        // be in the list.
        EXPECT_EQ(connected(), cycle + 1) << "one connected title per login";
    }
    // One login from started() plus one for each of the three cycles.
    EXPECT_EQ(authAttempts(), 4);

    auto wang = peer(kWangNode);
    sendText(*wang, "w1", "回来了");
    sendText(*wang, "w2", "在吗");
    // Waiting for at least two and comparing for exactly two after settling is what exposes
    // duplicates. If the four logins had each left a receiver registered, two texts would count as
    // more than two here.
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 2; }));
    ASSERT_TRUE(receiveSettled());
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
    // The delegate is told once that the network row is to be shown. The matching false is
    // expected only after the network returns, which the second comparison of this list checks.
    EXPECT_EQ(delegate->networkRows, std::vector<bool> { true });

    auto wang = peer(kWangNode);
    auto zhao = peer(kZhaoNode);
    sendText(*wang, "w1", "一条");
    for (int i = 1; i <= 5; ++i)
        sendText(*zhao, "z" + std::to_string(i), "第" + std::to_string(i) + "条");
    // Each peer's round trip makes sure the server has taken that peer's texts before its offline
    // store is counted: one from the first peer and five from the second make six.
    ASSERT_TRUE(wang->roundTrip());
    ASSERT_TRUE(zhao->roundTrip());
    ASSERT_EQ(server_->offlineCount(kMeNode), 6);
    // With no row before the network returns, the row found at the end of the test must have come
    // from the offline fetch.
    EXPECT_EQ(engine->isSessionExistWithID("10005_1001"), nullptr);

    // Kept as a base so that the later difference covers just the six offline messages, whatever
    // sounded before.
    const int soundsBefore = delegate->sounds;
    foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(waitUntil([&] {
        return unreadOf("10005_1001") >= 5 && unreadOf("10003_1001") >= 1;
    })) << unreadOf("10005_1001")
        << " " << unreadOf("10003_1001");
    // The offline page answered and every merge back, then the queues and the clock.
    ASSERT_TRUE(waitUntil([&] { return server_->offlineCount(kMeNode) == 0; }));
    ASSERT_TRUE(receiveSettled());
    EXPECT_EQ(unreadOf("10005_1001"), 5);
    EXPECT_EQ(unreadOf("10003_1001"), 1);
    EXPECT_EQ(store_->messageCountWithSession("10005_1001"), 5);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
    EXPECT_EQ(delegate->sounds - soundsBefore, 6);
    EXPECT_EQ(delegate->networkRows, (std::vector<bool> { true, false }));
    EXPECT_EQ(delegate->titles.back(), "消息");
    // The bodies are compared as a sequence because counts alone would not notice offline messages
    // that were stored in a different order from the one they were sent in.
    auto stored = store_->messagesWithSessionID("10005_1001", 0, 10);
    std::vector<std::string> bodies;
    for (const auto& m : stored)
        bodies.push_back(m->msg);
    EXPECT_EQ(bodies, (std::vector<std::string> { "第1条", "第2条", "第3条", "第4条", "第5条" }));
    auto zhaoRow = engine->isSessionExistWithID("10005_1001");
    ASSERT_NE(zhaoRow, nullptr);
    // The texts arrive under the node 10005_1001, yet the new row must carry the person's name and
    // not that id.
    EXPECT_EQ(zhaoRow->sessionName, "赵六");
}

TEST_F(EngineSessionTest, AKickOffLogsOutOnceWithOneAlert)
{
    started();
    // A true result means a stream was there to be kicked. The same call further down must return
    // false, which shows that the client did not come back.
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

// The link to the server runs through the fault proxy.
class EngineCutTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the proxy needs the server's port as its target.
        // Advertising the proxy's port then sends the client through the proxy, while the server
        // keeps listening on its own port.
        EngineSessionTest::SetUp();
        proxy_ = std::make_unique<faultproxy::FaultProxy>("127.0.0.1", server_->xmppPort());
        ASSERT_TRUE(proxy_->start());
        server_->setAdvertisedXmppPort(proxy_->port());
    }
    void TearDown() override
    {
        // The base fixture is torn down while the proxy still runs, so the session does not see
        // its link vanish in the middle of its own shutdown.
        EngineSessionTest::TearDown();
        proxy_->stop();
    }
    // Counts the logins the engine itself has started, since each of them shows this title. A
    // reconnection made by the library adds none, and the two tests below tell the two apart by
    // this number.
    [[nodiscard]] long connecting() const
    {
        return std::count(delegate->titles.begin(), delegate->titles.end(), "消息 (连接中)");
    }
    std::unique_ptr<faultproxy::FaultProxy> proxy_;
};

TEST_F(EngineCutTest, ACutDuringALoginStartsTheNextLoginAtOnce)
{
    started();
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(foundation::kApplicationWillResignActiveNotification);
    ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
    // Read after the logout is complete, so the connections counted from here on belong to the
    // next login and its repeats. With one connection so far, the wait below ends at four.
    std::size_t before = proxy_->acceptedCount();

    // Every connection of the next login is reset as it opens. No virtual time passes, so
    // only the engine's own login on the drop can open the next ones.
    proxy_->setRejectNew(true);
    // Posted after the proxy has begun to reject; in the other order the first connection could
    // slip through and the login would simply succeed.
    center.post(foundation::kApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(waitUntil([&] { return proxy_->acceptedCount() >= before + 3; }));
    // One title from started() and one for each of at least three rejected logins. It is a lower
    // bound because the engine goes on trying while the test reads the list.
    EXPECT_GE(connecting(), 4);
    proxy_->setRejectNew(false);
    // Nothing has to prompt the engine once the proxy accepts again: one of the attempts already
    // following each other gets through and ends the series.
    ASSERT_TRUE(
        waitUntil([&] { return server_->isOnline(kMeNode) && delegate->titles.back() == "消息"; }));
    EXPECT_TRUE(delegate->alerts.empty());
    EXPECT_FALSE(engine->isDisConnect());
}

TEST_F(EngineCutTest, ACutOfALiveSessionIsMendedByTheLibrarysReconnection)
{
    started();
    // Shows that the session really runs through the proxy. Otherwise the cut below would touch
    // nothing and the later counts would mean nothing.
    ASSERT_EQ(proxy_->acceptedCount(), 1u);
    proxy_->cutAll();
    ASSERT_TRUE(waitUntil([&] { return !XMPPManager::defaultManager()->isLogined(); }));
    // Runs what the drop has queued without reaching the library's reconnection, which is why the
    // proxy must still show a single accepted connection afterwards.
    clock_->runUntilIdle();
    // A drop outside a login is not reported: the engine starts no login of its own.
    EXPECT_EQ(connecting(), 1);
    EXPECT_EQ(proxy_->acceptedCount(), 1u);

    // This step of virtual time lets the library's reconnection come due. The second
    // authentication awaited below can therefore be put down to it and not to the engine.
    clock_->runFor(1.1);
    // The server counts the user online at bind, a moment before the client has its answer.
    ASSERT_TRUE(waitUntil([&] {
        return authAttempts() >= 2 && server_->isOnline(kMeNode)
            && XMPPManager::defaultManager()->isLogined();
    }));
    ASSERT_TRUE(testsupport::imRoundTrip());
    clock_->runUntilIdle();
    EXPECT_EQ(authAttempts(), 2) << "one reconnection";
    EXPECT_EQ(connecting(), 1);
    EXPECT_EQ(delegate->titles.back(), "消息");
    // The receivers of the first login still take what comes, each once.
    auto wang = peer(kWangNode);
    sendText(*wang, "after-cut", "断线后");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    ASSERT_TRUE(receiveSettled());
    EXPECT_EQ(unreadOf("10003_1001"), 1);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
    EXPECT_EQ(delegate->sounds, 1);
}

TEST_F(EngineSessionTest, ADeletedAccountIsOnlyLogged)
{
    std::vector<std::string> posted;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // Registered before started() so that a notice posted during the login would be caught too.
    // The callback writes to a local vector, hence the removal of the observation before the
    // checks.
    auto watch = center.addObserver(this, kJTTokenExpiredNotification,
        [&](const foundation::Notification& n) { posted.push_back(n.name); });
    started();
    ASSERT_TRUE(server_->deleteAccount(kMeNode));
    ASSERT_TRUE(waitUntil([&] { return !XMPPManager::defaultManager()->isLogined(); }));
    // A delayed sign-out or alert gets two virtual minutes to show itself; the checks below are
    // for things that must not happen, so they need this margin.
    clock_->runFor(120);
    clock_->runUntilIdle();
    center.removeObservation(watch);
    EXPECT_TRUE(delegate->alerts.empty());
    EXPECT_TRUE(posted.empty()) << "the user is not signed out";
    EXPECT_FALSE(engine->isStopped());
}

TEST_F(EngineSessionTest, AFailedMailLoginKeepsItsText)
{
    started();
    EXPECT_EQ(engine->mailLoginFailureText(), "");
    // An authentication error has a text of its own. Another error code and a notification that
    // carries no error both fall back to the general one.
    struct Case {
        foundation::Value error;
        const char* text;
    };
    for (const Case& c : std::vector<Case> {
             { boxed(mail::makeError(mail::ErrorCode::Authentication, "no")), "账号密码错误" },
             { boxed(mail::makeError(mail::ErrorCode::Connection, "down")), "登录失败" },
             { foundation::Value(), "登录失败" } }) {
        SCOPED_TRACE(c.text);
        // The text is read straight after the post with no settling in between, so the engine has
        // to take the failure while the notification is being delivered.
        foundation::NotificationCenter::defaultCenter().post(mailntf::kLoadAccountFail,
            foundation::Value("alice@orbalt.test"), { { mailntf::kUserInfoKey, c.error } });
        EXPECT_EQ(engine->mailLoginFailureText(), c.text);
    }
}

// Kick-off answered with "重新登录": the saved phone and password sign in at the platform
// stand-in again, then the IM session comes back.
class EngineReloginTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        std::string error;
        platform_ = servicetest::startStandInPlatform(error);
        ASSERT_NE(platform_, nullptr) << error;
        // Only the phone number is saved here. The password is left to each test, because it
        // decides whether the new sign-in succeeds.
        ASSERT_TRUE(foundation::UserDefaults::standard()->setObject(
            foundation::Value("13800000001"), kJTSaveLoginPhoneKey));
        auto& center = foundation::NotificationCenter::defaultCenter();
        // Both outcomes go into the same list, so comparing it with one name proves that this
        // outcome came once and that the other did not come at all.
        for (const char* name : { kZIDLoginSuccessNtf, kJTTokenExpiredNotification })
            watches_.push_back(center.addObserver(this, name,
                [this](const foundation::Notification& n) { posted.push_back(n.name); }));
    }
    void TearDown() override
    {
        for (auto id : watches_)
            foundation::NotificationCenter::defaultCenter().removeObservation(id);
        JTCredentialStore::setSavedLoginPassword(std::nullopt);
        EngineSessionTest::TearDown();
        JTPlatformAPI::setPlatformUrl(nullptr);
        platform_.reset();
    }

    // Kicked off, then "重新登录" answered.
    void kickedAndRelogging()
    {
        started();
        ASSERT_TRUE(server_->kickOff(kMeNode));
        ASSERT_TRUE(waitUntil([&] { return !delegate->alerts.empty(); }));
        ASSERT_EQ(delegate->alerts.back().kind, JTEngineAlert::KickOff);
        // Answer 1 chooses the new sign-in. The loading text is checked without a wait, so it must
        // be shown before alertAnswered returns and not when the platform replies.
        engine->alertAnswered(JTEngineAlert::KickOff, 1);
        EXPECT_EQ(delegate->loadings, std::vector<std::string> { "正在登录" });
    }

    std::unique_ptr<platformserver::PlatformServer> platform_;
    std::vector<foundation::ObservationID> watches_;
    std::vector<std::string> posted;
};

TEST_F(EngineReloginTest, TheSavedCredentialsConnectAgain)
{
    JTCredentialStore::setSavedLoginPassword("zhangwei-pass1");
    kickedAndRelogging();
    ASSERT_TRUE(waitUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(posted, std::vector<std::string> { kZIDLoginSuccessNtf });
    // The success notification reports the platform sign-in. The IM session follows it on another
    // connection and needs a wait of its own.
    ASSERT_TRUE(
        waitUntil([&] { return server_->isOnline(kMeNode) && delegate->titles.back() == "消息"; }));
    // One dismissal for the one loading text, so the indicator neither stays up nor is taken down
    // twice.
    EXPECT_EQ(delegate->dismissals, 1);
    EXPECT_FALSE(engine->isDisConnect());
    EXPECT_EQ(delegate->alerts.size(), 1u);

    auto wang = peer(kWangNode);
    sendText(*wang, "back", "又连上了");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    ASSERT_TRUE(receiveSettled());
    EXPECT_EQ(unreadOf("10003_1001"), 1);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
    EXPECT_EQ(delegate->sounds, 1);
}

TEST_F(EngineReloginTest, AWrongSavedPasswordShowsTheErrorThenSignsOutKeepingTheFolder)
{
    auto docs = NSUtil::userDocumentsDir(kUser, kCorp);
    ASSERT_TRUE(docs);
    // A folder with something in it is created up front so that its survival after the sign-out
    // can be checked at the end.
    std::filesystem::create_directories(*docs + "/IM_Cache/10003_1001");
    JTCredentialStore::setSavedLoginPassword("not-the-password");
    kickedAndRelogging();
    ASSERT_TRUE(waitUntil([&] { return delegate->alerts.size() >= 2; }));
    // The second alert may arrive while other work is still under way. Network and clock are
    // drained so that a third alert or an early sign-out would show in the checks that follow.
    ASSERT_TRUE(testsupport::settleNetwork());
    clock_->runUntilIdle();
    ASSERT_EQ(delegate->alerts.size(), 2u);
    EXPECT_EQ(delegate->alerts[1].kind, JTEngineAlert::ReloginFailed);
    EXPECT_FALSE(delegate->alerts[1].text.empty());
    EXPECT_EQ(delegate->dismissals, 1);
    EXPECT_TRUE(posted.empty()) << "nothing happens before the alert is answered";
    EXPECT_FALSE(server_->isOnline(kMeNode));

    engine->alertAnswered(JTEngineAlert::ReloginFailed, 0);
    EXPECT_EQ(posted, std::vector<std::string> { kJTTokenExpiredNotification });
    EXPECT_TRUE(std::filesystem::exists(*docs + "/IM_Cache/10003_1001"));
    // The one attempt is the login from started(): a sign-in refused by the platform must not lead
    // on to an IM login.
    EXPECT_EQ(authAttempts(), 1);
}

// Receiving -------------------------------------------------------------------------------------

TEST_F(EngineSessionTest, APeersTextsListItsConversationOnTopWithNameAndUnread)
{
    started();
    auto zhao = peer(kZhaoNode);
    sendText(*zhao, "z1", "早");
    // Two peers write over separate streams, so the first text is awaited before the second peer
    // starts. This fixes the arrival order on which the check of the top row depends.
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10005_1001") >= 1; }));
    auto wang = peer(kWangNode);
    for (const char* body : { "一", "二", "三" })
        sendText(*wang, body, body);
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 3; }));
    ASSERT_TRUE(receiveSettled());

    EXPECT_EQ(unreadOf("10005_1001"), 1);
    EXPECT_EQ(unreadOf("10003_1001"), 3);
    EXPECT_EQ(store_->messageCountWithSession("10005_1001"), 1);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 3);
    EXPECT_EQ(delegate->sounds, 4);
    ASSERT_EQ(engine->norSessionArray().size(), 2u);
    auto top = engine->norSessionArray().front();
    EXPECT_EQ(top->sessionID, "10003_1001");
    EXPECT_EQ(top->sessionName, "王五");
    EXPECT_NE(top->sessionDetailText.find("三"), std::string::npos);
    // The badge adds up the unread counts of both conversations, 1 + 3.
    EXPECT_EQ(delegate->tabBadge, std::optional<std::string>("4"));

    // The open chat takes the next one: no unread, no sound.
    auto chat = std::make_shared<RecordingChat>("10003_1001");
    JTConversationEngineTestApi::setChat(*engine, chat);
    int sounds = delegate->sounds;
    sendText(*wang, "four", "四");
    // The chat's own list is the signal to wait on, because a message taken by an open chat raises
    // neither the unread count nor the number of sounds.
    ASSERT_TRUE(waitUntil([&] { return !chat->received.empty(); }));
    ASSERT_TRUE(receiveSettled());
    ASSERT_EQ(chat->received.size(), 1u);
    EXPECT_EQ(chat->received[0]->msg, "四");
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 4);
    // The three unread texts from before are gone as well, not just the new one left uncounted.
    EXPECT_EQ(unreadOf("10003_1001"), 0);
    EXPECT_EQ(delegate->sounds, sounds);
}

TEST_F(EngineSessionTest, AGroupWhoseDetailNeverComesHoldsNoOtherMessage)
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
    // Once the detail request has reached the server, the engine is known to be waiting on the
    // group. The next text is sent only then, so it truly arrives behind the stalled one.
    ASSERT_TRUE(waitUntil([&] { return receivedFrom(kMeNode, "P7gO9-Ios17") >= 1; }));
    sendText(*wang, "after", "后面的");
    ASSERT_TRUE(wang->roundTrip());
    // The text behind the silent group is listed without waiting for it.
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    // The group's room stays loading: the barrier leaves it out.
    ASSERT_TRUE(testsupport::imRoundTrip());
    // No merge in flight, but one task still alive below: the ordinary text is finished, and what
    // remains is the group waiting for its detail. Its message is already in the store.
    ASSERT_TRUE(
        waitUntil([&] { return JTConversationEngineTestApi::mergesInFlight(*engine) == 0; }));
    clock_->runUntilIdle();
    EXPECT_EQ(unreadOf("10003_1001"), 1);
    EXPECT_EQ(store_->messageCountWithSession(group), 1);
    EXPECT_EQ(JTConversationEngineTestApi::livedTasks(*engine), 1u);

    // Moves the clock past the time-out for the group detail, which is what takes the number of
    // living tasks from one to zero.
    clock_->runFor(31);
    clock_->runUntilIdle();
    EXPECT_EQ(JTConversationEngineTestApi::mergesInFlight(*engine), 0);
    EXPECT_EQ(JTConversationEngineTestApi::livedTasks(*engine), 0u);
    // The group stays temporary and unlisted; its message is kept.
    EXPECT_EQ(engine->isSessionExistWithID(group), nullptr);
    EXPECT_EQ(store_->messageCountWithSession(group), 1);
    // One request over the whole test, so the time-out gives up on the detail and does not ask for
    // it again.
    EXPECT_EQ(receivedFrom(kMeNode, "P7gO9-Ios17"), 1);
}

}  // namespace
}  // namespace enginetest

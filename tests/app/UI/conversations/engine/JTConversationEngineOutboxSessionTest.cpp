// The stored row as the outbox, against the IM stand-in: own messages an earlier run left
// sending are sent again under their ids after the login (or failed when too old), a forward
// and a chat text made while offline end sent once when the network returns, and offline
// messages reach the list once each with one alert each.
#include "tests/app/UI/conversations/engine/EngineSessionSupport.h"

#include "app/UI/conversations/engine/JTForwardSender.h"
#include "app/UI/conversations/engine/JTMessageMerger.h"
#include "app/UI/conversations/engine/JTSendSettler.h"
#include "platform/foundation/ApplicationNotifications.h"

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {
namespace {

class EngineOutboxTest : public EngineSessionTest {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        watch_ = foundation::NotificationCenter::defaultCenter().addObserver(
            this, JTForwardSender::kCompleteNtf, [this](const foundation::Notification& n) {
                auto m = n.userInfo.get("messageModel").objectAs<MessageModel>();
                completes.push_back(
                    m ? m->messageID + ":" + std::to_string(m->msgSendState) : std::string("null"));
            });
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObservation(watch_);
        EngineSessionTest::TearDown();
    }

    // An own text to 王五 as a run killed mid-send leaves it: stored, state 1, `age` seconds old.
    std::shared_ptr<MessageModel> leftSending(const std::string& body, double age)
    {
        auto m = MessageModel::create();
        m->to = "10003_1001";
        m->chatType = MessageModel::kChatSingle;
        m->fileType = MessageModel::kText;
        m->msg = body;
        m->msgSendState = 1;
        m->timeStamp = static_cast<std::int64_t>(clock_->now() - age);
        EXPECT_TRUE(JTMessageMerger::merge(*store_, m).isNew);
        return m;
    }
    [[nodiscard]] std::int64_t stateOf(const std::string& id) const
    {
        auto row = store_->messageWithID(id);
        return row ? row->msgSendState : -1;
    }
    // The copies of `id` the peer got, after a round trip through the server.
    [[nodiscard]] static std::size_t copiesOf(
        testsupport::RawXmppClient& peer, const std::string& id)
    {
        auto got = peer.takeBeforeBarrier();
        EXPECT_TRUE(got);
        if (!got)
            return 0;
        return static_cast<std::size_t>(std::count_if(got->begin(), got->end(),
            [&](const auto& s) { return s.name == "message" && s.attr("id") == id; }));
    }

    std::vector<std::string> completes;

private:
    foundation::ObservationID watch_ {};
};

TEST_F(EngineOutboxTest, MessagesLeftSendingGoOutOnceAfterTheLoginOrFailWhenTooOld)
{
    auto wang = peer(kWangNode);
    auto fresh = leftSending("杀掉前没发出去", 30);
    auto old = leftSending("太久以前的", 301);
    started();

    ASSERT_TRUE(waitUntil([&] { return stateOf(fresh->messageID) != 1; }));
    ASSERT_TRUE(waitUntil([&] { return completes.size() >= 2; }));
    clock_->runUntilIdle();
    EXPECT_EQ(stateOf(fresh->messageID), 0);
    EXPECT_EQ(stateOf(old->messageID), 2);
    std::vector<std::string> expected { old->messageID + ":2", fresh->messageID + ":0" };
    EXPECT_EQ(completes, expected);
    EXPECT_EQ(copiesOf(*wang, fresh->messageID), 1u);
    EXPECT_EQ(receivedFrom(kMeNode, old->messageID), 0) << "too old to be sent by itself";

    // A second login (back from the background) sends nothing again.
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(foundation::kApplicationWillResignActiveNotification);
    ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
    center.post(foundation::kApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(signedInOnBothSides());
    clock_->runUntilIdle();
    EXPECT_EQ(completes, expected);
    EXPECT_EQ(copiesOf(*wang, fresh->messageID), 0u);
}

// Sent before the kill and delivered, but the receipt never came back: sent again under the
// same id, the peer's app keeps one (its store and the library drop the repeat), the row ends
// sent.
TEST_F(EngineOutboxTest, AMessageTheServerHadAlreadyIsSentAgainUnderItsId)
{
    auto wang = peer(kWangNode);
    auto sent = leftSending("服务器已收到", 10);
    // What the killed run put on the wire.
    auto me = peer(kMeNode);
    me->send("<message type='chat' id='" + sent->messageID + "' to='" + std::string(kWangNode)
        + "@orbalt.test/Smack'><body>服务器已收到</body><request xmlns='urn:xmpp:receipts'/>"
          "</message>");
    ASSERT_TRUE(me->roundTrip());
    EXPECT_EQ(copiesOf(*wang, sent->messageID), 1u);
    me->close();

    started();
    ASSERT_TRUE(waitUntil([&] { return stateOf(sent->messageID) != 1; }));
    clock_->runUntilIdle();
    EXPECT_EQ(stateOf(sent->messageID), 0);
    EXPECT_EQ(completes, std::vector<std::string> { sent->messageID + ":0" });
    // On the wire it comes twice; the id is what lets the peer's app keep it once.
    EXPECT_EQ(copiesOf(*wang, sent->messageID), 1u);
}

// A forward and a chat text made while the network is down: each shows failed at once (its
// retry mark) while the library keeps trying it; after the network returns and the library
// signs in again, its next try sends each once, and the rows end sent.
TEST_F(EngineOutboxTest, AForwardAndATextMadeOfflineEndSentOnceWhenTheNetworkReturns)
{
    auto wang = peer(kWangNode);
    started();
    using foundation::NetworkStatus;
    foundation::Reachability::setStatusOverride(NetworkStatus::NotReachable);
    ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));

    // The forward, as the chat's forward screen posts it.
    auto contact = std::make_shared<JTContacter>();
    contact->contacterID = "10003";
    contact->name = "王五";
    foundation::Dictionary info;
    info.set(kUserInfoKey, foundation::Array { foundation::Value(contact) });
    info.set("messageContentKey", foundation::Value("转发的话"));
    foundation::NotificationCenter::defaultCenter().post(JTForwardSender::kTextNtf, {}, info);
    // The chat's own text: stored sending, then handed to the bridge through a settler.
    auto text = MessageModel::create();
    text->to = "10003_1001";
    text->msg = "离线时打的字";
    text->msgSendState = 1;
    ASSERT_TRUE(JTMessageMerger::merge(*store_, text).isNew);
    JTSendSettler::Send send;
    send.store = store_;
    send.record = text;
    auto settler = JTSendSettler::begin(std::move(send));
    ASSERT_NE(settler, nullptr);
    JTIM_SDK_Manager::sendTextMessage(text, settler->progressBlock(), settler->resultBlock());
    settler.reset();
    clock_->runFor(30);
    clock_->runUntilIdle();

    auto rows = store_->messagesWithSessionID("10003_1001", 0, 10);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        EXPECT_EQ(row->msgSendState, 2) << row->msg << ": failed as the user sees it";
        EXPECT_EQ(std::count(completes.begin(), completes.end(), row->messageID + ":2"), 1);
    }
    EXPECT_EQ(completes.size(), 2u);

    foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    // Else the library's try could find itself logged out and wait another period.
    ASSERT_TRUE(signedInOnBothSides());
    // The library's next try after the login hands both over.
    clock_->runFor(NRIMChatManager::kRetryPeriodSeconds + 1);
    ASSERT_TRUE(waitUntil([&] { return completes.size() >= 4; }));
    clock_->runUntilIdle();
    rows = store_->messagesWithSessionID("10003_1001", 0, 10);
    ASSERT_EQ(rows.size(), 2u);
    auto got = wang->takeBeforeBarrier();
    ASSERT_TRUE(got);
    for (const auto& row : rows) {
        SCOPED_TRACE(row->msg);
        EXPECT_EQ(row->msgSendState, 0);
        EXPECT_EQ(std::count_if(got->begin(), got->end(),
                      [&](const auto& s) { return s.attr("id") == row->messageID; }),
            1);
        EXPECT_EQ(std::count(completes.begin(), completes.end(), row->messageID + ":0"), 1);
    }
    EXPECT_EQ(completes.size(), 4u);
}

// Six messages while offline, five from one peer and one from another: each reaches its
// conversation once, counted and alerted once, however many ways it arrives (the count-1
// announcement, the offline page, the receive block).
TEST_F(EngineOutboxTest, OfflineMessagesArriveOnceEachWithOneAlertEach)
{
    started();
    using foundation::NetworkStatus;
    foundation::Reachability::setStatusOverride(NetworkStatus::NotReachable);
    ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
    auto wang = peer(kWangNode);
    auto zhao = peer(kZhaoNode);
    sendText(*wang, "w1", "一条");
    for (int i = 1; i <= 5; ++i)
        sendText(*zhao, "z" + std::to_string(i), "第" + std::to_string(i) + "条");
    ASSERT_TRUE(wang->roundTrip());
    ASSERT_TRUE(zhao->roundTrip());
    ASSERT_EQ(server_->offlineCount(kMeNode), 6);
    const int soundsBefore = delegate->sounds;

    foundation::Reachability::setStatusOverride(NetworkStatus::ReachableViaWiFi);
    ASSERT_TRUE(
        waitUntil([&] { return unreadOf("10005_1001") >= 5 && unreadOf("10003_1001") >= 1; }));
    // Everything the login brings has been handed over once the offline page was answered and
    // every merge is back; then the queues and the clock settle.
    ASSERT_TRUE(waitUntil([&] {
        return server_->offlineCount(kMeNode) == 0
            && JTConversationEngineTestApi::mergesInFlight(*engine) == 0;
    }));
    clock_->runFor(1);
    clock_->runUntilIdle();

    EXPECT_EQ(unreadOf("10005_1001"), 5);
    EXPECT_EQ(unreadOf("10003_1001"), 1);
    EXPECT_EQ(store_->messageCountWithSession("10005_1001"), 5);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
    EXPECT_EQ(store_->sessionWithID("10005_1001")->unReadCount, 5);
    EXPECT_EQ(delegate->sounds - soundsBefore, 6);
    EXPECT_EQ(delegate->tabBadge, std::optional<std::string>("6"));
}

// What reaches the list is acknowledged to the server only once its row is stored: while the
// writer is held, the server has no acknowledgement; once it runs, one.
TEST_F(EngineOutboxTest, AMessageIsAcknowledgedOnlyOnceItsRowIsStored)
{
    auto wang = peer(kWangNode);
    started();
    auto acks = [&](const std::string& id) {
        auto all = server_->received();
        return std::count_if(all.begin(), all.end(), [&](const auto& r) {
            return r.channel == "xmpp" && r.user == kMeNode
                && r.text.find("urn:ravo:xmpp:receipts") != std::string::npos
                && r.text.find(id) != std::string::npos;
        });
    };
    std::promise<void> release;
    JTConversationEngineTestApi::holdWriter(*engine, release.get_future().share());
    sendText(*wang, "held1", "写入之前");
    ASSERT_TRUE(wang->roundTrip());
    // Everything the server sent the user has been handled once a request of the user's own
    // comes back.
    ASSERT_TRUE(
        waitUntil([&] { return JTConversationEngineTestApi::mergesInFlight(*engine) >= 1; }));
    ASSERT_TRUE(wang->roundTrip());
    EXPECT_EQ(acks("held1"), 0);
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 0);

    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return acks("held1") >= 1; }));
    clock_->runUntilIdle();
    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 1);
    EXPECT_EQ(acks("held1"), 1);
}

// A peer resends a message after its own restart, under the same id: the user's app, itself
// restarted meanwhile (a new library, a new engine), keeps the one row it had, read stays read.
TEST_F(EngineOutboxTest, APeersResendAfterARestartIsTheRowThatIsThere)
{
    auto wang = peer(kWangNode);
    started();
    sendText(*wang, "again1", "只发一次");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    ASSERT_TRUE(wang->roundTrip());
    clock_->runUntilIdle();
    ASSERT_EQ(unreadOf("10003_1001"), 1);
    // The user reads it.
    ASSERT_TRUE(store_->markMessagesRead({ "again1" }));
    JTSessionColumns read;
    read.unReadCount = 0;
    ASSERT_TRUE(store_->updateSessionColumns("10003_1001", read));

    // The app restarts: the library and its filter of repeats start empty.
    engine->stop();
    NRIMCommon::defaultManager()->goOffLine();
    ASSERT_TRUE(waitUntil([&] { return !server_->isOnline(kMeNode); }));
    clock_->runUntilIdle();
    NRIMChatManager::releaseDefaultManager();
    NRIMCommon::releaseDefaultManager();
    XMPPManager::releaseDefaultManager();
    JTConversationEngine::Settings settings;
    settings.reachabilityHost = "127.0.0.1";
    engine = JTConversationEngine::create(delegate, settings);
    const int sounds = delegate->sounds;
    delegate->titles.clear();
    started();

    sendText(*wang, "again1", "只发一次");
    sendText(*wang, "after", "新的一条");
    ASSERT_TRUE(waitUntil([&] { return unreadOf("10003_1001") >= 1; }));
    ASSERT_TRUE(wang->roundTrip());
    ASSERT_TRUE(
        waitUntil([&] { return JTConversationEngineTestApi::mergesInFlight(*engine) == 0; }));
    clock_->runUntilIdle();

    EXPECT_EQ(store_->messageCountWithSession("10003_1001"), 2);
    EXPECT_TRUE(store_->messageWithID("again1")->isRead);
    EXPECT_EQ(unreadOf("10003_1001"), 1) << "only the new one";
    EXPECT_EQ(store_->sessionWithID("10003_1001")->unReadCount, 1);
    EXPECT_EQ(delegate->sounds - sounds, 1);
}

}  // namespace
}  // namespace enginetest

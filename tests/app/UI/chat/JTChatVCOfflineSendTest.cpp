// A text typed and sent in the chat while the IM stand-in cannot be reached, or while the
// network is down, over the real IM bridge: the IM library reports the send failed at once, so
// the bubble stops spinning and shows its retry mark within the turn the report arrives in,
// however long the user then waits. With the stand-in down nothing sends it by itself: once
// the stand-in is back, the retry mark sends it, once. With the network down the library keeps
// trying it every 10 s: when the network is back its try goes out and the bubble shows it sent;
// a resend from the mark while that try waits for the server's answer sends no second copy.
// Time runs on the virtual clock.
#include "app/UI/chat/JTChatVC.h"

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/JTChatModelTestSupport.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Drive.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace chatmodeltest {
namespace {

using chattest::waitUntil;

constexpr const char* kB = "10003_1001";

class JTChatVCOfflineSendTest : public ChatModelTest {
protected:
    void SetUp() override
    {
        ChatModelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
    }
    void TearDown() override
    {
        chat.reset();
        nav.reset();
        bridge.signOut(clock_);
        ChatModelTest::TearDown();
    }

    void openScreen()
    {
        nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
        window->setRootViewController(nav);
        chat = JTChatVC::create(JTSessionInfo::createWithSession(*single()));
        nav->pushViewController(chat, false);
        clock_->runUntilIdle();
        clock_->runFor(0.5);
    }

    // Types `text` and presses Return.
    void send(const std::string& text)
    {
        chat->toolbar()->switchInputType(1);
        clock_->runFor(0.5);
        ASSERT_TRUE(window->typeText(text));
        ASSERT_TRUE(window->pressReturnKey());
    }

    [[nodiscard]] std::shared_ptr<JTChatMessageBaseCell> bubble() const
    {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<JTChatMessageBaseCell>(
            chat->chatTableView()->cellForRowAtIndexPath({ 0, 0 }));
    }

    // What the user sees of the message: 1 spinning, 2 the retry mark, 0 neither.
    [[nodiscard]] int shown() const
    {
        auto cell = bubble();
        if (!cell)
            return -1;
        const bool spinning = cell->activityIndicatorView()
            && !cell->activityIndicatorView()->isHidden()
            && cell->activityIndicatorView()->isAnimating();
        const bool mark = cell->msgRetryBtn() && !cell->msgRetryBtn()->isHidden();
        if (spinning && !mark)
            return 1;
        if (mark && !spinning)
            return 2;
        if (!mark && !spinning)
            return 0;
        return -2;
    }

    [[nodiscard]] std::int64_t storedState(const std::string& id) const
    {
        for (const auto& m : store_->messagesWithSessionID(kB, 0, 10))
            if (m->messageID == id)
                return m->msgSendState;
        return -1;
    }

    // Lets the library's reconnection sign in again: its tries back off, doubling from a
    // second, so after a minute down the next one is up to a minute away.
    void waitForSignIn()
    {
        ASSERT_TRUE(chattest::ChatBridge::reconnected(
            clock_, [] { return chattest::ChatBridge::isSignedIn(); }));
    }

    // The network comes back: the library signs in again, and its next try of `id` reaches
    // the stand-in.
    void networkBackUntilTheLibrarysTry(const std::string& id)
    {
        const int signIns = bridge.authentications();
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        ASSERT_TRUE(waitUntil([&] {
            return bridge.authentications() >= signIns + 1 && chattest::ChatBridge::isSignedIn();
        }));
        ASSERT_TRUE(bridge.settled(clock_));
        clock_->runFor(NRIMChatManager::kRetryPeriodSeconds + 0.5);
        ASSERT_TRUE(waitUntil([&] { return bridge.messagesTo(kB, id) >= 1; }));
    }

    chattest::ChatBridge bridge;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTChatVC> chat;
};

TEST_F(JTChatVCOfflineSendTest, WithTheStandInDownTheBubbleFailsAtOnceAndItsMarkSendsIt)
{
    openScreen();
    auto& proxy = bridge.proxy();
    proxy.setRejectNew(true);
    ASSERT_TRUE(bridge.server().restartXmpp());
    ASSERT_TRUE(waitUntil([] { return !chattest::ChatBridge::isSignedIn(); }));
    clock_->runUntilIdle();
    SendLog log;

    ASSERT_NO_FATAL_FAILURE(send("服务器不在"));
    ASSERT_EQ(chat->chatTableView()->numberOfRowsInSection(0), 1);
    const std::string id = bubble()->messageModel()->messageID;
    clock_->runUntilIdle();
    EXPECT_EQ(shown(), 2) << "the retry mark, not a spinner";
    EXPECT_EQ(storedState(id), 2);
    EXPECT_EQ(log.completions(), 1);

    // It stays so, and the library keeps nothing of it: back online, nothing goes by itself.
    clock_->runFor(60);
    EXPECT_EQ(shown(), 2);
    proxy.setRejectNew(false);
    ASSERT_NO_FATAL_FAILURE(waitForSignIn());
    auto peer = bridge.peer();
    ASSERT_TRUE(peer);
    clock_->runFor(2 * NRIMChatManager::kRetryPeriodSeconds);
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(storedState(id), 2);
    EXPECT_EQ(log.completions(), 1);
    EXPECT_EQ(bridge.messagesTo(kB, id), 0u);

    // The mark: "重发该消息？" "确定", and it goes, once.
    auto cell = bubble();
    ASSERT_TRUE(ui::drive::tap(*cell->msgRetryBtn()));
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    alert->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(waitUntil([&] {
        clock_->runUntilIdle();
        return log.completions() >= 2;
    }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(storedState(id), 0);
    EXPECT_EQ(bridge.messagesTo(kB, id), 1u);
    EXPECT_EQ(chattest::ChatBridge::copiesOf(*peer, id), 1u);
}

TEST_F(JTChatVCOfflineSendTest, WithTheNetworkDownTheBubbleFailsAtOnceAndTheLibrarysTrySendsIt)
{
    openScreen();
    auto peer = bridge.peer();
    ASSERT_TRUE(peer);
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    clock_->runUntilIdle();
    SendLog log;

    ASSERT_NO_FATAL_FAILURE(send("网络断了"));
    const std::string id = bubble()->messageModel()->messageID;
    clock_->runUntilIdle();
    EXPECT_EQ(shown(), 2) << "the retry mark, not a spinner";
    EXPECT_EQ(storedState(id), 2);
    EXPECT_EQ(log.completions(), 1);
    clock_->runFor(60);
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(log.completions(), 1);

    // The network is back within the 300 s: the library signs in again, and its next try
    // sends it.
    ASSERT_NO_FATAL_FAILURE(networkBackUntilTheLibrarysTry(id));
    ASSERT_TRUE(waitUntil([&] {
        clock_->runUntilIdle();
        return log.completions() >= 2;
    })) << "delivered, but the bubble still shows it failed";
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(storedState(id), 0);
    EXPECT_EQ(log.completions(), 2);
    EXPECT_EQ(bridge.messagesTo(kB, id), 1u);
    EXPECT_EQ(chattest::ChatBridge::copiesOf(*peer, id), 1u);
}

// The library's try has gone out and the stand-in holds its answer while the bubble still
// shows the retry mark; the user resends from the mark meanwhile. The resend joins the copy
// that waits for its answer: the peer gets the message once, and the row settles once, sent.
TEST_F(JTChatVCOfflineSendTest, AResendWhileTheLibrarysTryAwaitsItsAnswerSendsNoSecondCopy)
{
    openScreen();
    auto peer = bridge.peer();
    ASSERT_TRUE(peer);
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::NotReachable);
    clock_->runUntilIdle();
    SendLog log;

    ASSERT_NO_FATAL_FAILURE(send("答复还没到"));
    const std::string id = bubble()->messageModel()->messageID;
    clock_->runUntilIdle();
    ASSERT_EQ(shown(), 2);
    ASSERT_EQ(log.completions(), 1);

    // The stand-in keeps its answer to the library's try until the test lets it go.
    bridge.server().addReplyRule({ id, 0, false, 1, true });
    ASSERT_NO_FATAL_FAILURE(networkBackUntilTheLibrarysTry(id));
    ASSERT_TRUE(bridge.settled(clock_));
    ASSERT_TRUE(chattest::ChatBridge::isWaitingForReceipt(id));
    EXPECT_EQ(shown(), 2) << "the try is out, and the bubble still shows the mark";
    EXPECT_EQ(log.completions(), 1);

    auto cell = bubble();
    ASSERT_TRUE(ui::drive::tap(*cell->msgRetryBtn()));
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "重发该消息？");
    alert->dismissWithClickedButtonIndex(1);
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(bridge.messagesTo(kB, id), 1u) << "a second copy went out";
    EXPECT_EQ(shown(), 1) << "the resend shows it sending";
    EXPECT_EQ(storedState(id), 1);
    EXPECT_EQ(log.completions(), 1);

    // The answer comes: sent, and announced once.
    EXPECT_EQ(bridge.server().releaseHeldReplies(), 1u);
    ASSERT_TRUE(waitUntil([&] {
        clock_->runUntilIdle();
        return log.completions() >= 2;
    }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(storedState(id), 0);
    ASSERT_EQ(log.completions(), 2);
    const auto& last = log.entries.back();
    ASSERT_EQ(last.name, "xmppSendCompleteNtf");
    ASSERT_TRUE(last.model);
    EXPECT_EQ(last.model->msgSendState, 0);
    EXPECT_EQ(last.storedState, 0);
    // Nothing of it is left in the library to end later.
    EXPECT_FALSE(chattest::ChatBridge::isWaitingForReceipt(id));
    EXPECT_EQ(XMPPManager::defaultManager()->waitingSendCount(), 0u);
    EXPECT_EQ(XMPPManager::defaultManager()->pendingSendCount(), 0u);
    EXPECT_EQ(bridge.messagesTo(kB, id), 1u);
    EXPECT_EQ(chattest::ChatBridge::copiesOf(*peer, id), 1u);
}

}  // namespace
}  // namespace chatmodeltest

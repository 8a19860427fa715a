// The chat screen over the real IM bridge against the IM stand-in on loopback: A is the screen
// of the signed-in user 10001, B (10003) a raw client. Typing and Return reach B; what B sends
// while the chat is open becomes a row, read and answered. Waits for socket I/O end on what
// arrived; time-outs run on the virtual clock.
#include "app/UI/chat/JTChatVC.h"

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "app/storage/DataHelpers.h"
#include "tests/app/UI/chat/ChatServerSupport.h"
#include "tests/app/UI/chat/JTChatModelTestSupport.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chatmodeltest {
namespace {

using chattest::waitUntil;

// The session ID the store files the conversation with B under; the second test reads its rows
// back with it.
constexpr const char* kB = "10003_1001";

class JTChatVCEndToEndTest : public ChatModelTest {
protected:
    void SetUp() override
    {
        ChatModelTest::SetUp();
        // The base fixture comes first, since signing in runs on its clock. A failed sign-in ends
        // SetUp here, before the receiver is installed.
        ASSERT_NO_FATAL_FAILURE(bridge.signIn(clock_));
        // What the list does with an arriving message, in short: store it, then hand it to
        // the open chat of its conversation.
        JTIM_SDK_Manager::receiveMessage([this](const std::shared_ptr<MessageModel>& m) {
            ++arrived;
            // A message that yields no session ID is still counted and stored; the fallback
            // matters only in the comparison with the open chat.
            auto id = NSUtil::getSessionIDFromMessageModel(*m).value_or("");
            // Stored before the chat sees it, so the row already exists when the chat handles the
            // message; the second test checks isRead on that row.
            store_->updateMessageTable({ m });
            if (chat && chat->model()->sessionID() == id)
                chat->model()->receiveMessage(m);
        });
    }
    void TearDown() override
    {
        // The receiver captures this and uses chat and store_, so it is removed before either goes
        // away. The navigation holds the pushed chat too, so both pointers are dropped before
        // sign-out.
        JTIM_SDK_Manager::receiveMessage(nullptr);
        chat.reset();
        nav.reset();
        bridge.signOut(clock_);
        ChatModelTest::TearDown();
    }

    void openScreen(const std::shared_ptr<JTSessionInfo>& session)
    {
        nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
        window->setRootViewController(nav);
        chat = JTChatVC::create(JTSessionInfo::createWithSession(*session));
        nav->pushViewController(chat, false);
        clock_->runUntilIdle();
    }

    [[nodiscard]] std::shared_ptr<JTChatMessageBaseCell> cellAt(long row) const
    {
        // Null when there is no cell or it is of another class, so callers assert the result
        // before using it.
        return std::dynamic_pointer_cast<JTChatMessageBaseCell>(
            chat->chatTableView()->cellForRowAtIndexPath({ 0, row }));
    }

    chattest::ChatBridge bridge;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTChatVC> chat;
    int arrived = 0;
};

TEST_F(JTChatVCEndToEndTest, TypedTextReachesThePeerAndItsRowGoesFromSendingToSent)
{
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    openScreen(single());
    SendLog log;
    chat->toolbar()->switchInputType(1);
    clock_->runFor(0.5);
    ASSERT_TRUE(window->typeText("你好，B"));
    ASSERT_TRUE(window->pressReturnKey());

    // The clock has not run since Return was pressed, so the row is still seen in state 1,
    // sending.
    ASSERT_EQ(chat->chatTableView()->numberOfRowsInSection(0), 1);
    auto sending = cellAt(0);
    ASSERT_TRUE(sending);
    EXPECT_EQ(sending->messageModel()->msgSendState, 1);
    std::string id = sending->messageModel()->messageID;
    // Replies come over real sockets but are handled on the virtual clock, so each poll also runs
    // the clock; waiting alone would not let the completion through.
    ASSERT_TRUE(waitUntil([&] {
        clock_->runUntilIdle();
        return log.completions() >= 1;
    }));
    // The wait ends at the first completion. Settling gives a second one time to show before the
    // exact count is checked.
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(log.completions(), 1);
    EXPECT_EQ(log.entries.back().storedState, 0);
    EXPECT_EQ(chat->chatTableView()->numberOfRowsInSection(0), 1);
    auto sent = cellAt(0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->messageModel()->msgSendState, 0);
    EXPECT_TRUE(sent->activityIndicatorView()->isHidden());
    auto got = b->takeBeforeBarrier();
    ASSERT_TRUE(got);
    // Counting by ID catches a message sent twice, and the assertion of one copy guarantees that
    // find_if below does not return end().
    auto copies = std::count_if(got->begin(), got->end(),
        [&](const testsupport::XmlNode& n) { return n.name == "message" && n.attr("id") == id; });
    ASSERT_EQ(copies, 1);
    auto it = std::find_if(got->begin(), got->end(),
        [&](const testsupport::XmlNode& n) { return n.name == "message" && n.attr("id") == id; });
    ASSERT_TRUE(it->child("body"));
    EXPECT_EQ(it->child("body")->text, "你好，B");
}

TEST_F(JTChatVCEndToEndTest, AMessageFromThePeerWhileOpenBecomesAReadRow)
{
    auto b = bridge.peer();
    ASSERT_TRUE(b);
    openScreen(single());
    // The receipts element asks the receiving client to acknowledge the message by its id.
    b->send("<message type='chat' id='live1' to='" + chattest::ChatBridge::node(kMe)
        + "@orbalt.test'><body>在吗？</body><request xmlns='urn:xmpp:receipts'/></message>");
    ASSERT_TRUE(waitUntil([&] {
        clock_->runUntilIdle();
        return arrived >= 1;
    }));
    ASSERT_TRUE(bridge.settled(clock_));
    EXPECT_EQ(arrived, 1);

    ASSERT_EQ(chat->chatTableView()->numberOfRowsInSection(0), 1);
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->messageModel()->msg, "在吗？");
    EXPECT_TRUE(cell->isLeft());
    auto stored = storedMessages(kB);
    // One row shows that storing and showing the message did not duplicate it, and keeps stored[0]
    // in range.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0]->isRead) << "read while the chat is the top screen";
}

}  // namespace
}  // namespace chatmodeltest

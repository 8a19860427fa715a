// Sends that come in while the chat still scrolls to the one before, on the real clock as the
// window's host runs it: each frame's scroll step is handed to the main queue by the timer
// thread, and the key press that sends the next message is handled before that queue runs. The
// step waiting there belongs to the motion the send replaces; it must not run. Once everything
// settled the newest row is fully shown right above the input bar, in a long one-to-one chat
// and in a short group chat.
#include "app/UI/chat/JTChatVC.h"

#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Drive.h"
#include "platform/ui/Keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace chatmodeltest {
namespace {

class JTChatVCSendWhileScrollingTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        foundation::Clock::setShared(std::make_shared<foundation::RealClock>());
    }
    void TearDown() override
    {
        chat.reset();
        nav.reset();
        window->setRootViewController(nullptr);
        // The real clock's waiting calls go with it, here on the main thread.
        foundation::Clock::setShared(clock_);
        foundation::RunLoop::main().drain();
        ChatScreenTest::TearDown();
    }

    // `count` read texts, two seconds apart and the last a minute ago: from the contact `id`
    // in a one-to-one chat, from members in the group `id`.
    std::shared_ptr<JTSessionInfo> storeChat(bool group, const std::string& id, int count)
    {
        std::shared_ptr<JTSessionInfo> s;
        if (group) {
            s = std::make_shared<JTSessionInfo>();
            s->sessionID = id;
            s->buddyID = id;
            s->sessionType = 1;
            s->sessionName = "研发群";
            EXPECT_TRUE(updateLocalSave(s));
        } else {
            s = single(id);
        }
        auto now = static_cast<std::int64_t>(foundation::Clock::shared()->now());
        std::vector<std::shared_ptr<MessageModel>> rows;
        for (int i = 0; i < count; ++i) {
            auto m = MessageModel::create();
            m->messageID = s->sessionID + "-" + std::to_string(i);
            m->guid = std::to_string(500000 + i);
            m->from = s->sessionID;
            m->to = kMe;
            if (group) {
                m->chatType = MessageModel::kChatGroup;
                m->sendUserName = i % 2 ? kKnown : "10004_" + std::string(kCorp);
            }
            m->msg = "第" + std::to_string(i) + "条";
            if (i % 7 == 3)
                m->msg += "，这一条比较长，要占好几行才能放得下，所以它的高度和估计的不一样";
            m->isRead = true;
            m->timeStamp = now - 60 - 2 * (count - 1 - i);
            rows.push_back(m);
        }
        EXPECT_TRUE(store_->updateMessageTable(rows));
        return s;
    }

    // Runs the main queue as the host does, a layout per frame, until `done` or `limit`
    // seconds of real time.
    bool pumpUntil(const std::function<bool()>& done, double limit = 10)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            foundation::RunLoop::main().runOnce(1.0 / 60);
            window->layoutIfNeeded();
        }
        return true;
    }

    // Runs frames for `seconds` of real time.
    void pumpFor(double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        (void)pumpUntil([end] { return std::chrono::steady_clock::now() > end; }, seconds + 1);
    }

    // Waits, running nothing, until the timer thread has handed the table's next scroll step
    // to the main queue: the moment at which the host may handle a key press before it.
    bool waitForHandedStep()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (foundation::RunLoop::main().queuedCount() == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    [[nodiscard]] bool settled() const
    {
        return !chat->chatTableView()->isMoving() && foundation::RunLoop::main().queuedCount() == 0;
    }
};

TEST_F(JTChatVCSendWhileScrollingTest, TheNewestRowEndsRightAboveTheBar)
{
    struct Case {
        const char* name;
        bool group;
        const char* id;
        int history;
        int sends;
    };
    const Case cases[] = {
        { "one-to-one, 300 rows, 2 sends", false, "10003", 300, 2 },
        { "one-to-one, 300 rows, 5 sends", false, "10013", 300, 5 },
        { "group, 6 rows, 3 sends", true, "room@group.orbalt.test", 6, 3 },
        { "group, 6 rows, 5 sends", true, "team@group.orbalt.test", 6, 5 },
    };
    int opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = storeChat(c.group, c.id, c.history);
        openScreen(s);
        ASSERT_TRUE(pumpUntil([&] { return settled(); }));
        auto table = chat->chatTableView();
        const long loaded = table->numberOfRowsInSection(0);
        ASSERT_EQ(loaded, std::min(c.history, 50));

        // A tap in the text box raises the keyboard.
        bool shown = false;
        foundation::NotificationCenter::defaultCenter().addObserver(this,
            ui::kKeyboardDidShowNotification,
            [&shown](const foundation::Notification&) { shown = true; });
        ASSERT_TRUE(ui::drive::tap(*chat->toolbar()->inputTextView()));
        ASSERT_TRUE(pumpUntil([&] { return shown && settled(); }));
        foundation::NotificationCenter::defaultCenter().removeObserver(this);

        for (int i = 0; i < c.sends; ++i) {
            if (i > 0) {
                ASSERT_TRUE(table->isMoving()) << "send " << i;
                ASSERT_TRUE(waitForHandedStep()) << "send " << i;
            }
            ASSERT_TRUE(window->typeText("快发" + std::to_string(i)));
            ASSERT_TRUE(window->pressReturnKey());
        }
        // The server confirms them.
        for (auto& send : held.sends)
            send.result(true, send.record);
        held.sends.clear();
        ASSERT_TRUE(pumpUntil([&] { return settled(); }));
        // A step handed over as the motion ended would come within a frame or two.
        pumpFor(0.1);

        // No older page either: the list stayed at its foot throughout.
        const long last = rows() - 1;
        EXPECT_EQ(last, loaded + c.sends - 1);
        EXPECT_EQ(chat->model()->messages().back()->msg, "快发" + std::to_string(c.sends - 1));
        // The newest row at the foot of the table, which the keyboard's lift puts right above
        // the input bar.
        EXPECT_NEAR(table->contentOffset().y,
            table->rectForRow({ 0, last }).maxY() - table->bounds().height(), 0.01);
        EXPECT_NEAR(rowBottomOnScreen(last), chat->toolbar()->frame().y(), 0.5);
        EXPECT_GE(rowBottomOnScreen(last) - table->rectForRow({ 0, last }).height(), 0);
        ++opened;
        chat.reset();
        nav.reset();
        window->setRootViewController(nullptr);
        foundation::RunLoop::main().drain();
    }
    EXPECT_EQ(opened, 4);
}

}  // namespace
}  // namespace chatmodeltest

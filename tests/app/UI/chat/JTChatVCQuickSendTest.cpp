// The sender's own chat stays at the newest message when he sends several messages in quick
// succession: each send scrolls to its row while the scroll of the one before is still moving,
// over rows whose heights are estimated until they come into view. Once the clock settles the
// newest row is fully shown above the input bar, in short and in long chats.
#include "app/UI/chat/JTChatVC.h"

#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include "platform/ui/Drive.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace chatmodeltest {
namespace {

class JTChatVCQuickSendTest : public ChatScreenTest {
protected:
    // `count` read texts of the one-to-one conversation with `contacterID`, two seconds apart,
    // every seventh of three lines so that estimated and measured heights differ.
    std::shared_ptr<JTSessionInfo> storeChat(const std::string& contacterID, int count)
    {
        auto s = single(contacterID);
        std::vector<std::shared_ptr<MessageModel>> rows;
        for (int i = 0; i < count; ++i) {
            auto m = MessageModel::create();
            m->messageID = contacterID + "-" + std::to_string(i);
            m->guid = std::to_string(500000 + i);
            m->from = s->sessionID;
            m->to = kMe;
            m->msg = "第" + std::to_string(i) + "条";
            if (i % 7 == 3)
                m->msg += "，这一条比较长，要占好几行才能放得下，所以它的高度和估计的不一样";
            m->isRead = true;
            // The last one a minute ago: the sends that follow show no time row.
            m->timeStamp = static_cast<std::int64_t>(clock_->now()) - 60 - 2 * (count - 1 - i);
            rows.push_back(m);
        }
        EXPECT_TRUE(store_->updateMessageTable(rows));
        return s;
    }

    // Runs the clock for `seconds` a frame at a time, laying the window out for each frame
    // as the window does when it draws.
    void runFrames(double seconds)
    {
        constexpr double kFrame = 1.0 / 60;
        for (double t = 0; t < seconds - 1e-9; t += kFrame) {
            clock_->runFor(std::min(kFrame, seconds - t));
            window->layoutIfNeeded();
        }
    }

    // The row's top on the chat's view; the table's frame carries its translation.
    [[nodiscard]] double rowTopOnScreen(long row) const
    {
        auto table = chat->chatTableView();
        return table->frame().y() + table->rectForRow({ 0, row }).y() - table->contentOffset().y;
    }
};

TEST_F(JTChatVCQuickSendTest, TheNewestOwnMessageIsFullyShownOnceTheClockSettles)
{
    struct Case {
        int history;
        int sends;
        double gap;  // seconds between two sends; 0: all within one frame
        bool pad;  // sent with the emoticon pad's send key, the pad up
    };
    std::vector<Case> cases;
    for (int history : { 20, 2000 })
        for (int sends : { 2, 5, 10 })
            for (double gap : { 0.0, 0.3 / sends })
                for (bool pad : { false, true })
                    cases.push_back({ history, sends, gap, pad });
    int peer = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.history) + " rows, " + std::to_string(c.sends) + " sends "
            + std::to_string(c.gap) + " s apart" + (c.pad ? ", pad" : ""));
        auto s = storeChat(std::to_string(++peer), c.history);
        openScreen(s);
        ASSERT_NO_FATAL_FAILURE(type("开始"));
        ASSERT_TRUE(window->pressReturnKey());
        // The server confirms each send shortly after it left, as on a good link.
        std::size_t answered = 0;
        auto confirm = [&] {
            for (; answered < held.sends.size(); ++answered)
                held.sends[answered].result(true, held.sends[answered].record);
        };
        runFrames(0.05);
        confirm();
        runFrames(1);  // one send settled at the bottom first
        if (c.pad) {
            ASSERT_TRUE(ui::drive::tap(*chat->toolbar()->emotionBtn()));
            runFrames(0.5);
            ASSERT_TRUE(chat->isEmotionPadShow());
        }
        for (int i = 0; i < c.sends; ++i) {
            if (c.pad) {
                chat->toolbar()->inputTextView()->setText("快发" + std::to_string(i));
                chat->sendMessageWithEmotionPad();
            } else {
                ASSERT_TRUE(window->typeText("快发" + std::to_string(i)));
                ASSERT_TRUE(window->pressReturnKey());
            }
            if (c.gap > 0) {
                runFrames(c.gap / 2);
                confirm();
                runFrames(c.gap / 2);
            }
        }
        runFrames(0.05);
        confirm();
        runFrames(2);
        clock_->runUntilIdle();
        window->layoutIfNeeded();

        // Every send is a row; a long chat shows its newest page.
        const long last = rows() - 1;
        ASSERT_EQ(static_cast<std::size_t>(rows()), chat->model()->messages().size());
        ASSERT_EQ(last, std::min(c.history, 50) + c.sends);
        EXPECT_EQ(chat->model()->messages().back()->msg, "快发" + std::to_string(c.sends - 1));
        // Fully shown: below the top of the chat's view (the navigation bar's foot) and above
        // the input bar.
        EXPECT_GE(rowTopOnScreen(last), -0.5);
        EXPECT_LE(rowBottomOnScreen(last), chat->toolbar()->frame().y() + 0.5)
            << rowTopOnScreen(last) << " offset " << chat->chatTableView()->contentOffset().y
            << " content " << chat->chatTableView()->contentSize().height;
        chat.reset();
        nav.reset();
        clock_->runUntilIdle();
    }
}

}  // namespace
}  // namespace chatmodeltest

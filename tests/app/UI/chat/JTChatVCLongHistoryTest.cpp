// The chat screen over a long history: it opens on one page of the store and measures the rows
// of one screen, reads older pages as the user scrolls up (keeping the row he reads in place),
// opens a found message on the page around it, keeps late arrivals and the read rules of the
// whole conversation, and hands the list back a conversation without its history. Counted,
// not timed: rows read from the store and rows measured.
#include "app/UI/chat/JTChatVC.h"

#include "app/UI/chat/JTChatMessageBaseCell.h"
#include "tests/app/UI/chat/JTChatVCTestSupport.h"

#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace chatmodeltest {
namespace {

constexpr std::int64_t kFirstTime = 1'600'000'000;

class JTChatVCLongHistoryTest : public ChatScreenTest {
protected:
    // `count` texts from 10003 stored in one write, two seconds apart: "m0" the oldest. All
    // read but those `unread` names; those of `voice` are voice messages.
    std::vector<std::shared_ptr<MessageModel>> storeHistory(
        int count, const std::set<int>& unread = {}, const std::set<int>& voice = {})
    {
        std::vector<std::shared_ptr<MessageModel>> rows;
        for (int i = 0; i < count; ++i) {
            auto m = MessageModel::create();
            m->messageID = "m" + std::to_string(i);
            m->guid = std::to_string(100000 + i);
            m->from = kKnown;
            m->to = kMe;
            m->msg = "第" + std::to_string(i) + "条";
            m->isRead = !unread.contains(i);
            if (voice.contains(i))
                m->fileType = MessageModel::kVoice;
            m->timeStamp = kFirstTime + 2 * std::int64_t(i);
            rows.push_back(m);
        }
        EXPECT_TRUE(store_->updateMessageTable(rows));
        return rows;
    }

    // Scrolls to the top of what is loaded until nothing older is left; the pages read.
    int scrollToTheFirstMessage()
    {
        auto table = chat->chatTableView();
        int pages = 0;
        for (int i = 0; i < 1000 && (chat->model()->hasOlder() || table->contentOffset().y > 0);
             ++i) {
            std::size_t before = chat->model()->messages().size();
            table->setContentOffset({ 0, 0 });
            clock_->runUntilIdle();
            window->layoutIfNeeded();
            pages += chat->model()->messages().size() > before;
        }
        return pages;
    }

    void scrollToTheNewestMessage()
    {
        auto table = chat->chatTableView();
        for (int i = 0; i < 1000; ++i) {
            double bottom = table->contentSize().height - table->bounds().height();
            table->setContentOffset({ 0, std::max(0.0, bottom) });
            clock_->runUntilIdle();
            window->layoutIfNeeded();
            if (!chat->model()->hasNewer()
                && table->contentOffset().y + table->bounds().height()
                    >= table->contentSize().height - 0.5)
                return;
        }
    }

    [[nodiscard]] std::vector<std::string> shownIDs() const
    {
        std::vector<std::string> out;
        for (const auto& m : chat->model()->messages())
            out.push_back(m->messageID);
        return out;
    }

    // The most rows two screens of the table can hold: every row is at least 50 high.
    [[nodiscard]] std::size_t twoScreensOfRows() const
    {
        double height = chat->chatTableView()->bounds().height();
        return 2 * (static_cast<std::size_t>(std::ceil(height / 50)) + 1);
    }
};

TEST_F(JTChatVCLongHistoryTest, OpeningReadsOnePageAndMeasuresAtMostTwoScreens)
{
    auto s = single();
    storeHistory(3000);
    std::uint64_t readBefore = JTIMSessionDataBaseNew::messageRowsRead();
    openScreen(s);
    clock_->runUntilIdle();

    EXPECT_LE(JTIMSessionDataBaseNew::messageRowsRead() - readBefore,
        std::uint64_t(JTChatModel::kPageSize));
    EXPECT_EQ(rows(), JTChatModel::kPageSize);
    EXPECT_LE(chat->model()->measuredRowCount(), twoScreensOfRows());
    EXPECT_GT(chat->model()->measuredRowCount(), 0u);
    // The newest message is the last row, at the bottom of the table.
    auto table = chat->chatTableView();
    ASSERT_EQ(chat->model()->messages().back()->messageID, "m2999");
    ui::Rect last = table->rectForRow({ 0, rows() - 1 });
    EXPECT_NEAR(last.maxY() - table->contentOffset().y, table->bounds().height(), 1.0);
    auto cell = std::dynamic_pointer_cast<JTChatMessageBaseCell>(
        table->cellForRowAtIndexPath({ 0, rows() - 1 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->messageModel()->msg, "第2999条");
    EXPECT_TRUE(chat->model()->hasOlder());
}

TEST_F(JTChatVCLongHistoryTest, ScrollingUpReachesTheFirstMessageWithTheReadRowKeptInPlace)
{
    auto s = single();
    auto history = storeHistory(400);
    openScreen(s);
    auto table = chat->chatTableView();

    // One page further up: the row at the top of the screen stays where the user saw it.
    table->setContentOffset({ 0, table->bounds().height() / 2 });
    window->layoutIfNeeded();
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    std::string reading = chat->model()->messages()[std::size_t(visible.front().row)]->messageID;
    double onScreen = table->rectForRow(visible.front()).y() - table->contentOffset().y;
    clock_->runUntilIdle();
    window->layoutIfNeeded();
    ASSERT_EQ(rows(), 2 * JTChatModel::kPageSize);
    auto ids = shownIDs();
    long row = std::find(ids.begin(), ids.end(), reading) - ids.begin();
    EXPECT_NEAR(table->rectForRow({ 0, row }).y() - table->contentOffset().y, onScreen, 0.5);

    scrollToTheFirstMessage();
    ASSERT_EQ(rows(), 400);
    EXPECT_FALSE(chat->model()->hasOlder());
    // Every stored message once, in time order, the first one on screen at the top.
    ids = shownIDs();
    for (std::size_t i = 0; i < history.size(); ++i)
        ASSERT_EQ(ids[i], history[i]->messageID) << i;
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
    auto first
        = std::dynamic_pointer_cast<JTChatMessageBaseCell>(table->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->messageModel()->msg, "第0条");
    // Rows are measured as they come into view, each once.
    EXPECT_LE(chat->model()->measuredRowCount(), 400u);
}

TEST_F(JTChatVCLongHistoryTest, ASearchResultDeepInHistoryOpensAtItsMessage)
{
    auto s = single();
    storeHistory(3000);
    s->msgCurrentIndex = 100;
    std::uint64_t readBefore = JTIMSessionDataBaseNew::messageRowsRead();
    openScreen(s);

    EXPECT_LE(JTIMSessionDataBaseNew::messageRowsRead() - readBefore,
        std::uint64_t(JTChatModel::kPageSize));
    auto ids = shownIDs();
    auto at = std::find(ids.begin(), ids.end(), "m100");
    ASSERT_NE(at, ids.end());
    auto table = chat->chatTableView();
    ui::Rect r = table->rectForRow({ 0, long(at - ids.begin()) });
    EXPECT_NEAR(r.midY() - table->contentOffset().y, table->bounds().height() / 2, 1.0);
    EXPECT_LE(chat->model()->measuredRowCount(), twoScreensOfRows());

    // Scrolling down reaches the newest message, every one in between once.
    scrollToTheNewestMessage();
    ids = shownIDs();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), "m2999");
    EXPECT_EQ(ids.size(), std::size_t(3000) - std::stoul(ids.front().substr(1)));
    for (std::size_t i = 1; i < ids.size(); ++i)
        ASSERT_EQ(std::stoul(ids[i].substr(1)), std::stoul(ids[i - 1].substr(1)) + 1) << i;
}

TEST_F(JTChatVCLongHistoryTest, ALateArrivalIntoAnUnloadedOlderRangeIsNotLost)
{
    auto s = single();
    storeHistory(300);
    openScreen(s);
    long shown = rows();

    // Sent between m10 and m11, delivered now: the engine merges it and hands it to the chat.
    auto late = MessageModel::create();
    late->messageID = "late";
    late->guid = "90000";
    late->from = kKnown;
    late->to = kMe;
    late->msg = "迟到的消息";
    late->isRead = false;
    late->timeStamp = kFirstTime + 2 * 10 + 1;
    (void)JTMessageMerger::merge(*store_, late);
    chat->model()->receiveMessage(late);
    clock_->runUntilIdle();
    EXPECT_EQ(rows(), shown);  // not in the loaded range: no row yet

    scrollToTheFirstMessage();
    auto ids = shownIDs();
    ASSERT_EQ(ids.size(), 301u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "late"), 1);
    EXPECT_EQ(ids[11], "late");
    // Seen while the chat was on top: read, as a live message is.
    EXPECT_TRUE(store_->messageWithID("late")->isRead);
}

TEST_F(JTChatVCLongHistoryTest, OpeningReadsUnreadMessagesOutsideTheLoadedPage)
{
    auto s = single();
    // Unread long ago, far above the newest page: three texts and a voice message.
    storeHistory(300, { 3, 5, 4, 7 }, { 7 });
    ui::Application::shared().setIconBadgeNumber(10);
    openScreen(s);

    for (int i : { 3, 4, 5 })
        EXPECT_TRUE(store_->messageWithID("m" + std::to_string(i))->isRead) << i;
    EXPECT_FALSE(store_->messageWithID("m7")->isRead);  // a voice message is read when played
    EXPECT_EQ(ui::Application::shared().iconBadgeNumber(), 7);
    ASSERT_EQ(held.receipts.size(), 1u);
    EXPECT_EQ(held.receipts[0], std::make_pair(std::string(kKnown), std::string("100005")));
}

TEST_F(JTChatVCLongHistoryTest, LeavingHandsTheListAConversationWithoutHistory)
{
    auto s = single();
    storeHistory(300);
    openScreen(s);
    scrollToTheFirstMessage();
    ASSERT_EQ(rows(), 300);

    nav->popViewController(false);
    clock_->runUntilIdle();

    ASSERT_EQ(delegate->handed.size(), 1u);
    EXPECT_TRUE(delegate->handed[0]->messageArray.empty());
    EXPECT_EQ(delegate->handed[0]->sessionDetailText, "第299条");
}

}  // namespace
}  // namespace chatmodeltest

// The discussion opened from the task list, kept current end to end: 李娜 acts through the
// stand-in's API, the platform's task-status notice reaches 张伟's own IM connection, the test
// posts it as the conversation list does, and the list hands the update to the open
// discussion. Her entries arrive on top and read, his reply reaches her, and her archiving
// closes his input.
#include "tests/app/UI/tasks/JTMainTaskTestSupport.h"

#include "app/UI/tasks/JTStatusCell4Text.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/internal/TaskChatModel.h"

#include "platform/ui/EmoticonLabel.h"

namespace maintasktest {
namespace {

using JTTaskChatEndToEndTest = MainTaskTest;

TEST_F(JTTaskChatEndToEndTest, HerEntriesAndHerArchivingReachTheDiscussionOpenedFromTheList)
{
    ASSERT_NO_FATAL_FAILURE(connectIm());
    open();
    auto other = li();
    const std::string id = liNasTaskWithZhang("场地预定");
    ASSERT_FALSE(id.empty());
    // Her adding him is a notice too; the list's own tests follow it. Here a pull brings the
    // task, so the discussion is opened the way a user opens it, from its row.
    (void)deliverNextNotice();
    pull();
    ASSERT_EQ(rows(kOngoing).front(), "场地预定");

    list->didSelectRow(*list->tableView(kOngoing), { 0, 0 });
    settle();
    auto chat = std::dynamic_pointer_cast<JTTaskChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    ASSERT_TRUE(wait([&] { return !chat->isLoading(); }));
    clock_->runUntilIdle();
    const std::size_t before = chat->model()->count();

    // Her entry: on top of the open discussion, read.
    auto posted = other.post("tasks/" + id + "/statuses",
        { { "content_type", "text" }, { "content", "我来负责场地[微笑]" },
            { "packet_id", "10002-taskStatus-text-e2e-1" } });
    ASSERT_EQ(posted.status, 200) << posted.body;
    (void)deliverNextNotice();
    settle();
    // The list's live update runs on its load queue; the entry is there once it handed it on.
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return chat->model()->count() > before;
    }));
    ASSERT_TRUE(networkSettled());
    ASSERT_EQ(chat->model()->count(), before + 1);
    auto top = chat->model()->statusList().front();
    EXPECT_EQ(top->content, "我来负责场地[微笑]");
    EXPECT_EQ(top->creatorID, "10002");
    EXPECT_EQ(top->isRead, "1");
    auto table = chat->contentView();
    table->scrollToRow({ 0, 0 }, ui::TableViewScrollPosition::Top, false);
    table->layoutIfNeeded();
    auto cell
        = std::dynamic_pointer_cast<JTStatusCell4Text>(table->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->contentLB()->emoticonText(), "我来负责场地[微笑]");
    EXPECT_EQ(cell->createNameLB()->text(), "李娜");
    ASSERT_TRUE(wait([&] {
        for (const auto& s : JTTaskDAO::createWithUserID("10001")->statusListWithTaskID(id)) {
            if (s->creatorID == "10002" && s->isRead != "1")
                return false;
        }
        return true;
    }));

    // His reply reaches her.
    ASSERT_FALSE(chat->model()->sendText("好的，周四一起去看"));
    ASSERT_TRUE(wait([&] { return chat->model()->pendingSends() == 0; }));
    EXPECT_EQ(chat->model()->statusList().front()->localStatus, "0");
    auto answer = other.get("tasks/" + id + "/statuses", { { "If-Modified-Since", "0" } });
    bool seen = false;
    const auto entries = answer.json();
    for (const auto& s : entries.items())
        seen = seen || s["content"].asString() == "好的，周四一起去看";
    EXPECT_TRUE(seen) << answer.status << " " << answer.body;

    // She archives it: his open discussion turns archived, its input gone.
    int taskRefreshes = 0;
    foundation::NotificationCenter::defaultCenter().addObserver(&taskRefreshes,
        JTMainTaskViewController::kRefreshTasks, [&](const auto&) { ++taskRefreshes; });
    ASSERT_EQ(other.put("tasks/" + id, { { "category", "4" } }).status, 200);
    (void)deliverNextNotice();
    settle();
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return chat->isArchived();
    })) << "task refreshes posted: "
        << taskRefreshes << ", the list's current task: "
        << (list->model().currentTask() ? list->model().currentTask()->taskID : "none");
    foundation::NotificationCenter::defaultCenter().removeObserver(&taskRefreshes);
    EXPECT_TRUE(chat->inputPanel()->isHidden());
    EXPECT_FALSE(chat->navigationItem().rightBarButtonItem);
    EXPECT_FALSE(chat->header()->archivedLb()->isHidden());
    EXPECT_EQ(rows(kArchived).front(), "场地预定");
}

}  // namespace
}  // namespace maintasktest

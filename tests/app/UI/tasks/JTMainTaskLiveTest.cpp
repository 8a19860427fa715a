// The task list kept current by another member's doings: 李娜 acts through the stand-in's API,
// the platform's task-status notice reaches 张伟's own IM connection, and the test posts it as
// the conversation list does (parsed by the IM data layer). Also pulls after her changes.
#include "tests/app/UI/tasks/JTMainTaskTestSupport.h"

#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/logic/JTTaskLiveUpdate.h"

namespace maintasktest {
namespace {

class JTMainTaskLiveTest : public MainTaskTest {
protected:
    void SetUp() override
    {
        MainTaskTest::SetUp();
        foundation::NotificationCenter::defaultCenter().addObserver(this,
            JTMainTaskViewController::kRefreshStatus,
            [this](const auto& n) { refreshed.push_back(n); });
        foundation::NotificationCenter::defaultCenter().addObserver(this,
            JTMainTaskViewController::kRefreshTasks,
            [this](const auto& n) { taskRefreshes.push_back(n); });
    }
    void TearDown() override
    {
        foundation::NotificationCenter::defaultCenter().removeObserver(this);
        MainTaskTest::TearDown();
    }
    std::vector<foundation::Notification> refreshed;
    std::vector<foundation::Notification> taskRefreshes;
};

TEST_F(JTMainTaskLiveTest, AnotherMembersEntryReachesItsRowThroughTheNotice)
{
    ASSERT_NO_FATAL_FAILURE(connectIm());
    open();
    auto other = li();
    ASSERT_EQ(other
                  .post("tasks/4001/statuses",
                      { { "content_type", "text" }, { "content", "我来负责场地" },
                          { "packet_id", "10002-taskStatus-text-1" } })
                  .status,
        200);
    const std::string content = deliverNextNotice();
    EXPECT_EQ(JTTaskLiveUpdate::taskIDOfNotice(content), "4001");

    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0].object.string(), "4001");
    const auto& updated = refreshed[0].userInfo.get("data").dictionary().get("update").array();
    // The task's first entry sync brings all three; hers is the newest.
    ASSERT_FALSE(updated.empty());
    bool hers = false;
    for (const auto& v : updated) {
        auto entry = v.objectAs<JTTaskStatusInfo>();
        hers = hers || (entry && entry->content == "我来负责场地" && entry->creatorID == "10002");
    }
    EXPECT_TRUE(hers);
    EXPECT_TRUE(taskRefreshes.empty()) << "no task was open";

    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    auto cell = cellOf(kOngoing, "4001");
    ASSERT_TRUE(cell);
    ASSERT_FALSE(cell->statusLineTexts().empty());
    EXPECT_EQ(cell->statusLineTexts().front(), "李娜:我来负责场地");
    // The row shows what the store holds; the count is the task sync's, so it catches up
    // with the server's at the next pull.
    auto stored = store()->taskWithID("4001");
    EXPECT_EQ(ui::drive::textOf(*cell->msgNumLabel()), stored->statusCount);
    EXPECT_EQ(list->model().taskWithID("4001")->statusCount, stored->statusCount);
    pull();
    EXPECT_EQ(ui::drive::textOf(*cellOf(kOngoing, "4001")->msgNumLabel()), "3");
    EXPECT_EQ(cellOf(kOngoing, "4001")->statusLineTexts().front(), "李娜:我来负责场地");
}

TEST_F(JTMainTaskLiveTest, HerTasksArriveChangeAndGoThroughNotices)
{
    ASSERT_NO_FATAL_FAILURE(connectIm());
    open();
    auto other = li();

    // She makes a task and adds him: it tops his ongoing tab.
    const std::string id = liNasTaskWithZhang("场地预定");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(JTTaskLiveUpdate::taskIDOfNotice(deliverNextNotice()), id);
    EXPECT_EQ(rows(kOngoing), (std::vector<std::string> { "场地预定", "季度总结" }));
    ASSERT_FALSE(refreshed.empty());

    // He opens it; she renames it: the list's record and the open discussion hear of it.
    list->didSelectRow(*list->tableView(kOngoing), { 0, 0 });
    settle();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    ASSERT_EQ(other.put("tasks/" + id, { { "name", "场地预定（改）" } }).status, 200);
    (void)deliverNextNotice();
    EXPECT_EQ(rows(kOngoing), (std::vector<std::string> { "场地预定（改）", "季度总结" }));
    ASSERT_EQ(taskRefreshes.size(), 1u);
    EXPECT_EQ(taskRefreshes[0].object.string(), id);
    EXPECT_EQ(taskRefreshes[0].userInfo.get("type").string(), "update");
    EXPECT_EQ(
        taskRefreshes[0].userInfo.get("data").objectAs<JTTaskInfo>(), list->model().taskWithID(id))
        << "the list's own record, now holding the new values";

    // She archives it: it moves to "已归档".
    ASSERT_EQ(other.put("tasks/" + id, { { "category", "4" } }).status, 200);
    (void)deliverNextNotice();
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    EXPECT_EQ(rows(kArchived), std::vector<std::string> { "场地预定（改）" });

    // She takes him off it while he has it open: told, and back to the list without it.
    ASSERT_EQ(other.put("tasks/" + id, { { "members", "[\"10001\"]" } }).status, 200);
    (void)deliverNextNotice();
    auto alert = ui::AlertView::current();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "你已不在该项事儿中\n");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "知道了");
    EXPECT_TRUE(rows(kArchived).empty());
    alert->dismissWithClickedButtonIndex(0);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(list->model().currentTask());
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
}

TEST_F(JTMainTaskLiveTest, ATaskItsCreatorDeletedIsGoneAtTheNextPull)
{
    const std::string id = liNasTaskWithZhang("场地预定");
    open();
    EXPECT_EQ(rows(kOngoing), (std::vector<std::string> { "场地预定", "季度总结" }));
    ASSERT_EQ(li().del("tasks/" + id).status, 200);
    pull();
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    EXPECT_FALSE(store()->taskWithID(id));
}

TEST_F(JTMainTaskLiveTest, NoticesWithoutAUsableTaskChangeNothing)
{
    open();
    TaskListRowChanges changes;
    list->setRowChangeObserver(
        [&](const TaskListRowChanges& c) { changes.insert(changes.end(), c.begin(), c.end()); });
    const char* contents[] = {
        R"({"module":"task_status"})",
        R"({"module":"task_status","res_id":""})",
        R"({"module":"task_status","res_id":"../4001"})",
        "not json",
        R"({"module":"task_status","res_id":"9999"})",
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        auto message = std::make_shared<SystemMessageModel>();
        message->content = content;
        foundation::NotificationCenter::defaultCenter().post(
            JTMainTaskViewController::kTaskStatusNotice, foundation::Value(message));
        settle();
    }
    // No object at all.
    foundation::NotificationCenter::defaultCenter().post(
        JTMainTaskViewController::kTaskStatusNotice);
    settle();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
}

}  // namespace
}  // namespace maintasktest

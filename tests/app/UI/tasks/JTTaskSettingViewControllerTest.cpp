// The task settings page against the stand-in platform server: rows by role, archive and
// delete by the creator, leaving by a member (seen by the creator as a system entry), cancel,
// and refusals.
#include "app/UI/tasks/JTTaskSettingViewController.h"
#include "tests/app/UI/tasks/TaskDetailTestSupport.h"

#include "platform/device/Analytics.h"

namespace {

using taskdetailtest::PostCounter;
using taskdetailtest::TaskDetailTest;
using tasklogictest::kTask;

// Opens the settings page for a task, taps its rows and the alert buttons, and follows the effect
// in three places: the requests the server recorded, the notifications posted, and the task record
// itself. The tests set up a PostCounter before the tap and then wait on its count, since the
// server's answer comes later than the tap. They let the network settle before counting requests,
// so that a late duplicate would be seen.
class JTTaskSettingViewControllerTest : public TaskDetailTest {
protected:
    std::shared_ptr<JTTaskSettingViewController> open(const std::shared_ptr<JTTaskInfo>& task)
    {
        // The page is taken from the shared links instead of being created directly, so the tests
        // also cover that the link is registered and leads to this class.
        auto link = TaskDetailLinks::shared().settings;
        EXPECT_TRUE(link);
        auto page = std::dynamic_pointer_cast<JTTaskSettingViewController>(link(task));
        EXPECT_TRUE(page);
        push(page);
        return page;
    }
    // Taps the row, then the alert's `button`; runs what follows to its end.
    void confirm(const std::shared_ptr<ui::Button>& row, const std::string& button)
    {
        // A row the viewer's role does not offer is null. A failed ASSERT leaves only this helper,
        // and the calling test carries on.
        ASSERT_TRUE(row);
        ASSERT_TRUE(ui::drive::tap(*row));
        // The first run brings the alert up; the one after the button carries out what the button
        // started.
        clock_->runUntilIdle();
        ASSERT_TRUE(tapAlertButton(button)) << button;
        clock_->runUntilIdle();
    }
    [[nodiscard]] static bool hasEvent(const std::string& name)
    {
        // Matches by name alone, so it tells that an event was logged, not how often or for which
        // task.
        for (const auto& e : device::Analytics::shared()->events())
            if (e.name == name)
                return true;
        return false;
    }
};

TEST_F(JTTaskSettingViewControllerTest, RowsFollowTheViewersRoleAndTheArchivedBit)
{
    struct Case {
        const char* creator;
        const char* category;
        bool archive;
        // The archive row stands at 10 and pushes the delete row to 65; without it, delete moves
        // up to 10.
        double deleteY;  // < 0: no delete row
        bool quit;
    };
    const Case cases[] = {
        { "10001", "0", true, 65, false },
        { "10001", "1", true, 65, false },
        // Starred and archived is not exactly "4": the archive row stays.
        { "10001", "5", true, 65, false },
        { "10001", "4", false, 10, false },
        { "10002", "0", false, -1, true },
        { "10002", "4", false, -1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.creator) + " / " + c.category);
        auto task = std::make_shared<JTTaskInfo>();
        task->taskID = "4001";
        // Built by hand and not stored anywhere, since just the creator and the category differ
        // between the cases.
        task->creatorID = c.creator;
        task->category = c.category;
        auto page = open(task);
        EXPECT_EQ(static_cast<bool>(page->archiveBtn()), c.archive);
        if (page->archiveBtn()) {
            EXPECT_EQ(page->archiveBtn()->frame().y(), 10);
        }
        ASSERT_EQ(static_cast<bool>(page->deleteBtn()), c.deleteY >= 0);
        if (page->deleteBtn()) {
            EXPECT_EQ(page->deleteBtn()->frame().y(), c.deleteY);
        }
        EXPECT_EQ(static_cast<bool>(page->quitBtn()), c.quit);
        if (page->quitBtn()) {
            EXPECT_EQ(page->quitBtn()->frame().y(), 10);
        }
    }
}

TEST_F(JTTaskSettingViewControllerTest, ArchiveSendsTheArchivedBitAloneAndAnnouncesTheOldCategory)
{
    // A starred task loses its star: only "4" goes out, and the old text is announced.
    for (const char* before : { "0", "5" }) {
        SCOPED_TRACE(before);
        // Each round gets a task of its own, so the second does not start from one already
        // archived.
        auto task = createTask(std::string("归档") + before);
        ASSERT_TRUE(task);
        // Changed in this record only, not on the server, so the old category announced later has
        // to come from the record the page was given.
        task->category = before;
        // Creating the task made requests too; with those gone, the single PUT counted below is
        // the archiving.
        server_->clearRecordedRequests();
        PostCounter archived(taskntf::kArchiveTask);
        auto page = open(task);
        confirm(page->archiveBtn(), "归档");
        ASSERT_TRUE(wait([&] { return archived.count > 0; }));
        ASSERT_TRUE(networkSettled());

        auto puts = requests("PUT", "tasks/" + task->taskID);
        ASSERT_EQ(puts.size(), 1u);
        // The category is a sum of bits: "5" is 4 + 1, and keeping the star would have sent "5"
        // again.
        EXPECT_EQ(field(puts[0], "category"), "4");
        EXPECT_EQ(field(puts[0], "members"), "<absent>");
        EXPECT_EQ(archived.count, 1);
        EXPECT_EQ(archived.last.userInfo.get(taskntf::kOldCategoryKey).string(), before);
        // Compares pointers: the notification must carry the very record the page was opened with,
        // which is also why its category can be read from task afterwards.
        EXPECT_EQ(archived.last.userInfo.get(taskntf::kRecordKey).objectAs<JTTaskInfo>(), task);
        EXPECT_EQ(task->category, "4");
        EXPECT_TRUE(hasEvent("Archive_Task"));
        // The server holds it archived: the task as 李娜 would be told is not, she is no member;
        // the store has the answered record.
        EXPECT_EQ(store()->taskWithID(task->taskID)->category, "4");
    }
}

TEST_F(JTTaskSettingViewControllerTest, DeleteByTheCreatorRemovesTheTaskForEveryone)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    PostCounter deleted(taskntf::kDeleteTask);
    auto page = open(task);
    confirm(page->deleteBtn(), "删除");
    ASSERT_TRUE(wait([&] { return deleted.count > 0; }));
    ASSERT_TRUE(networkSettled());

    EXPECT_EQ(requests("DELETE", std::string("tasks/") + kTask).size(), 1u);
    EXPECT_EQ(deleted.count, 1);
    // Here the task is the notification's object, whereas archiving passes it in userInfo under
    // kRecordKey.
    EXPECT_EQ(deleted.last.object.objectAs<JTTaskInfo>(), task);
    EXPECT_TRUE(hasEvent("Admin_Delete_Task"));
    // 李娜 no longer finds it.
    auto answer = li().get(std::string("tasks/") + kTask);
    // Any answer but 200 will do; the body is printed if the read still succeeds.
    EXPECT_NE(answer.status, 200) << answer.body;
}

TEST_F(JTTaskSettingViewControllerTest, LeavingIsGoneForHerAndATextForTheCreator)
{
    // The switch of user comes before the page is opened, because the rows depend on who is signed
    // in. The task is then read from a store made for the member's own ID.
    signInAs("13800000002", "lina-pass2");
    auto herStore = JTTaskDAO::createWithUserID("10002");
    ASSERT_TRUE(herStore);
    auto task = herStore->taskWithID(kTask);
    ASSERT_TRUE(task);
    // A precondition: for the creator the page would offer delete and have no quit button.
    ASSERT_EQ(task->creatorID, "10001");
    PostCounter deleted(taskntf::kDeleteTask);
    auto page = open(task);
    ASSERT_TRUE(page->quitBtn());
    confirm(page->quitBtn(), "退出");
    ASSERT_TRUE(wait([&] { return deleted.count > 0; }));
    ASSERT_TRUE(networkSettled());
    // Leaving sends the same DELETE as the creator's delete. The difference lies in who is signed
    // in, and in the event logged.
    EXPECT_EQ(requests("DELETE", std::string("tasks/") + kTask).size(), 1u);
    EXPECT_EQ(deleted.count, 1);
    EXPECT_TRUE(hasEvent("Quit_Task"));

    // Her next pull drops it.
    auto tasks = onWorker([] { return JTTaskLogic().reloadTaskData(); });
    for (const auto& t : tasks)
        EXPECT_NE(t->taskID, kTask);

    // 张伟 reads "李娜退出任务" as the newest entry.
    signInAs(servicetest::kZhangPhone, servicetest::kZhangPassword);
    auto entries = onWorker([] { return JTTaskLogic().reloadTaskStatusWithTaskID(kTask); });
    ASSERT_FALSE(entries.empty());
    // The entries come newest first, so the one about leaving is at the front.
    EXPECT_EQ(JTTaskLogic::description4Status(entries.front()), "李娜退出任务");
}

TEST_F(JTTaskSettingViewControllerTest, CancelSendsNothing)
{
    auto task = store()->taskWithID(kTask);
    ASSERT_TRUE(task);
    auto page = open(task);
    for (const auto& row : std::vector { page->archiveBtn(), page->deleteBtn() }) {
        confirm(row, "取消");
        // Runs time on after the alert has closed, so a request sent with a delay would still be
        // caught below.
        clock_->runFor(2);
    }
    EXPECT_TRUE(requests("PUT", std::string("tasks/") + kTask).empty());
    EXPECT_TRUE(requests("DELETE", std::string("tasks/") + kTask).empty());
    EXPECT_EQ(task->category, store()->taskWithID(kTask)->category);
}

TEST_F(JTTaskSettingViewControllerTest, ARefusedChangeShowsRequestFailedAndPostsNothing)
{
    struct Case {
        const char* method;
        const char* button;
    };
    for (const Case& c : { Case { "PUT", "归档" }, Case { "DELETE", "删除" } }) {
        SCOPED_TRACE(c.method);
        auto task = store()->taskWithID(kTask);
        ASSERT_TRUE(task);
        // A copy of the text, since task is shared with the page and would show any change made
        // there.
        const std::string category = task->category;
        PostCounter archived(taskntf::kArchiveTask);
        PostCounter deleted(taskntf::kDeleteTask);
        // Set before the tap, and for this method and path, so that the change itself is what gets
        // refused.
        server_->refuseNextRequests(c.method, std::string("tasks/") + kTask);
        auto page = open(task);
        confirm(std::string(c.method) == "PUT" ? page->archiveBtn() : page->deleteBtn(), c.button);
        // A refusal posts no notification, so the toast is the sign that the answer has arrived.
        ASSERT_TRUE(wait([&] { return toast() == "请求失败"; }));
        clock_->runUntilIdle();
        EXPECT_EQ(archived.count + deleted.count, 0);
        EXPECT_EQ(task->category, category);
        EXPECT_EQ(nav->topViewController(), page);
        // Gives the toast time to go. The second round waits for the same text and must not be
        // satisfied by the first one's.
        clock_->runFor(2);
    }
    // Nothing changed on the server: 李娜 still reads the task.
    EXPECT_EQ(li().get(std::string("tasks/") + kTask).status, 200);
}

}  // namespace

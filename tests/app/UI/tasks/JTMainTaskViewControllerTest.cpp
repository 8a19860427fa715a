// The task list driven as 张伟 would drive it, against the stand-in platform server: creating a
// task in the panel, starring, the tabs and pages, opening a discussion, and the task
// settings' notifications.
#include "tests/app/UI/tasks/JTMainTaskTestSupport.h"

#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/internal/TaskListSegmentBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

namespace maintasktest {
namespace {

using Kind = TaskListRowChange::Kind;

// Adds nothing to MainTaskTest but a suite name of its own. Each test calls open() itself, so one
// that needs other data on the server can change it before the list's first load.
class JTMainTaskViewControllerTest : public MainTaskTest { };

// The fixture's list has one task, 4001, which belongs to the ongoing tab alone, so the two other
// tabs double as the check on empty ones.
TEST_F(JTMainTaskViewControllerTest, TheFirstLoadPartsTheStoredTasksIntoTheTabs)
{
    open();
    EXPECT_EQ(list->title(), "事儿");
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    EXPECT_TRUE(rows(kStarred).empty());
    EXPECT_TRUE(rows(kArchived).empty());
    EXPECT_EQ(list->typeSegment()->selectedSegmentIndex(), 0);
    EXPECT_TRUE(list->view()->isUserInteractionEnabled());
    // An empty tab is clear, so the picture behind it shows.
    EXPECT_EQ(list->tableView(kStarred)->backgroundColor(), ui::Color::clear());
    EXPECT_EQ(list->tableView(kOngoing)->backgroundColor(), ui::Color::rgb(235, 235, 235));
    // cellOf scrolls to the row and lays it out before it returns the cell, so the labels can be
    // read at once. It returns null when the tab has no such task.
    auto cell = cellOf(kOngoing, "4001");
    ASSERT_TRUE(cell);
    EXPECT_EQ(ui::drive::textOf(*cell->taskNameLabel()), "季度总结");
    EXPECT_EQ(ui::drive::textOf(*cell->msgNumLabel()), "2");
    EXPECT_FALSE(cell->starBtn()->isHidden());
}

// The ongoing rows go from the one task to "+" above it, then "+", new task, old task, and end
// with the new task on top once the create row is deleted.
TEST_F(JTMainTaskViewControllerTest, ATaskCreatedInThePanelShowsUnderItThenOnTop)
{
    open();
    // Taken after the first load and before the create, so the check near the end compares against
    // a value the create had no part in.
    const std::string syncTime = store()->latestUpdateTime4Task();
    TaskListRowChanges changes;
    // Batches are joined into one sequence, so the check below sees the order of changes over the
    // whole create, however they were grouped. The create row's own insert comes first in it.
    list->setRowChangeObserver(
        [&](const TaskListRowChanges& c) { changes.insert(changes.end(), c.begin(), c.end()); });
    const std::size_t events = eventCount();
    // From the archived tab the add button goes back to the ongoing one.
    list->segmemtDidChange(2);
    settle();
    EXPECT_EQ(list->currentType(), kArchived);
    ASSERT_TRUE(list->rightBarButton());
    ASSERT_TRUE(ui::drive::tap(*list->rightBarButton()));
    settle();
    EXPECT_EQ(list->currentType(), kOngoing);
    EXPECT_EQ(list->typeSegment()->selectedSegmentIndex(), 0);
    // The create row has no task behind it, which rows() shows as "+". It takes row 0 and pushes
    // the stored task to row 1.
    EXPECT_EQ(rows(kOngoing), (std::vector<std::string> { "+", "季度总结" }));
    ASSERT_TRUE(list->createPanel());
    EXPECT_EQ(window->firstResponder(), list->createPanel()->tv().get());
    EXPECT_EQ(
        eventsSince(events), (std::vector<std::string> { "Task_Archived", "Ready_To_CreatTask" }));
    // Another tab puts the keyboard away; the ongoing one brings it back.
    list->segmemtDidChange(1);
    clock_->runFor(1);
    EXPECT_NE(window->firstResponder(), list->createPanel()->tv().get());
    list->segmemtDidChange(0);
    clock_->runFor(1);
    EXPECT_EQ(window->firstResponder(), list->createPanel()->tv().get());
    // A second press while the panel is open changes nothing.
    list->rightBtnPressed();
    EXPECT_EQ(rows(kOngoing).size(), 2u);
    // Taps under the open panel open nothing.
    list->didSelectRow(*list->tableView(kOngoing), { 0, 1 });
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // Drops what the first load and the tab changes sent, so the loop below counts only requests
    // made from here on.
    server_->clearRecordedRequests();
    ASSERT_TRUE(window->typeText("发布会筹备"));
    ASSERT_TRUE(ui::drive::tapButton(*list->createPanel(), "创建"));
    // settle() looks at pending loads and refreshing headers, not at a create under way, so the
    // create is waited for by its own flag first.
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return !list->isCreating();
    }));
    settle();

    // The panel's row is gone as well: a "+" left over would show here as a third entry.
    EXPECT_EQ(rows(kOngoing), (std::vector<std::string> { "发布会筹备", "季度总结" }));
    EXPECT_FALSE(list->isInEditing());
    // The new row came in under the panel (row 1) before the panel left.
    EXPECT_EQ(changes,
        (TaskListRowChanges { { kOngoing, Kind::Insert, 0, true },
            { kOngoing, Kind::Insert, 1, true }, { kOngoing, Kind::Delete, 0, true } }));
    int posts = 0;
    for (const auto& r : server_->recordedRequests()) {
        if (r.method != "POST" || r.path.find("user/tasks") == std::string::npos)
            continue;
        ++posts;
        std::map<std::string, std::string> form(r.formFields.begin(), r.formFields.end());
        EXPECT_EQ(form["name"], "发布会筹备");
        // The count has to come before the lookup of "quote": operator[] on a map inserts a
        // missing key with an empty value, so the next line alone would pass even if the field had
        // not been sent.
        EXPECT_EQ(form.count("quote"), 1u);
        EXPECT_EQ(form["quote"], "");
        EXPECT_EQ(form["quote_type"], "0");
    }
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(store()->latestUpdateTime4Task(), syncTime) << "creating moves no sync time";
    // The list and the store agree after a pull.
    pull();
    // The pull reloads the list, so a new task that existed only in the list's memory, or that
    // sorted differently after a load, would show here.
    EXPECT_EQ(rows(kOngoing), (std::vector<std::string> { "发布会筹备", "季度总结" }));
}

TEST_F(JTMainTaskViewControllerTest, ARefusedCreateKeepsThePanelAndItsText)
{
    open();
    list->rightBtnPressed();
    settle();
    ASSERT_TRUE(window->typeText("发布会筹备"));
    // Set after open() has settled and before the tap, so the refusal meets the create's own POST.
    server_->refuseNextRequests("POST", "user/tasks");
    ASSERT_TRUE(ui::drive::tapButton(*list->createPanel(), "创建"));
    // The flag drops on a refusal too, so this wait ends without a task having been made.
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return !list->isCreating();
    }));
    EXPECT_EQ(toast(), "请求失败");
    // The create row still stands at row 0 and no task row came in under it.
    EXPECT_EQ(rows(kOngoing), (std::vector<std::string> { "+", "季度总结" }));
    EXPECT_EQ(list->createPanel()->tv()->text(), "发布会筹备");
    // Cancel closes it, once the toast has gone.
    clock_->runFor(1.5);
    ASSERT_TRUE(ui::drive::tapButton(*list->createPanel(), "取消"));
    settle();
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    EXPECT_FALSE(list->isInEditing());
}

TEST_F(JTMainTaskViewControllerTest, BlanksAloneCreateNothing)
{
    open();
    list->rightBtnPressed();
    settle();
    server_->clearRecordedRequests();
    ASSERT_TRUE(window->typeText("   "));
    ASSERT_TRUE(ui::drive::tapButton(*list->createPanel(), "创建"));
    settle();
    EXPECT_EQ(toast(), "请输入事儿标题");
    // The method is not looked at: no request of any kind may name the path. An empty record of
    // requests passes too.
    for (const auto& r : server_->recordedRequests())
        EXPECT_EQ(r.path.find("user/tasks"), std::string::npos) << r.method << " " << r.path;
}

// Starring adds a row to the starred tab and takes none from the ongoing one, so the task is
// listed in both while starred. Taking the star off removes only the starred row.
TEST_F(JTMainTaskViewControllerTest, StarsMoveTheRowBetweenOngoingAndStarred)
{
    open();
    const std::size_t events = eventCount();
    EXPECT_EQ(list->tableView(kStarred)->backgroundColor(), ui::Color::clear());
    auto cell = cellOf(kOngoing, "4001");
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui::drive::tap(*cell->starBtn()));
    // Its first row gives the starred table its background again.
    EXPECT_EQ(list->tableView(kStarred)->backgroundColor(), ui::Color::rgb(235, 235, 235));
    // The row moves at once; the answer keeps it there.
    EXPECT_EQ(rows(kStarred), std::vector<std::string> { "季度总结" });
    // The rows cannot tell when the answer has come, since they changed at the tap. The stored
    // record is watched instead, as it changes only with the answer.
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return store()->taskWithID("4001")->isStar();
    })) << "the change reached the server and its answer the store";
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    EXPECT_EQ(rows(kStarred), std::vector<std::string> { "季度总结" });
    // The cell is looked up again rather than reused, because a table may give the row another
    // cell when it reloads.
    EXPECT_TRUE(cellOf(kOngoing, "4001")->isStar());
    EXPECT_TRUE(store()->taskWithID("4001")->isStar());
    // A toast is how a failed change shows itself, so an empty one here means that none was
    // reported.
    EXPECT_EQ(toast(), "");

    // On the starred page this time.
    list->typeSegment()->setSelectedSegmentIndex(1);
    list->segmemtDidChange(1);
    clock_->runFor(1);
    // This star button belongs to the starred table's cell, not the one tapped before, so the
    // change is tested from both tabs.
    ASSERT_TRUE(ui::drive::tap(*cellOf(kStarred, "4001")->starBtn()));
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return !store()->taskWithID("4001")->isStar();
    })) << "the change reached the server and its answer the store";
    EXPECT_TRUE(rows(kStarred).empty());
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    EXPECT_FALSE(cellOf(kOngoing, "4001")->isStar());
    EXPECT_FALSE(store()->taskWithID("4001")->isStar());
    EXPECT_EQ(list->tableView(kStarred)->backgroundColor(), ui::Color::clear());
    // The middle event comes from the switch to the starred page; the two star taps record the
    // first and the last.
    EXPECT_EQ(eventsSince(events),
        (std::vector<std::string> { "Task_MarkStar", "Task_Stared", "Task_CancelStar" }));
}

// One way for a star change to fail. The name becomes the end of the test's name, so it must be
// unique among the cases and hold only letters, digits or underscores.
struct RefusedStarCase {
    const char* name;
    bool serverGone;  // else the server refuses the change
};

// Only the parameter interface is added: MainTaskTest already brings the testing::Test base, and
// testing::TestWithParam would bring a second one.
class JTMainTaskRefusedStarTest : public MainTaskTest,
                                  public testing::WithParamInterface<RefusedStarCase> { };

TEST_P(JTMainTaskRefusedStarTest, ARefusedStarMovesTheRowBack)
{
    open();
    // Both failures are arranged after open(), so the list has loaded its task from a working
    // server. A stopped server gives no answer at all, a refusal gives an error answer, and the
    // list must treat them alike.
    if (GetParam().serverGone)
        server_->stop();
    else
        server_->refuseNextRequests("PUT", "tasks/4001");
    ASSERT_TRUE(ui::drive::tap(*cellOf(kOngoing, "4001")->starBtn()));
    // rows() lays out the table but does not run the clock, so this reads the tabs before the
    // failure has been handled.
    EXPECT_EQ(rows(kStarred), std::vector<std::string> { "季度总结" }) << "moved at once";
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return !toast().empty();
    }));
    EXPECT_EQ(toast(), "请求失败");
    EXPECT_TRUE(rows(kStarred).empty());
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
    // The record and the cell are checked apart, since a row moved back could still leave the star
    // set in either.
    EXPECT_FALSE(list->model().taskWithID("4001")->isStar());
    EXPECT_FALSE(cellOf(kOngoing, "4001")->isStar());
}

// With the empty prefix the tests are named after the suite alone, for example
// JTMainTaskRefusedStarTest.ARefusedStarMovesTheRowBack/Refused.
INSTANTIATE_TEST_SUITE_P(, JTMainTaskRefusedStarTest,
    testing::Values(RefusedStarCase { "Refused", false }, RefusedStarCase { "ServerGone", true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JTMainTaskViewControllerTest, CategoryFiveIsArchivedOnlyAndBackFromTheArchiveItIsStarred)
{
    // A second session of the same user, signed in to the corp by hand. It changes the task on the
    // server only, so the list learns of it from its next load.
    auto zhang = otherUser(servicetest::kZhangPhone, servicetest::kZhangPassword);
    ASSERT_EQ(zhang.post("user/login_corp", { { "corp_id", "1001" } }).status, 200);
    ASSERT_EQ(zhang.put("tasks/4001", { { "category", "5" } }).status, 200);
    open();
    EXPECT_EQ(rows(kArchived), std::vector<std::string> { "季度总结" });
    EXPECT_TRUE(rows(kOngoing).empty());
    EXPECT_TRUE(rows(kStarred).empty());
    auto cell = cellOf(kArchived, "4001");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->starBtn()->isHidden());
    EXPECT_TRUE(cell->statusLineTexts().empty()) << "an archived row lists no entries";
    EXPECT_EQ(list->tableView(kOngoing)->backgroundColor(), ui::Color::clear());

    // Category "1" is starred, and a starred task is listed as ongoing too, so one row leaves the
    // archive and two appear. The pull is made on the archived tab, yet all three tabs must
    // follow.
    ASSERT_EQ(zhang.put("tasks/4001", { { "category", "1" } }).status, 200);
    pull(kArchived);
    EXPECT_TRUE(rows(kArchived).empty());
    EXPECT_EQ(rows(kStarred), std::vector<std::string> { "季度总结" });
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "季度总结" });
}

TEST_F(JTMainTaskViewControllerTest, ThePagesAndTheBarFollowEachOther)
{
    open();
    auto pages = list->mainView();
    // Page offsets below are multiples of this width. With a width of zero every page would lie at
    // offset 0 and the position checks would prove nothing.
    const double width = pages->bounds().width();
    ASSERT_GT(width, 0);
    struct Step {
        int segment;  // -1: drag the pages to `page` instead
        long page;
        unsigned type;
    };
    // The steps run in order and each starts where the last one ended. The first drag therefore
    // crosses two pages, from 2 to 0, and the second goes to the neighbouring page.
    const Step steps[] = { { 1, 1, kStarred }, { 2, 2, kArchived }, { -1, 0, kOngoing },
        { -1, 1, kStarred }, { 0, 0, kOngoing } };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.segment) + " " + std::to_string(s.page));
        if (s.segment >= 0) {
            list->typeSegment()->setSelectedSegmentIndex(s.segment);
            list->segmemtDidChange(s.segment);
        } else {
            list->scrollViewWillBeginDragging(*pages);
            EXPECT_FALSE(list->tableView(kOngoing)->isUserInteractionEnabled());
            // The drag stops 10 points past the page's edge, so the page must come from rounding,
            // not from an exact match. With a width of 375, page 1 is dragged to 385, and the
            // tolerance of 10.5 below accepts both 385 and a page snapped back to 375.
            pages->setContentOffset({ static_cast<double>(s.page) * width + 10, 0 });
            list->scrollViewDidEndDecelerating(*pages);
        }
        clock_->runFor(1);
        settle();
        EXPECT_EQ(list->currentType(), s.type);
        EXPECT_EQ(list->typeSegment()->selectedSegmentIndex(), s.page);
        EXPECT_NEAR(pages->contentOffset().x, static_cast<double>(s.page) * width, 10.5);
        for (unsigned tab : { kOngoing, kStarred, kArchived })
            EXPECT_TRUE(list->tableView(tab)->isUserInteractionEnabled());
    }
}

TEST_F(JTMainTaskViewControllerTest, ATapOpensTheDiscussionWithTheListsRecord)
{
    open();
    const std::size_t events = eventCount();
    auto table = list->tableView(kOngoing);
    list->didSelectRow(*table, { 0, 0 });
    settle();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(eventsSince(events), std::vector<std::string> { "Check_TaskDetail" });
    auto chat = std::dynamic_pointer_cast<JTTaskChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    // Comparing shared pointers compares identity, so an equal copy of the record would fail.
    EXPECT_EQ(chat->task(), list->model().taskWithID("4001")) << "the list's own record";
    EXPECT_TRUE(list->model().isCurrentTask("4001"));

    // 李娜 writes while it is open; back on the list the task is read and refreshed.
    auto other = li();
    ASSERT_EQ(other
                  .post("tasks/4001/statuses",
                      { { "content_type", "text" }, { "content", "我来负责场地" },
                          { "packet_id", "10002-taskStatus-text-1" } })
                  .status,
        200);
    // Brings the new status into the store while the discussion is open, so that the return to the
    // list has something to refresh.
    ASSERT_TRUE(
        onWorker([] { return JTTaskLogic().incrementalUpdateTaskStatusWithTaskID("4001"); }));
    nav->popViewController(false);
    settle();
    EXPECT_FALSE(list->model().currentTask());
    EXPECT_EQ(store()->unreadNumWithUserID("10001"), 0);
}

TEST_F(JTMainTaskViewControllerTest, TheSettingsDeleteAndArchiveReachTheList)
{
    auto made = onWorker([] { return JTTaskLogic().reloadTaskData(); });
    ASSERT_FALSE(made.empty());
    open();
    list->rightBtnPressed();
    settle();
    ASSERT_TRUE(window->typeText("发布会筹备"));
    ASSERT_TRUE(ui::drive::tapButton(*list->createPanel(), "创建"));
    ASSERT_TRUE(wait([&] {
        clock_->runUntilIdle();
        return !list->isCreating();
    }));
    settle();
    ASSERT_EQ(rows(kOngoing), (std::vector<std::string> { "发布会筹备", "季度总结" }));

    // Archived on the settings page: the record comes already archived, with its old category.
    auto record = list->model().taskWithID("4001");
    // The new task is on top, so 4001 is at row 1. Opening its discussion also puts a second
    // screen on the stack, which gives the last check of this test something to see leave.
    list->didSelectRow(*list->tableView(kOngoing), { 0, 1 });
    settle();
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    // The settings page sends "4" and the service layer stores the answer first.
    ASSERT_EQ(run([](JTVoidBlock ok, JTFailureBlock failed) {
        JTPlatformManager::updateTaskInfoWith(
            "4001", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string("4"),
            [ok](const auto&) { ok(); }, failed);
    }),
        std::nullopt);
    // The record is the list's own, so the next line changes it in the list's model as well. The
    // old category has to be copied first, because after that only the notification still carries
    // it.
    const std::string old = record->category;
    record->category = "4";
    foundation::Dictionary info;
    info.set("record", foundation::Value(record));
    info.set("oldCategory", foundation::Value(old));
    foundation::NotificationCenter::defaultCenter().post(
        JTMainTaskViewController::kArchiveTask, {}, info);
    settle();
    EXPECT_EQ(rows(kOngoing), std::vector<std::string> { "发布会筹备" });
    EXPECT_EQ(rows(kArchived), std::vector<std::string> { "季度总结" });

    // Deleted there: gone from the list and the store, and back to the list.
    auto created = list->model().taskAtRow(kOngoing, 0);
    ASSERT_TRUE(created);
    const std::string id = created->taskID;
    // Shows that the task was stored before the delete, so its absence afterwards is the delete's
    // doing.
    ASSERT_TRUE(store()->taskWithID(id));
    foundation::NotificationCenter::defaultCenter().post(
        JTMainTaskViewController::kDeleteTask, foundation::Value(created));
    settle();
    EXPECT_TRUE(rows(kOngoing).empty());
    EXPECT_FALSE(store()->taskWithID(id));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace maintasktest

// The task list's tabs and row arithmetic, headless: which tab holds a task after each change
// of its category, and which table rows the change names, with and without the create row.
#include "app/UI/tasks/internal/TaskListModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kind = TaskListRowChange::Kind;
// Checks the model behind the task list without any view. Each table case starts from the same
// five tasks, may open the create row, applies one change and compares the three tabs with the row
// changes the model returned, which a table view must be able to replay. The tests after the table
// cover what a single change cannot show: duplicate and null tasks, lists built on another thread,
// the open task, and the shift the create row causes.
constexpr unsigned O = JTTaskInfo::kListOngoing;
constexpr unsigned S = JTTaskInfo::kListStarred;
constexpr unsigned A = JTTaskInfo::kListArchived;

// The category is text, as the server sends it: "0" is ongoing, "1" starred, "4" archived and "5"
// archived with the star bit.
std::shared_ptr<JTTaskInfo> task(const std::string& id, const std::string& category)
{
    auto t = std::make_shared<JTTaskInfo>();
    t->taskID = id;
    t->name = "任务" + id;
    t->category = category;
    return t;
}

std::vector<std::string> ids(const TaskListModel& model, unsigned tab)
{
    std::vector<std::string> out;
    for (const auto& t : model.list(tab))
        out.push_back(t->taskID);
    return out;
}

// Moves task `id` of the model to `category`, as a star, an archive or a server change would.
std::function<TaskListRowChanges(TaskListModel&)> moveTo(std::string id, std::string category)
{
    // The new category goes into a copy of the values, so the held record still has its old one
    // when moveTask compares the two. Id and category are captured by value because the function
    // runs long after moveTo has returned.
    return [id, category](TaskListModel& m) {
        auto held = m.taskWithID(id);
        JTTaskInfo values;
        values.updateWithTask(*held);
        values.category = category;
        return m.moveTask(held, values);
    };
}

// One change and all it should lead to: the ids of each tab in order, and the row changes in the
// order they are returned. With createRowOpen the row numbers of the ongoing tab count the create
// row too.
struct Case {
    const char* name;
    bool createRowOpen;
    std::function<TaskListRowChanges(TaskListModel&)> change;
    std::vector<std::string> ongoing, starred, archived;
    TaskListRowChanges rows;
};

// The list before each case: 1 ongoing, 2 starred, 3 archived, 4 archived with its star bit
// ("5"), 5 ongoing; the store's order.
class JTMainTaskModelTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // Parts into ongoing 1, 2, 5, starred 2 and archived 3, 4. Task 2 is in two tabs, and task
        // 4 is not starred in spite of its star bit.
        model.replaceAll(
            { task("1", "0"), task("2", "1"), task("3", "4"), task("4", "5"), task("5", "0") });
    }
    TaskListModel model;
};

TEST_P(JTMainTaskModelTest, TabsAndRowsFollowTheCategory)
{
    const Case& c = GetParam();
    if (c.createRowOpen) {
        // Opening the create row is itself a row change. It is checked here and kept out of the
        // rows compared below.
        ASSERT_EQ(
            model.setShouldCreate(true), (TaskListRowChanges { { O, Kind::Insert, 0, true } }));
    }
    TaskListRowChanges rows = c.change(model);
    EXPECT_EQ(ids(model, O), c.ongoing);
    EXPECT_EQ(ids(model, S), c.starred);
    EXPECT_EQ(ids(model, A), c.archived);
    EXPECT_EQ(rows, c.rows);
    // Every tab's rows still name its tasks, the create row first while it is open.
    for (unsigned tab : { O, S, A }) {
        // Only the ongoing table has the create row, so with it open row 1 there is the first
        // task, while the other tabs count from 0.
        const long offset = tab == O && c.createRowOpen ? 1 : 0;
        // Stops the test on a wrong count, since the loop uses the row number to index the list.
        ASSERT_EQ(model.rowCount(tab), static_cast<long>(model.list(tab).size()) + offset);
        for (long r = offset; r < model.rowCount(tab); ++r)
            EXPECT_EQ(
                model.taskAtRow(tab, r), model.list(tab)[static_cast<std::size_t>(r - offset)]);
    }
}

// A task that joins a tab goes on top; one that stays keeps its place and is reloaded. Deleted
// rows use the positions before the change: archiving task 5 under the create row deletes row 3,
// its index 2 plus one. Inserted rows use those after it, so a task joining ongoing gets row 0, or
// row 1 under the create row. Tabs left come before tabs joined, and starred before ongoing. The
// category counts as a number, so "01" equals "1".
INSTANTIATE_TEST_SUITE_P(, JTMainTaskModelTest,
    testing::Values(Case { "Unchanged", false, [](TaskListModel& m) { return m.rowsOf("2"); },
                        { "1", "2", "5" }, { "2" }, { "3", "4" },
                        { { S, Kind::Reload, 0, false }, { O, Kind::Reload, 1, false } } },
        Case { "StarringJoinsTheStarredTabOnTop", false, moveTo("5", "1"), { "1", "2", "5" },
            { "5", "2" }, { "3", "4" },
            { { S, Kind::Insert, 0, true }, { O, Kind::Reload, 2, false } } },
        Case { "StarringUnderTheCreateRowReloadsTheShiftedRow", true, moveTo("5", "1"),
            { "1", "2", "5" }, { "5", "2" }, { "3", "4" },
            { { S, Kind::Insert, 0, true }, { O, Kind::Reload, 3, false } } },
        Case { "UnstarringLeavesTheStarredTabOnly", false, moveTo("2", "0"), { "1", "2", "5" }, {},
            { "3", "4" }, { { S, Kind::Delete, 0, true }, { O, Kind::Reload, 1, false } } },
        Case { "ArchivingAStarredTaskLeavesBothTabs", false, moveTo("2", "5"), { "1", "5" }, {},
            { "2", "3", "4" },
            { { S, Kind::Delete, 0, false }, { O, Kind::Delete, 1, false },
                { A, Kind::Insert, 0, true } } },
        Case { "ArchivingUnderTheCreateRowDeletesTheShiftedRow", true, moveTo("5", "4"),
            { "1", "2" }, { "2" }, { "5", "3", "4" },
            { { O, Kind::Delete, 3, false }, { A, Kind::Insert, 0, true } } },
        Case { "AStarredTaskBackFromTheArchiveTopsBothTabs", false, moveTo("4", "1"),
            { "4", "1", "2", "5" }, { "4", "2" }, { "3" },
            { { A, Kind::Delete, 1, false }, { S, Kind::Insert, 0, true },
                { O, Kind::Insert, 0, true } } },
        Case { "UnarchivingWithoutAStarGoesToOngoingOnly", true, moveTo("3", "0"),
            { "3", "1", "2", "5" }, { "2" }, { "4" },
            { { A, Kind::Delete, 0, false }, { O, Kind::Insert, 1, true } } },
        // The star bit of an archived task, or a category written another way, keeps the tab:
        // the task stays in place and only its rows are reloaded.
        Case { "AnArchivedTasksStarBitKeepsItInTheArchive", false, moveTo("3", "5"),
            { "1", "2", "5" }, { "2" }, { "3", "4" }, { { A, Kind::Reload, 0, false } } },
        Case { "AnArchivedTaskLosingItsStarBitStaysToo", false, moveTo("4", "4"), { "1", "2", "5" },
            { "2" }, { "3", "4" }, { { A, Kind::Reload, 1, false } } },
        Case { "ACategoryWrittenAnotherWayKeepsTheRows", false, moveTo("2", "01"),
            { "1", "2", "5" }, { "2" }, { "3", "4" },
            { { S, Kind::Reload, 0, false }, { O, Kind::Reload, 1, false } } },
        Case { "ANewTaskTopsOngoing", false,
            [](TaskListModel& m) { return m.insertTask(task("9", "0")); }, { "9", "1", "2", "5" },
            { "2" }, { "3", "4" }, { { O, Kind::Insert, 0, true } } },
        Case { "ANewTaskShowsUnderTheOpenCreateRow", true,
            [](TaskListModel& m) { return m.insertTask(task("9", "0")); }, { "9", "1", "2", "5" },
            { "2" }, { "3", "4" }, { { O, Kind::Insert, 1, true } } },
        Case { "ANewStarredTaskTopsBothTabs", true,
            [](TaskListModel& m) { return m.insertTask(task("9", "1")); }, { "9", "1", "2", "5" },
            { "9", "2" }, { "3", "4" },
            { { S, Kind::Insert, 0, true }, { O, Kind::Insert, 1, true } } },
        Case { "ANewTaskOfCategoryFiveIsArchivedOnly", false,
            [](TaskListModel& m) { return m.insertTask(task("9", "5")); }, { "1", "2", "5" },
            { "2" }, { "9", "3", "4" }, { { A, Kind::Insert, 0, true } } },
        Case { "DeletingUnderTheCreateRowNamesTheShiftedRow", true,
            [](TaskListModel& m) { return m.deleteTask("2"); }, { "1", "5" }, {}, { "3", "4" },
            { { S, Kind::Delete, 0, true }, { O, Kind::Delete, 2, true } } },
        Case { "DeletingATaskTheListLacksDoesNothing", false,
            [](TaskListModel& m) { return m.deleteTask("77"); }, { "1", "2", "5" }, { "2" },
            { "3", "4" }, {} },
        Case { "AStoredTaskMovesTheListsRecord", false,
            [](TaskListModel& m) { return m.applyStoredTask("1", task("1", "1")); },
            { "1", "2", "5" }, { "1", "2" }, { "3", "4" },
            { { S, Kind::Insert, 0, true }, { O, Kind::Reload, 0, false } } },
        Case { "ATaskTheStoreLacksLeavesTheRecordAlone", false,
            [](TaskListModel& m) { return m.applyStoredTask("2", nullptr); }, { "1", "2", "5" },
            { "2" }, { "3", "4" }, {} },
        Case { "AStoredTaskOfAnotherIDIsIgnored", false,
            [](TaskListModel& m) { return m.applyStoredTask("2", task("7", "4")); },
            { "1", "2", "5" }, { "2" }, { "3", "4" }, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JTMainTaskModelPartsTest, AStarredTaskIsInBothTabsAndAnArchivedOneOnlyInTheArchive)
{
    TaskListModel model;
    // Of two tasks with one id the first wins, so task 1 stays starred although its second copy
    // says "0". With the null left out, six entries make four tasks.
    model.replaceAll({ task("1", "1"), task("2", "5"), task("3", "4"), task("4", "0"),
        task("1", "0") /* a second copy of an id is dropped */, nullptr });
    EXPECT_EQ(ids(model, O), (std::vector<std::string> { "1", "4" }));
    EXPECT_EQ(ids(model, S), (std::vector<std::string> { "1" }));
    EXPECT_EQ(ids(model, A), (std::vector<std::string> { "2", "3" }));
    // Comparing the pointers, not the values: a change to the record through one tab must show in
    // the other.
    EXPECT_EQ(model.list(O)[0], model.list(S)[0]) << "one record shared by both tabs";
    EXPECT_EQ(model.tasks().size(), 4u);
}

TEST(JTMainTaskModelPartsTest, ListsPartedOnAnotherThreadAreTakenWholeAndTheOldOnesHandedBack)
{
    TaskListModel model;
    model.replaceAll({ task("9", "0") });
    model.setCurrentTask(model.taskWithID("9"));
    TaskListModel::Lists parted;
    // The join comes before any use of the lists, so the two threads never touch them at the same
    // time.
    std::thread([&] {
        parted = TaskListModel::Lists({ task("1", "1"), task("2", "5"), task("3", "0"),
            task("3", "4") /* a second copy of an id is dropped */, nullptr });
    }).join();
    EXPECT_EQ(parted.size(), 3u);

    // The lists are moved in whole, with no second parting on this thread.
    TaskListModel::Lists old = model.replaceAll(std::move(parted));
    EXPECT_EQ(ids(model, O), (std::vector<std::string> { "1", "3" }));
    EXPECT_EQ(ids(model, S), (std::vector<std::string> { "1" }));
    EXPECT_EQ(ids(model, A), (std::vector<std::string> { "2" }));
    // The first copy of task 3 was ongoing; had the second one won, it would be in the archive.
    EXPECT_EQ(model.taskWithID("3")->category, "0");
    EXPECT_EQ(model.taskWithID("9"), nullptr);
    // The open task was 9, which the new lists lack, so keeping it would leave the model pointing
    // at a task it no longer holds.
    EXPECT_FALSE(model.currentTask()) << "the open task is forgotten";
    EXPECT_EQ(old.size(), 1u) << "the previous list comes back for the caller to free";
}

TEST(JTMainTaskModelPartsTest, TheRecordKeepsItsValuesWhenTheStoreLacksTheTask)
{
    TaskListModel model;
    model.replaceAll({ task("1", "1") });
    // Held from before the call, so the checks look at the very record the list shares with
    // others. A missing stored task must not blank its fields.
    auto held = model.taskWithID("1");
    (void)model.applyStoredTask("1", nullptr);
    EXPECT_EQ(held->name, "任务1");
    EXPECT_EQ(held->category, "1");
    EXPECT_EQ(held->taskID, "1");
}

TEST(JTMainTaskModelPartsTest, TheCreateRowShiftsOnlyTheOngoingTable)
{
    TaskListModel model;
    model.replaceAll({ task("1", "1") });
    EXPECT_TRUE(model.setShouldCreate(true).size() == 1);
    // Setting the same state again must name no rows, or the table would insert a second create
    // row.
    EXPECT_TRUE(model.setShouldCreate(true).empty()) << "already open";
    EXPECT_TRUE(model.isCreateRow(O, 0));
    // The create row stands for no task, so callers get null and have to tell it apart with
    // isCreateRow.
    EXPECT_EQ(model.taskAtRow(O, 0), nullptr);
    EXPECT_EQ(model.taskAtRow(O, 1)->taskID, "1");
    EXPECT_EQ(model.taskAtRow(S, 0)->taskID, "1");
    // One task and the create row fill rows 0 and 1; a row past the end gives null as well.
    EXPECT_EQ(model.taskAtRow(O, 2), nullptr);
    EXPECT_EQ(model.setShouldCreate(false), (TaskListRowChanges { { O, Kind::Delete, 0, true } }));
    EXPECT_EQ(model.taskAtRow(O, 0)->taskID, "1");
}

TEST(JTMainTaskModelPartsTest, ClearingForgetsTheTasksAndTheOpenTask)
{
    TaskListModel model;
    // Two tasks, so that one is still there for clear to drop after the open one has been deleted.
    model.replaceAll({ task("1", "0"), task("2", "4") });
    model.setCurrentTask(model.taskWithID("1"));
    EXPECT_TRUE(model.isCurrentTask("1"));
    (void)model.deleteTask("1");
    EXPECT_FALSE(model.currentTask()) << "a deleted open task is forgotten";
    model.clear();
    for (unsigned tab : { O, S, A })
        EXPECT_EQ(model.rowCount(tab), 0);
    EXPECT_TRUE(model.tasks().empty());
}

}  // namespace

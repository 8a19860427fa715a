// The task store when a statement fails part-way through a batch: the whole batch is rolled
// back and the call answers false, so no caller stores a sync time over rows that are missing.
#include "app/tasks/JTTaskDAO.h"

#include "app/storage/JTDBHelper.h"
#include "tests/app/tasks/TasksTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace taskstest {
namespace {

using Strings = std::vector<std::string>;

struct BatchCase {
    // Also becomes the test's suffix through the name generator below, so it has to be unique and
    // made of letters, digits or underscores.
    const char* name;
    // The trigger that refuses the second row's statement.
    const char* trigger;
    // Runs on the seeded store after the trigger is in place, and hands back the store's own
    // answer.
    std::function<bool(JTTaskDAO&)> run;
    // What the file must still hold afterwards, and the query that reads it.
    const char* check;
    // Compared as a sequence, so the values stand in the order that the ORDER BY of `check` gives.
    Strings expected;
};

void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class TaskStoreBatchFaultTest : public TaskStoreTest,
                                public testing::WithParamInterface<BatchCase> {
protected:
    // Seeds tasks 1 and 2 with one entry each, a and b. A rolled back batch must leave exactly
    // these.
    void SetUp() override
    {
        TaskStoreTest::SetUp();
        ASSERT_TRUE(store_->addOrUpdateTasks({ task("1"), task("2") }));
        ASSERT_TRUE(store_->addOrUpdateStatusList(
            { status("a", "1", "1800000000001"), status("b", "2", "1800000000002") }));
    }
};

TEST_P(TaskStoreBatchFaultTest, FailureRollsBackTheWholeBatchAndAnswersFalse)
{
    const BatchCase& c = GetParam();
    // The trigger goes in after the seeding, over a connection of its own, and stays in the file's
    // schema, so the store's connection meets it too. RAISE(ABORT) undoes only the refused
    // statement and leaves earlier ones of the transaction standing, so the rollback of the first
    // row has to come from the store.
    ASSERT_TRUE(rawExec(store_->dbPath(), c.trigger));
    EXPECT_FALSE(c.run(*store_));
    EXPECT_EQ(raw(c.check), c.expected);
}

INSTANTIATE_TEST_SUITE_P(, TaskStoreBatchFaultTest,
    testing::Values(
        BatchCase { "TaskMerges",
            "CREATE TRIGGER refuse BEFORE INSERT ON task WHEN NEW.taskID = '4' BEGIN SELECT "
            "RAISE(ABORT, 'disk says no'); END",
            [](JTTaskDAO& s) {
                // Task 3 is written before 4 is refused; without a rollback the query would answer
                // 1, 2, 3.
                return s.addOrUpdateTasks({ task("3"), task("4"), task("5") });
            },
            "SELECT taskID FROM task ORDER BY taskID", { "1", "2" } },
        BatchCase { "StatusMerges",
            "CREATE TRIGGER refuse BEFORE INSERT ON taskStatus WHEN NEW.statusID = 'd' BEGIN "
            "SELECT RAISE(ABORT, 'disk says no'); END",
            [](JTTaskDAO& s) {
                return s.addOrUpdateStatusList(
                    { status("c", "1", "1800000000003"), status("d", "1", "1800000000004") });
            },
            "SELECT statusID FROM taskStatus ORDER BY statusID", { "a", "b" } },
        BatchCase { "TaskDeletes",
            "CREATE TRIGGER refuse BEFORE DELETE ON task WHEN OLD.taskID = '2' BEGIN SELECT "
            "RAISE(ABORT, 'disk says no'); END",
            [](JTTaskDAO& s) {
                // Deleting a task takes its entries along, so the check reads both tables: entry a
                // must come back together with task 1.
                return s.deleteTasks({ task("1"), task("2") });
            },
            "SELECT taskID FROM task UNION ALL SELECT statusID FROM taskStatus ORDER BY 1",
            { "1", "2", "a", "b" } },
        BatchCase { "StatusDeletes",
            "CREATE TRIGGER refuse BEFORE DELETE ON taskStatus WHEN OLD.statusID = 'b' BEGIN "
            "SELECT RAISE(ABORT, 'disk says no'); END",
            [](JTTaskDAO& s) {
                return s.deleteStatusList(
                    { status("a", "1", "1800000000001"), status("b", "2", "1800000000002") });
            },
            "SELECT statusID FROM taskStatus ORDER BY statusID", { "a", "b" } },
        BatchCase { "ReadMarks",
            "CREATE TRIGGER refuse BEFORE UPDATE ON taskStatus WHEN OLD.statusID = 'b' BEGIN "
            "SELECT RAISE(ABORT, 'disk says no'); END",
            [](JTTaskDAO& s) {
                // Both read times lie after the entries' create times, so each task would mark its
                // entry read. Entry a is marked before b is refused, and "a0" shows that its flag
                // went back to 0.
                auto one = task("1");
                one->lastReadTime = "1800000000009";
                auto two = task("2");
                two->lastReadTime = "1800000000009";
                return s.updateStatusIsReadWithTasks({ one, two });
            },
            "SELECT statusID || isRead FROM taskStatus ORDER BY statusID", { "a0", "b0" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskStoreTest, ALockedFileFailsTheBatchWithoutPartialRows)
{
    // The lock below is held by this same thread, so waiting for it can never help; the short
    // timeout only ends the wait sooner.
    store_->dbHelper()->setBusyTimeout(50);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(store_->dbPath().c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first read or write
    // and block nobody yet.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(store_->addOrUpdateTasks({ task("9") }));
    // The lock has to go before the store reads again, or the lookup of task 9 would fail for the
    // wrong reason.
    EXPECT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(store_->taskWithID("9"), nullptr);
    // The same batch on the same store now succeeds, so the failed one left the connection usable.
    EXPECT_TRUE(store_->addOrUpdateTasks({ task("9") }));
}

}  // namespace
}  // namespace taskstest

// The task and entry syncs against the stand-in: the first download, changes made by another
// member (including deletions), a store that refuses a write, and a task created between two
// downloads. Also the pairing of answer lists with their action types and the latest-entries
// rule, on hand-made answers.
#include "app/api/JTDataTranslator.h"
#include "app/service/internal/TaskAnswers.h"
#include "app/tasks/JTTaskDAO.h"
#include "tests/app/service/ServiceTestSupport.h"

#include "platform/foundation/Json.h"

#include <sqlite3.h>

#include <algorithm>
#include <ostream>

namespace servicetest {
namespace {

using Strings = std::vector<std::string>;

// Collects the IDs in list order, so comparing the result checks order as well as content. Tasks
// give their taskID, and every other type is expected to have a statusID.
template <class T> Strings idsOf(const std::vector<std::shared_ptr<T>>& list)
{
    Strings out;
    for (const auto& item : list) {
        // Decided at compile time: the branch not taken is not instantiated, so an item type needs
        // just the ID field of its own branch.
        if constexpr (std::is_same_v<T, JTTaskInfo>)
            out.push_back(item->taskID);
        else
            out.push_back(item->statusID);
    }
    return out;
}

// Runs SQL on the database file through a connection of its own, past the DAO, so that a test can
// plant and remove a trigger. Gives false if opening or executing fails.
bool rawExec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
    if (ok) {
        // Another connection may hold a lock on the file. SQLite then retries for up to 5000 ms
        // instead of failing at once as busy.
        sqlite3_busy_timeout(db, 5000);
        ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Reached after a failed open as well, because SQLite usually hands out a handle even then and
    // it has to be closed.
    sqlite3_close(db);
    return ok;
}

class TaskSyncTest : public ServiceTest {
protected:
    // Outcome of one task sync. A failure sets error and leaves both lists empty; a success fills
    // the lists and leaves error without a value.
    struct Changes {
        std::optional<JTError> error;
        JTPlatformManager::JTTaskList deleted;
        JTPlatformManager::JTTaskList remaining;
    };
    // The same shape for the entries of one task.
    struct StatusChanges {
        std::optional<JTError> error;
        JTPlatformManager::JTTaskStatusList deleted;
        JTPlatformManager::JTTaskStatusList remaining;
    };

    // Turns the callback interface into a plain call: it starts the download, waits for either
    // block and returns what that block delivered. The tests can then write a sequence of syncs as
    // straight code.
    Changes syncTasks()
    {
        bool done = false;
        Changes out;
        JTPlatformManager::getIncrementTaskWithSuccess(
            [&](const auto& deleted, const auto& remaining) {
                out.deleted = deleted;
                out.remaining = remaining;
                done = true;
            },
            [&](const JTError& e) {
                out.error = e;
                done = true;
            });
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot
        // stand in a function that has a result.
        EXPECT_TRUE(wait([&] { return done; }));
        return out;
    }
    // Works like syncTasks, but for the entries of a single task, which have a sync time of their
    // own.
    StatusChanges syncStatuses(const std::string& taskID)
    {
        bool done = false;
        StatusChanges out;
        JTPlatformManager::getIncrementTaskStatusWithTaskID(
            taskID,
            [&](const auto& deleted, const auto& remaining) {
                out.deleted = deleted;
                out.remaining = remaining;
                done = true;
            },
            [&](const JTError& e) {
                out.error = e;
                done = true;
            });
        EXPECT_TRUE(wait([&] { return done; }));
        return out;
    }
    // Returns null when the creation fails, after recording the failure, so callers assert the
    // pointer before using it.
    std::shared_ptr<JTTaskInfo> createTask(const std::string& name)
    {
        bool done = false;
        std::shared_ptr<JTTaskInfo> created;
        JTPlatformManager::createTaskWith(
            name, "", "0",
            [&](const std::shared_ptr<JTTaskInfo>& task) {
                created = task;
                done = true;
            },
            [&](const JTError& e) {
                ADD_FAILURE() << "create failed: " << e.displayText();
                done = true;
            });
        EXPECT_TRUE(wait([&] { return done; }));
        return created;
    }

    // Opens the store of user 10001, the account these tests sign in as, and so the one the syncs
    // write to.
    static std::shared_ptr<JTTaskDAO> store() { return JTTaskDAO::createWithUserID("10001"); }

    // The If-Modified-Since of each request to `path`, oldest first.
    Strings sentTimes(const std::string& path)
    {
        Strings out;
        for (const auto& r : server_->recordedRequests()) {
            // The method and the whole path must match: a POST that creates a task and the entry
            // requests below tasks/ are not counted as task downloads. A missing header appears as
            // "(none)", distinct from a sent "0".
            if (r.method == "GET" && r.path == "/rizi_za/v1/" + path)
                out.push_back(header(r, "if-modified-since").value_or("(none)"));
        }
        return out;
    }

    // 李娜, member of 1001 and of task 4001, working in corp 1001.
    platformserver::test::ApiClient li()
    {
        // A client with its own sign-in, so changes made through it reach the server without
        // touching the local store under test.
        auto client = otherUser("13800000002", "lina-pass2");
        EXPECT_EQ(client.post("user/login_corp", { { "corp_id", "1001" } }).status, 200);
        return client;
    }
};

TEST_F(TaskSyncTest, FirstDownloadStoresTasksEntriesAndTheTime)
{
    enterOwnCorp();
    Changes first = syncTasks();
    ASSERT_EQ(first.error, std::nullopt);
    EXPECT_TRUE(first.deleted.empty());
    EXPECT_EQ(idsOf(first.remaining), (Strings { "4001" }));
    // An empty store has "0" as its sync time, and that value is sent with the first request.
    EXPECT_EQ(sentTimes("user/tasks"), (Strings { "0" }));

    auto stored = store()->taskWithID("4001");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "季度总结");
    EXPECT_EQ(stored->membersID.count(), 2u);
    // The entries came with the task download; no entry sync has run in this test.
    EXPECT_EQ(store()->statusListWithTaskID("4001").size(), 2u);
    std::string time = store()->latestUpdateTime4Task();
    EXPECT_EQ(time.size(), 13u) << time;  // the answer's millisecond Last-Modified

    // Nothing changed: the next download sends that time, hears 304 and writes nothing.
    Changes again = syncTasks();
    ASSERT_EQ(again.error, std::nullopt);
    EXPECT_TRUE(again.remaining.empty());
    // Recorded requests are not cleared in between, so the list holds both downloads in order.
    EXPECT_EQ(sentTimes("user/tasks"), (Strings { "0", time }));
    EXPECT_EQ(store()->latestUpdateTime4Task(), time);

    bool listed = false;
    JTPlatformManager::getTaskListWithSuccess(
        [&](const JTPlatformManager::JTTaskList& tasks) {
            EXPECT_EQ(idsOf(tasks), (Strings { "4001" }));
            // A failed ASSERT leaves just this block. The flag then stays false, and the wait
            // below reports it too.
            ASSERT_FALSE(tasks.empty());
            EXPECT_FALSE(tasks[0]->latestStatusList.empty());
            listed = true;
        },
        [&](const JTError& e) { ADD_FAILURE() << e.displayText(); });
    EXPECT_TRUE(wait([&] { return listed; }));
}

TEST_F(TaskSyncTest, ChangesOfAnotherMemberIncludingDeletions)
{
    enterOwnCorp();
    // Takes the starting state, so that the next sync brings just what the other member does from
    // here on.
    ASSERT_EQ(syncTasks().error, std::nullopt);
    auto other = li();
    // Li makes a task with Zhang in it, Zhang hears of it; then Li deletes it again.
    auto created
        = other.post("user/tasks", { { "name", "盘点" }, { "quote", "" }, { "quote_type", "0" } });
    ASSERT_EQ(created.status, 200) << created.body;
    std::string liTask = created.json()["task_id"].asString();
    // Zhang has to be made a member first, otherwise the new task would not be in his download.
    ASSERT_EQ(other.put("tasks/" + liTask, { { "members", "[\"10001\"]" } }).status, 200);
    ASSERT_EQ(other
                  .post("tasks/4001/statuses",
                      { { "content_type", "text" }, { "content", "好的" }, { "packet_id", "p-1" } })
                  .status,
        200);

    Changes added = syncTasks();
    ASSERT_EQ(added.error, std::nullopt);
    // Answer order: the server lists by update time, and Li's entry came last.
    EXPECT_EQ(idsOf(added.remaining), (Strings { liTask, "4001" }));
    ASSERT_TRUE(store()->taskWithID(liTask));
    ASSERT_EQ(added.remaining.size(), 2u);
    // Li's new entry is unread and the one the task list shows.
    auto task4001 = added.remaining[1];
    ASSERT_FALSE(task4001->latestStatusList.empty());
    // The list runs oldest first, so the entry posted last is at the back.
    EXPECT_EQ(task4001->latestStatusList.back()->content, "好的");
    EXPECT_EQ(task4001->latestStatusList.back()->isRead, "0");
    EXPECT_GE(store()->statusListWithTaskID(liTask).size(), 1u);  // the member change entry

    ASSERT_EQ(other.del("tasks/" + liTask).status, 200);
    Changes removed = syncTasks();
    ASSERT_EQ(removed.error, std::nullopt);
    // A deleted task is reported in its own list and must not appear among the changes as well.
    EXPECT_EQ(idsOf(removed.deleted), (Strings { liTask }));
    EXPECT_TRUE(removed.remaining.empty());
    EXPECT_EQ(store()->taskWithID(liTask), nullptr);
    // The entries of the task have to go with it, while task 4001 stays.
    EXPECT_TRUE(store()->statusListWithTaskID(liTask).empty());
    EXPECT_TRUE(store()->taskWithID("4001"));
}

TEST_F(TaskSyncTest, FailedStoreWriteKeepsTheOldTimeSoNothingIsLost)
{
    enterOwnCorp();
    ASSERT_EQ(syncTasks().error, std::nullopt);
    std::string before = store()->latestUpdateTime4Task();
    auto other = li();
    ASSERT_EQ(other.put("tasks/4001", { { "name", "年度总结" } }).status, 200);

    std::string path = store()->dbPath();
    // The trigger makes SQLite abort an UPDATE of the task table. The download itself still
    // succeeds, and the failure arises while the changed row of 4001 is being saved.
    ASSERT_TRUE(rawExec(path,
        "CREATE TRIGGER refuse BEFORE UPDATE ON task BEGIN SELECT RAISE(ABORT, 'disk says no'); "
        "END"));
    Changes failed = syncTasks();
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(failed.error->reason, "store_failed");
    // Keeping the old time is what makes the retry work: had it moved on, the server would regard
    // the rename as already delivered and the store would keep the old name for good.
    EXPECT_EQ(store()->latestUpdateTime4Task(), before);
    EXPECT_EQ(store()->taskWithID("4001")->name, "季度总结");

    ASSERT_TRUE(rawExec(path, "DROP TRIGGER refuse"));
    Changes retried = syncTasks();
    ASSERT_EQ(retried.error, std::nullopt);
    // Three requests: the first download, the one whose write failed and the retry. The last two
    // send the same time, so the server lists the rename again.
    EXPECT_EQ(sentTimes("user/tasks"), (Strings { "0", before, before }));
    EXPECT_EQ(store()->taskWithID("4001")->name, "年度总结");
    EXPECT_NE(store()->latestUpdateTime4Task(), before);
}

TEST_F(TaskSyncTest, CreatingATaskDoesNotMoveTheSyncTime)
{
    enterOwnCorp();
    ASSERT_EQ(syncTasks().error, std::nullopt);
    std::string before = store()->latestUpdateTime4Task();
    auto other = li();
    // Li's change lands between the download and the creation.
    ASSERT_EQ(other.put("tasks/4001", { { "name", "年度总结" } }).status, 200);

    // The creation is later than Li's rename. Were its time stored as the sync time, the next
    // download would ask for changes after it and miss the rename.
    auto created = createTask("写周报");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->category, "0");
    auto stored = store()->taskWithID(created->taskID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "写周报");
    EXPECT_EQ(store()->latestUpdateTime4Task(), before);

    Changes next = syncTasks();
    ASSERT_EQ(next.error, std::nullopt);
    // Both arrive in the order of their update: first 4001, renamed by Li, then the task created
    // afterwards, which the server still counts as new because the time did not move.
    EXPECT_EQ(idsOf(next.remaining), (Strings { "4001", created->taskID }));
    EXPECT_EQ(store()->taskWithID("4001")->name, "年度总结");
}

TEST_F(TaskSyncTest, EntrySyncStoresAndDeletesEntries)
{
    enterOwnCorp();
    StatusChanges first = syncStatuses("4001");
    ASSERT_EQ(first.error, std::nullopt);
    EXPECT_EQ(first.remaining.size(), 2u);
    EXPECT_EQ(sentTimes("tasks/4001/statuses"), (Strings { "0" }));
    // Each task keeps its own entry time, separate from the time of the task list.
    std::string time = store()->latestUpdateTime4StatusWithTaskID("4001");
    EXPECT_EQ(time.size(), 13u) << time;

    auto other = li();
    auto posted = other.post("tasks/4001/statuses",
        { { "content_type", "text" }, { "content", "一" }, { "packet_id", "p-2" } });
    ASSERT_EQ(posted.status, 200);
    std::string statusID = posted.json()["status_id"].asString();
    StatusChanges added = syncStatuses("4001");
    ASSERT_EQ(added.error, std::nullopt);
    // Just the new entry comes back, not the two already stored, which shows that the stored time
    // was sent and respected.
    EXPECT_EQ(idsOf(added.remaining), (Strings { statusID }));
    EXPECT_EQ(store()->statusWithID(statusID)->isRead, "0");

    ASSERT_EQ(other.del("tasks/4001/statuses/" + statusID).status, 200);
    bool listed = false;
    // No syncStatuses call follows the deletion. Asking for the list has to fetch the change
    // before it answers.
    JTPlatformManager::getTaskStatusListWith(
        "4001",
        [&](const JTPlatformManager::JTTaskStatusList& statuses) {
            EXPECT_EQ(statuses.size(), 2u);
            listed = true;
        },
        [&](const JTError& e) { ADD_FAILURE() << e.displayText(); });
    ASSERT_TRUE(wait([&] { return listed; }));
    EXPECT_EQ(store()->statusWithID(statusID), nullptr);
    // Two explicit syncs and the one made by getTaskStatusListWith.
    EXPECT_EQ(sentTimes("tasks/4001/statuses").size(), 3u);
}

// Reading a task's entries moves the member's last-read time on the server; the next task
// download marks what he read as read and leaves a later entry of another member unread, in
// the store and in the task's latest entries alike.
TEST_F(TaskSyncTest, EntriesReadBeforeTheLastReadTimeAreMarkedRead)
{
    enterOwnCorp();
    ASSERT_EQ(syncTasks().error, std::nullopt);
    // Has to come before Li's post: this reading sets the last-read time, and the new entry must
    // be later than it to stay unread.
    StatusChanges read = syncStatuses("4001");
    ASSERT_EQ(read.error, std::nullopt);
    ASSERT_EQ(read.remaining.size(), 2u);
    auto other = li();
    auto posted = other.post("tasks/4001/statuses",
        { { "content_type", "text" }, { "content", "新消息" }, { "packet_id", "p-3" } });
    ASSERT_EQ(posted.status, 200) << posted.body;
    std::string newID = posted.json()["status_id"].asString();

    Changes changes = syncTasks();
    ASSERT_EQ(changes.error, std::nullopt);
    ASSERT_EQ(idsOf(changes.remaining), (Strings { "4001" }));
    auto task = changes.remaining[0];
    EXPECT_EQ(task->lastReadTime.size(), 13u) << task->lastReadTime;  // milliseconds

    Strings flags;
    // Joins ID and flag into one text, such as "7=1" for a read entry 7, so that a mismatch names
    // the entry concerned.
    for (const auto& s : store()->statusListWithTaskID("4001"))
        flags.push_back(s->statusID + "=" + s->isRead);
    Strings expected;
    for (const auto& s : read.remaining)
        expected.push_back(s->statusID + "=1");
    expected.push_back(newID + "=0");
    // Both lists are sorted because the order in which the store returns the entries does not
    // matter here.
    std::sort(flags.begin(), flags.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(flags, expected);
    // The two read entries drop out of the latest list and the unread one remains, in line with
    // the store's unread count of 1.
    ASSERT_EQ(idsOf(task->latestStatusList), (Strings { newID }));
    EXPECT_EQ(task->latestStatusList[0]->isRead, "0");
    EXPECT_EQ(store()->unreadNumWithUserID("10001"), 1);
}

TEST_F(TaskSyncTest, RefusedDownloadsChangeNothing)
{
    enterOwnCorp();
    // Zhang is not in task 4002: the server answers 404.
    StatusChanges refused = syncStatuses("4002");
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->statusCode, 404);
    // The time is still the "0" of a task without a sync, so a refused download cannot make a
    // later one skip entries.
    EXPECT_EQ(store()->latestUpdateTime4StatusWithTaskID("4002"), "0");

    // No server at all: the request fails.
    server_->stop();
    Changes failed = syncTasks();
    ASSERT_TRUE(failed.error.has_value());
    // This test has not synced tasks before, so "0" and the missing task show that the failed
    // request wrote nothing.
    EXPECT_EQ(store()->latestUpdateTime4Task(), "0");
    EXPECT_EQ(store()->taskWithID("4001"), nullptr);
}

// Answers ------------------------------------------------------------------------------------

TEST(TaskAnswersTest, ActionTypesPairWithTasksByPositionEvenWhenOneIsMissing)
{
    // Task 1 has no action type, task 2 the number 2, task 3 the text "2" and task 4 the number 1.
    foundation::Value answer = foundation::Json::parse(R"([
        {"task_id": "1"},
        {"task_id": "2", "action_type": 2},
        {"task_id": "3", "action_type": "2"},
        {"task_id": "4", "action_type": 1}])");
    // The translation yields two parallel lists. The missing type of task 1 must keep its place in
    // the second; if it were left out, the 2 would move to the first position and delete the wrong
    // task.
    foundation::Value translated
        = JTDataTranslator::translateData(answer, jtservice::kTaskListDescribeJson, 0);
    auto split = jtservice::splitByActionType<JTTaskInfo>(
        translated["taskList"], translated["actionTypes"]);
    // A type counts as a deletion when it is the number 2. The text "2", the number 1 and a
    // missing type all leave the task among the changes.
    EXPECT_EQ(idsOf(split.deleted), (Strings { "2" }));
    EXPECT_EQ(idsOf(split.remaining), (Strings { "1", "3", "4" }));

    // A shorter list of action types leaves the rest as changes.
    foundation::Value types = foundation::Json::parse("[2]");
    // One type for four tasks: the 2 now pairs with task 1, and the other three have no partner.
    auto shortSplit = jtservice::splitByActionType<JTTaskInfo>(translated["taskList"], types);
    EXPECT_EQ(idsOf(shortSplit.deleted), (Strings { "1" }));
    EXPECT_EQ(idsOf(shortSplit.remaining), (Strings { "2", "3", "4" }));
}

// One hand-made answer and the outcome wanted from unreadLatestStatuses.
struct LatestCase {
    const char* name;
    const char* lastReadTime;
    // (statusID, createTime) in answer order
    std::vector<std::pair<const char*, const char*>> statuses;
    Strings expected;  // ids, in the order of the result
    // The isRead value of each expected entry, in the same order as the IDs.
    Strings flags;
};

// GoogleTest finds this function by the argument's namespace and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const LatestCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadLatestTest : public testing::TestWithParam<LatestCase> { };

// Builds a task from the case, with no isRead set on its entries, so the flags compared at the end
// come out of the function under test.
TEST_P(UnreadLatestTest, KeepsUnreadEntriesOldestFirst)
{
    const LatestCase& c = GetParam();
    JTTaskInfo task;
    task.lastReadTime = c.lastReadTime;
    for (const auto& [id, time] : c.statuses) {
        auto s = std::make_shared<JTTaskStatusInfo>();
        s->statusID = id;
        s->createTime = time;
        task.latestStatusList.push_back(s);
    }
    auto result = jtservice::unreadLatestStatuses(task);
    // IDs and flags are compared separately: the first shows which entries stay and in what order,
    // the second how they were marked.
    EXPECT_EQ(idsOf(result), c.expected);
    Strings flags;
    for (const auto& s : result)
        flags.push_back(s->isRead);
    EXPECT_EQ(flags, c.flags);
}

// An entry is unread when it was created after the read time. With 1000, entries from 900 and 950
// drop out and the one from 1200 stays with "0"; one from exactly 1000 is read. If none is unread,
// the first in answer order is kept with "1", so of 800, 900 and 950 the first stays. The case
// names become test names, so they may contain just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, UnreadLatestTest,
    testing::Values(LatestCase { "OnlyTheUnreadStays", "1000",
                        { { "7", "900" }, { "8", "950" }, { "9", "1200" } }, { "9" }, { "0" } },
        LatestCase { "SingleOldEntryStaysRead", "1000", { { "7", "900" } }, { "7" }, { "1" } },
        LatestCase { "AllOldKeepTheFirst", "1000",
            { { "7", "800" }, { "8", "900" }, { "9", "950" } }, { "7" }, { "1" } },
        LatestCase { "EntryAtTheReadTimeIsRead", "1000", { { "7", "1000" }, { "8", "1001" } },
            { "8" }, { "0" } },
        // The read time is compared with creation times, never with ids.
        LatestCase { "IdsDoNotCount", "1800000000002",
            { { "5000000000000", "1800000000001" }, { "1", "1800000000003" } }, { "1" }, { "0" } },
        LatestCase { "NewestFirstEndsOldestFirst", "0",
            { { "3", "1800000000003" }, { "2", "1800000000002" }, { "1", "1800000000001" } },
            { "1", "2", "3" }, { "0", "0", "0" } },
        LatestCase { "NoEntries", "5", {}, {}, {} }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace servicetest

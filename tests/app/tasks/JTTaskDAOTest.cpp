/*
 * Runs the task store against a real SQLite file and checks what it answers as well as, where
 * answers could hide something, the raw rows. Tasks, their status entries and the sync times live
 * in three tables of one file per user and corp, and the tests follow how they depend on each
 * other: a task's latest entries are read from the entry table, and deleting a task clears its
 * entries and its status sync time. Unread counts come from the entries' flags, which a merge from
 * the server must not reset. Refused input is checked beside the good cases, since some calls
 * answer false for an empty batch or null and others true.
 */
#include "app/tasks/JTTaskDAO.h"

#include "app/api/models/JTSearchResultObject.h"
#include "tests/app/tasks/TasksTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace taskstest {
namespace {

using Strings = std::vector<std::string>;
using foundation::Value;

// Opening ------------------------------------------------------------------------------------

TEST_F(TaskStoreTest, FileAndTablesLiveInTheUsersCorpCacheFolder)
{
    // The folders are named by user and then corp, so 42/12/taskDB.db keeps the data of two corps
    // apart.
    std::filesystem::path path = store_->dbPath();
    EXPECT_EQ(path.filename(), "taskDB.db");
    EXPECT_EQ(path.parent_path().filename(), "12");
    EXPECT_EQ(path.parent_path().parent_path().filename(), "42");
    EXPECT_EQ(raw("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
        (Strings { "task", "taskStatus", "updateRecord" }));
    // The names are compared in declared order, so adding, renaming or moving a column fails here.
    EXPECT_EQ(raw("SELECT name FROM pragma_table_info('task')"),
        (Strings { "taskID", "corpID", "creatorID", "name", "comment", "membersID", "statusCount",
            "lastReadTime", "createTime", "updateTime", "deadLine", "category", "quoteType",
            "quote", "latestStatusList" }));
    EXPECT_EQ(raw("SELECT name FROM pragma_table_info('taskStatus')"),
        (Strings { "statusID", "taskID", "creatorID", "packetID", "createTime", "statusType",
            "contentType", "content", "localStatus", "isRead" }));
}

TEST_F(TaskStoreTest, UserIDOnlyGuardsTheSignedInUsersStore)
{
    // The given id must equal that of the installed user; the corp is taken from the provider,
    // which is why an empty corp is refused as well.
    EXPECT_EQ(JTTaskDAO::createWithUserID(""), nullptr);
    EXPECT_EQ(JTTaskDAO::createWithUserID("43"), nullptr);  // not the signed-in user
    JTCurrentUserProvider::install(std::make_shared<FixedUser>("42", ""));
    EXPECT_EQ(JTTaskDAO::createWithUserID("42"), nullptr);  // no corp entered
    // The user id becomes a folder name, so ids that would climb out of the cache folder or nest
    // inside it are refused, as is an empty one.
    for (const char* bad : { "..", "a/b", "" })
        EXPECT_EQ(JTTaskDAO::create(bad, "12"), nullptr) << bad;
}

TEST_F(TaskStoreTest, StoreKeepsTheCorpItWasMadeFor)
{
    ASSERT_TRUE(store_->mergeTaskUpdateTime("1800000000123", "12"));
    // The installed user is shared by the whole process. The store that is already open must go on
    // reading corp 12, while a store made from now on opens the file of corp 13.
    JTCurrentUserProvider::install(std::make_shared<FixedUser>("42", "13"));
    EXPECT_EQ(store_->latestUpdateTime4Task(), "1800000000123");
    // Corp 13 has no sync time yet, hence "0" and not the time merged for corp 12.
    EXPECT_EQ(JTTaskDAO::createWithUserID("42")->latestUpdateTime4Task(), "0");
}

// Sync times ---------------------------------------------------------------------------------

TEST_F(TaskStoreTest, SyncTimesReadBackAsDecimalOrZero)
{
    // The time is read back as the number its text starts with: "17x" gives 17, while "Tue, 01
    // Jan" has no leading digits and gives 0.
    struct Case {
        const char* name;
        const char* stored;  // nullptr: nothing stored
        const char* expected;
    };
    for (const Case& c :
        { Case { "None", nullptr, "0" }, Case { "Milliseconds", "1800000000123", "1800000000123" },
            Case { "NotANumber", "Tue, 01 Jan", "0" }, Case { "LeadingDigits", "17x", "17" } }) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty table; otherwise "None" or a failed merge could read the
        // time of an earlier case.
        ASSERT_TRUE(rawExec(store_->dbPath(), "DELETE FROM updateRecord"));
        if (c.stored) {
            ASSERT_TRUE(store_->mergeTaskUpdateTime(c.stored, "12"));
            ASSERT_TRUE(store_->mergeStatusUpdateTime(c.stored, "4001"));
        }
        EXPECT_EQ(store_->latestUpdateTime4Task(), c.expected);
        EXPECT_EQ(store_->latestUpdateTime4StatusWithTaskID("4001"), c.expected);
    }
    EXPECT_EQ(store_->latestUpdateTime4StatusWithTaskID(""), "0");
    // An empty time or an empty id is refused, so no row can be keyed by nothing.
    EXPECT_FALSE(store_->mergeTaskUpdateTime("", "12"));
    EXPECT_FALSE(store_->mergeTaskUpdateTime("1", ""));
    EXPECT_FALSE(store_->mergeStatusUpdateTime("", "4001"));
    // The key joins the table name and the id, so the time of task 4001's entries cannot collide
    // with a corp's task time. Repeated merges replaced the row, and the refused calls added none.
    EXPECT_EQ(raw("SELECT ID || '|' || objName || '|' || primaryCondition FROM updateRecord "
                  "ORDER BY ID"),
        (Strings { "task-12|task|12", "taskStatus-4001|taskStatus|4001" }));
}

// Tasks --------------------------------------------------------------------------------------

TEST_F(TaskStoreTest, TaskRoundTripKeepsMembersAndTextTimes)
{
    // The members go in as JSON text and must come back from the file as a list of two, not as one
    // string.
    auto t = task("4001");
    t->setMembersID(Value("[\"10001\",\"10002\"]"));
    t->lastReadTime = "1800000000555";
    t->latestStatusList = { status("1", "4001", "1800000000001") };
    ASSERT_TRUE(store_->addOrUpdateTasks({ t, task("4002") }));

    // Read again from the file, so the checks below see what was stored and not the object that
    // was passed in.
    auto back = store_->taskWithID("4001");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "task 4001");
    ASSERT_EQ(back->membersID.count(), 2u);
    EXPECT_EQ(back->membersID[0].string(), "10001");
    EXPECT_EQ(back->lastReadTime, "1800000000555");
    // The latest entries come from the entry table, which holds none yet.
    EXPECT_TRUE(back->latestStatusList.empty());
    auto other = store_->taskWithID("4002");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->lastReadTime, "0");  // absent is stored as 0
    EXPECT_EQ(other->membersID.count(), 0u);
    // An unknown id and an empty one both answer null, so callers have to test the result.
    EXPECT_EQ(store_->taskWithID("4003"), nullptr);
    EXPECT_EQ(store_->taskWithID(""), nullptr);
}

TEST_F(TaskStoreTest, TaskListIsTheCorpsLatestUpdateFirst)
{
    // Task 3 has the newest time of all but belongs to corp 99, so the list of corp 12 is 2
    // (...003), 4 (...002), 1 (...001).
    ASSERT_TRUE(store_->addOrUpdateTasks(
        { task("1", "12", "1800000000001"), task("2", "12", "1800000000003"),
            task("3", "99", "1800000000009"), task("4", "12", "1800000000002") }));
    EXPECT_EQ(idsOf(store_->taskListWithCorpID("12")), (Strings { "2", "4", "1" }));
    EXPECT_TRUE(store_->taskListWithCorpID("").empty());
    // A second merge changes the row in place.
    ASSERT_TRUE(store_->addOrUpdateTasks({ task("1", "12", "1800000000004") }));
    // With time ...004 task 1 moves to the front, and it appears once, so the merge added no
    // second row.
    EXPECT_EQ(idsOf(store_->taskListWithCorpID("12")), (Strings { "1", "2", "4" }));
    EXPECT_FALSE(store_->addOrUpdateTasks({}));
}

// Unlike the batch merge, updateTask never inserts: for task 2 it answers false and the task stays
// unknown.
TEST_F(TaskStoreTest, UpdateTaskChangesOnlyAStoredTask)
{
    ASSERT_TRUE(store_->addOrUpdateTasks({ task("1") }));
    auto renamed = task("1");
    renamed->name = "renamed";
    EXPECT_TRUE(store_->updateTask(renamed));
    EXPECT_EQ(store_->taskWithID("1")->name, "renamed");
    EXPECT_FALSE(store_->updateTask(task("2")));
    EXPECT_EQ(store_->taskWithID("2"), nullptr);
    EXPECT_FALSE(store_->updateTask(nullptr));
}

// A task whose entries are s0, s1 and so on, and the ids that its latest list must then hold.
struct LatestCase {
    const char* name;
    // The position gives the entry its id and its age; "1" is read and "0" unread.
    std::vector<const char*> readFlags;  // newest first
    Strings expected;
};

void PrintTo(const LatestCase& c, std::ostream* os)
{
    *os << c.name;
}

class LatestEntriesTest : public TaskStoreTest, public testing::WithParamInterface<LatestCase> { };

// The newest entry is listed whether read or not, the second and third only while unread, and
// older ones not at all. With flags 1, 1, 0 that leaves s0 and s2.
TEST_P(LatestEntriesTest, NewestThenTheUnreadOfTheNextTwo)
{
    const LatestCase& c = GetParam();
    ASSERT_TRUE(store_->addOrUpdateTasks({ task("1") }));
    // Create times fall as the index grows: s0 gets 1800000000050, s1 1800000000049. The suffix
    // must keep two digits for the times to stay the same length.
    JTTaskDAO::Statuses entries;
    // Entry "s0" is the newest; a fourth, older one never counts.
    for (std::size_t i = 0; i < c.readFlags.size(); ++i)
        entries.push_back(status(
            "s" + std::to_string(i), "1", "18000000000" + std::to_string(50 - i), c.readFlags[i]));
    // An empty batch answers false, so the case without entries must skip the call.
    if (!entries.empty()) {
        ASSERT_TRUE(store_->addOrUpdateStatusList(entries));
    }
    // The single lookup and the corp's list must build the same latest entries, so both are
    // checked.
    EXPECT_EQ(idsOf(store_->taskWithID("1")->latestStatusList), c.expected);
    EXPECT_EQ(idsOf(store_->taskListWithCorpID("12").at(0)->latestStatusList), c.expected);
}

// In "FourthNeverCounts" the entry s3 is unread but lies outside the three newest, so only s0
// remains.
INSTANTIATE_TEST_SUITE_P(, LatestEntriesTest,
    testing::Values(LatestCase { "None", {}, {} },
        LatestCase { "NewestReadOthersUnread", { "1", "0", "0" }, { "s0", "s1", "s2" } },
        LatestCase { "SecondRead", { "1", "1", "0" }, { "s0", "s2" } },
        LatestCase { "AllRead", { "1", "1", "1" }, { "s0" } },
        LatestCase { "FourthNeverCounts", { "0", "1", "1", "0" }, { "s0" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TaskStoreTest, DeleteTasksRemovesEntriesAndStatusTime)
{
    // Task 2 and its entry b are the control: they must survive the deletion of task 1.
    ASSERT_TRUE(store_->addOrUpdateTasks({ task("1"), task("2") }));
    ASSERT_TRUE(store_->addOrUpdateStatusList(
        { status("a", "1", "1800000000001"), status("b", "2", "1800000000002") }));
    ASSERT_TRUE(store_->mergeStatusUpdateTime("1800000000009", "1"));
    ASSERT_TRUE(store_->deleteTasks({ task("1") }));
    EXPECT_EQ(store_->taskWithID("1"), nullptr);
    EXPECT_TRUE(store_->statusListWithTaskID("1").empty());
    // A later status sync of the same id starts from the beginning.
    EXPECT_EQ(store_->latestUpdateTime4StatusWithTaskID("1"), "0");
    EXPECT_EQ(idsOf(store_->statusListWithTaskID("2")), (Strings { "b" }));
    EXPECT_FALSE(store_->deleteTasks({}));
}

TEST_F(TaskStoreTest, DeleteTaskTakesItsEntriesSoTheyNoLongerCountUnread)
{
    ASSERT_TRUE(store_->addOrUpdateTasks({ task("1") }));
    ASSERT_TRUE(store_->addOrUpdateStatusList(
        { status("a", "1", "1800000000001"), status("b", "1", "1800000000002") }));
    ASSERT_TRUE(store_->mergeStatusUpdateTime("1800000000009", "1"));
    // Both entries are unread and not written by user 42, so both count.
    ASSERT_EQ(store_->unreadNumWithUserID("42"), 2);
    ASSERT_TRUE(store_->deleteTask(task("1")));
    EXPECT_EQ(store_->unreadNumWithUserID("42"), 0);
    // Read from the table itself, which shows that the rows are gone and not merely passed over by
    // the unread query.
    EXPECT_EQ(raw("SELECT count(*) FROM taskStatus"), (Strings { "0" }));
    EXPECT_EQ(store_->latestUpdateTime4StatusWithTaskID("1"), "0");
    // Null answers true here, as there is nothing to delete, whereas updateTask answers false for
    // it.
    EXPECT_TRUE(store_->deleteTask(nullptr));
}

TEST_F(TaskStoreTest, IncreaseStatusCountBindsTheServersTaskID)
{
    // Counts are held as text but added as numbers: "2" increased by 3 reads back as "5".
    auto a = task("1");
    a->statusCount = "2";
    auto b = task("2");
    b->statusCount = "5";
    ASSERT_TRUE(store_->addOrUpdateTasks({ a, b }));
    EXPECT_TRUE(store_->increaseStatusCountBy(3, "1"));
    EXPECT_EQ(store_->taskWithID("1")->statusCount, "5");
    // An id pasted into the statement would make this touch every task.
    EXPECT_TRUE(store_->increaseStatusCountBy(1, "1 or 1=1"));
    // The true above says that the statement ran, not that a row changed. Pasted in as SQL, the id
    // would have matched both tasks and left them at 6.
    EXPECT_EQ(store_->taskWithID("1")->statusCount, "5");
    EXPECT_EQ(store_->taskWithID("2")->statusCount, "5");
    // The step must be positive and the id present; zero, a negative step or an empty id is
    // refused.
    EXPECT_FALSE(store_->increaseStatusCountBy(0, "1"));
    EXPECT_FALSE(store_->increaseStatusCountBy(-1, "1"));
    EXPECT_FALSE(store_->increaseStatusCountBy(1, ""));
}

// Statuses -----------------------------------------------------------------------------------

TEST_F(TaskStoreTest, StatusListReadsTheTaskIdAsANumberNewestFirst)
{
    ASSERT_TRUE(store_->addOrUpdateStatusList({ status("a", "7", "1800000000001"),
        status("b", "7", "1800000000003"), status("c", "8", "1800000000002") }));
    EXPECT_EQ(idsOf(store_->statusListWithTaskID("7")), (Strings { "b", "a" }));
    // The id is converted to a number before the comparison, so "007" finds the entries of task 7.
    // Text without digits becomes 0, which no entry here has.
    EXPECT_EQ(idsOf(store_->statusListWithTaskID("007")), (Strings { "b", "a" }));
    EXPECT_TRUE(store_->statusListWithTaskID("abc").empty());  // task 0
    EXPECT_EQ(store_->statusWithID("c")->taskID, "8");
    EXPECT_EQ(store_->statusWithID("z"), nullptr);
}

TEST_F(TaskStoreTest, MergeKeepsAStoredReadFlagAndSendingState)
{
    // An entry already read and with a sending state, so that a merge which overwrites either one
    // shows up.
    auto sent = status("p1", "1", "1800000000001", "1");
    sent->localStatus = "0";
    ASSERT_TRUE(store_->addTaskStatus(sent));
    EXPECT_FALSE(store_->addTaskStatus(status("p1", "1", "1800000000001")));  // stored already
    // The same id as the server would send it, with both of those fields absent.
    auto fromServer = status("p1", "1", "1800000000001");  // no flag, no sending state
    fromServer->content = "edited";
    ASSERT_TRUE(store_->addOrUpdateStatusList({ fromServer, status("p2", "1", "1800000000002") }));
    auto kept = store_->statusWithID("p1");
    // A merge takes over the new content but keeps flag and sending state when the incoming entry
    // has none. Otherwise a sync would turn read entries unread again.
    EXPECT_EQ(kept->isRead, "1");
    EXPECT_EQ(kept->localStatus, "0");
    EXPECT_EQ(kept->content, "edited");
    // A new entry from the server is unread.
    EXPECT_EQ(store_->statusWithID("p2")->isRead, "0");
    EXPECT_FALSE(store_->addOrUpdateStatusList({}));
}

TEST_F(TaskStoreTest, UpdateStatusByPacketAndDeleteStatusList)
{
    // An entry still being sent has its packet id as its status id too, since the server has not
    // given it one yet.
    auto sending = status("10002-taskStatus-text-x", "1", "1800000000001", "1");
    sending->packetID = "10002-taskStatus-text-x";
    sending->localStatus = "1";
    ASSERT_TRUE(store_->addTaskStatus(sending));
    auto confirmed = status("900", "1", "1800000000001", "1");
    confirmed->packetID = sending->packetID;
    confirmed->localStatus = "0";
    // The row is found by packet id because the update itself replaces the status id; searching
    // for "900" would find nothing.
    ASSERT_TRUE(store_->updateStatus(confirmed, { { "packetID", sending->packetID } }));
    EXPECT_EQ(store_->statusWithID("900")->localStatus, "0");
    EXPECT_FALSE(store_->updateStatus(nullptr, { { "packetID", "x" } }));

    // The entry is deleted under its new id, 900.
    ASSERT_TRUE(store_->deleteStatusList({ confirmed }));
    EXPECT_EQ(store_->statusWithID("900"), nullptr);
    EXPECT_FALSE(store_->deleteStatusList({}));
}

TEST_F(TaskStoreTest, ReadMarks)
{
    // The read time equals the create time of entry b, which tests the boundary.
    auto t = task("1");
    t->lastReadTime = "1800000000002";
    ASSERT_TRUE(store_->addOrUpdateTasks({ t, task("2") }));
    // Entries a, b, c and d come from others, and "mine" was created by user 42.
    ASSERT_TRUE(store_->addOrUpdateStatusList({ status("a", "1", "1800000000001"),
        status("b", "1", "1800000000002"), status("c", "1", "1800000000003"),
        status("d", "2", "1800000000001"), status("mine", "2", "1800000000001", "0", "42") }));
    ASSERT_EQ(store_->unreadNumWithUserID("42"), 4);  // the user's own entry never counts

    // Entries up to and including the read time are marked: a (...001) and b (...002), but not c
    // (...003). Of the four unread, c and d are left.
    ASSERT_TRUE(store_->updateStatusIsReadWithTasks({ t }));
    EXPECT_EQ(store_->statusWithID("a")->isRead, "1");
    EXPECT_EQ(store_->statusWithID("b")->isRead, "1");
    EXPECT_EQ(store_->statusWithID("c")->isRead, "0");
    EXPECT_EQ(store_->unreadNumWithUserID("42"), 2);
    // An empty batch counts as done here, unlike in the merges and deletes, which answer false.
    EXPECT_TRUE(store_->updateStatusIsReadWithTasks({}));

    ASSERT_TRUE(store_->setIsRead4Status("c"));
    EXPECT_EQ(store_->unreadNumWithUserID("42"), 1);
    // Marks by task and needs no read time: d was the last unread entry, so the count drops to 0.
    ASSERT_TRUE(store_->setIsRead4Task("2"));
    EXPECT_EQ(store_->unreadNumWithUserID("42"), 0);
    EXPECT_FALSE(store_->setIsRead4Task(""));
    EXPECT_FALSE(store_->setIsRead4Status(""));

    // An empty flag is neither read nor unread.
    ASSERT_TRUE(rawExec(store_->dbPath(), "UPDATE taskStatus SET isRead='' WHERE statusID='a'"));
    EXPECT_EQ(store_->unreadNumWithUserID("42"), 0);
}

// Search -------------------------------------------------------------------------------------

TEST_F(TaskStoreTest, SearchMatchesNamesOfEveryCorp)
{
    ASSERT_TRUE(store_->addOrUpdateTasks({ task("1", "12", "1", "完成50个"),
        task("2", "99", "1", "Report 50"), task("3", "12", "1", "plan") }));
    struct Case {
        const char* text;
        Strings expected;
    };
    // The search ignores the case of Latin letters ("REPORT" finds "Report"), and an empty text
    // matches every name. Task 2 of corp 99 is found by a store opened for corp 12.
    for (const Case& c : { Case { "50", { "1", "2" } }, Case { "REPORT", { "2" } },
             Case { "", { "1", "2", "3" } }, Case { "none", {} } }) {
        SCOPED_TRACE(c.text);
        Strings found;
        for (const JTSearchResultObject& hit : store_->searchTasksWithContent(c.text)) {
            EXPECT_EQ(hit.searchType, 2u);
            EXPECT_EQ(hit.searchKey, c.text);
            // Must be an ASSERT, as the next line dereferences the pointer.
            ASSERT_TRUE(hit.taskInfo);
            found.push_back(hit.taskInfo->taskID);
        }
        EXPECT_EQ(found, c.expected);
    }
}

// The searched text is matched as typed: "%", "_" and a backslash are no wildcards or escapes,
// quotes and emoji are plain characters.
TEST_F(TaskStoreTest, SearchFindsTheTextLiterally)
{
    // Most names come with a near miss that only a wildcard or escape would find: "50%" as a
    // pattern would also match task 2, "n_a" task 4, and a backslash taken as an escape would make
    // "a\b" find task 8.
    ASSERT_TRUE(store_->addOrUpdateTasks({ task("1", "12", "1", "完成50%"),
        task("2", "12", "1", "完成500个"), task("3", "12", "1", "plan_a"),
        task("4", "12", "1", "planba"), task("5", "12", "1", "it's \"ok\""),
        task("6", "12", "1", "周会🎉"), task("7", "12", "1", "a\\b"), task("8", "12", "1", "ab") }));
    struct Case {
        const char* text;
        Strings expected;
    };
    // "%%" finds nothing because no name has two percent signs in a row; as a pattern it would
    // match all eight.
    for (const Case& c : { Case { "50%", { "1" } }, Case { "%", { "1" } }, Case { "n_a", { "3" } },
             Case { "_", { "3" } }, Case { "'s \"", { "5" } }, Case { "\"ok\"", { "5" } },
             Case { "🎉", { "6" } }, Case { "a\\b", { "7" } }, Case { "\\", { "7" } },
             Case { "%%", {} } }) {
        SCOPED_TRACE(c.text);
        Strings found;
        for (const JTSearchResultObject& hit : store_->searchTasksWithContent(c.text)) {
            EXPECT_EQ(hit.searchKey, c.text);
            ASSERT_TRUE(hit.taskInfo);
            found.push_back(hit.taskInfo->taskID);
        }
        EXPECT_EQ(found, c.expected);
    }
}

}  // namespace
}  // namespace taskstest

// The task store: opening, sync times and the task rows. Syncs write a few dozen rows per call,
// each batch in one exclusive transaction that rolls back at its first failed statement, so
// the caller's sync time moves on only over rows that are really stored.
#include "app/tasks/JTTaskDAO.h"

#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/UserFolders.h"
#include "app/tasks/internal/TaskRows.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <utility>

using foundation::Value;
using namespace tasks::internal;

namespace {

constexpr std::string_view kLogTag = "tasks";

// Column definitions as the tables have always had them; the builder adds the text defaults.
const std::vector<std::string> kUpdateRecordColumns = { "'ID' text primary key", "'objName' text",
    "'primaryCondition' text", "'subordinateCondition' text", "'thirdSubordinateCondition' text",
    "'latestUpdateTime' text" };
// createTables skips a table that already exists, so a column added to one of these lists reaches
// only files whose table is still to be created.
const std::vector<std::string> kTaskColumns = { "'taskID' text primary key", "'corpID' text",
    "'creatorID' text", "'name' text", "'comment' text", "'membersID' text", "'statusCount' text",
    "'lastReadTime' UNSIGNED BIG INT default(0)", "'createTime' text", "'updateTime' text",
    "'deadLine' text", "'category' text", "'quoteType' text", "'quote' text",
    "'latestStatusList' text default('0')" };
const std::vector<std::string> kStatusColumns = { "'statusID' text primary key", "'taskID' text",
    "'creatorID' text", "'packetID' text", "'createTime' text", "'statusType' text",
    "'contentType' text", "'content' text", "'localStatus' text", "'isRead' text default('0')" };

std::string text(std::string_view s)
{
    return std::string(s);
}

// The primary key of an updateRecord row, such as "taskStatus-42" for task 42. mergeUpdateTime
// writes it and deleteTasks removes by it, so both must build it here or deleted tasks would leave
// their sync time behind.
std::string recordID(std::string_view objName, std::string_view key)
{
    return text(objName) + "-" + text(key);
}

}  // namespace

// Opening -----------------------------------------------------------------------------------

std::shared_ptr<JTTaskDAO> JTTaskDAO::createWithUserID(std::string_view userID)
{
    auto provider = JTCurrentUserProvider::current();
    if (userID.empty() || !provider || provider->userID() != userID)
        return nullptr;
    return create(userID, provider->corpID());
}

std::shared_ptr<JTTaskDAO> JTTaskDAO::create(std::string_view userID, std::string_view corpID)
{
    auto folder = NSUtil::cacheDir4User(userID, corpID);
    if (!folder) {
        foundation::logWarning(kLogTag, "no task store without a signed-in user and corp");
        return nullptr;
    }
    // Must come before the helper opens the file: SQLite can create a missing database file but
    // not a missing folder.
    NSUtil::createFolderIfMissing(*folder);
    std::string path = *folder + "/taskDB.db";
    auto helper = JTDBHelper::create(path);
    if (!helper)
        return nullptr;
    // Plain new is used because the constructor is private, out of reach of std::make_shared.
    std::shared_ptr<JTTaskDAO> store(
        new JTTaskDAO(text(userID), text(corpID), std::move(path), std::move(helper)));
    // A failure is logged but the store is still returned, so a non-null store does not prove that
    // its tables exist.
    if (!store->createTables())
        foundation::logError(kLogTag, "task store could not create its tables");
    return store;
}

JTTaskDAO::JTTaskDAO(
    std::string userID, std::string corpID, std::string dbPath, std::shared_ptr<JTDBHelper> helper)
    : userID_(std::move(userID))
    , corpID_(std::move(corpID))
    , dbPath_(std::move(dbPath))
    , helper_(std::move(helper))
{
}

JTTaskDAO::~JTTaskDAO() = default;

bool JTTaskDAO::createTables()
{
    // One use of the file for the three checks instead of an open and close each.
    JTDatabaseUse use(helper_->database());
    if (!use.ok())
        return false;
    bool ok = true;
    const std::pair<std::string_view, const std::vector<std::string>*> tables[] = {
        { kUpdateRecordTable, &kUpdateRecordColumns },
        { kTaskTable, &kTaskColumns },
        { kStatusTable, &kStatusColumns },
    };
    for (const auto& [name, columns] : tables) {
        // The call stands before "&& ok" so that the remaining tables are still attempted after
        // one has failed; the other order would skip them.
        if (!helper_->tableExists(name))
            ok = helper_->createTable(name, *columns) && ok;
    }
    return ok;
}

// The lambdas hold references to locals and ok is read straight after the call, so this relies on
// executeEventWithMode finishing its work and callbacks before it returns. Since ok starts false,
// only the success callback can make the batch count as stored.
bool JTTaskDAO::batch(std::size_t count, const std::function<bool(std::size_t)>& step)
{
    bool ok = false;
    helper_->executeEventWithMode(
        JTDBHelper::kModeExclusive,
        [&](JTDBHelper&, bool& rollback) {
            for (std::size_t i = 0; i < count; ++i) {
                if (!step(i)) {
                    // Rows written before the failure go too: all of the batch or nothing.
                    rollback = true;
                    break;
                }
            }
            return Value();
        },
        [&](const Value&) { ok = true; }, [&] { ok = false; });
    if (!ok)
        foundation::logWarning(kLogTag, "a task store batch was rolled back");
    return ok;
}

bool JTTaskDAO::runInTransaction(const std::function<bool()>& body)
{
    // The body is a batch of one step, so its false takes the same rollback path as a failed row.
    return batch(1, [&](std::size_t) { return body(); });
}

// Sync times --------------------------------------------------------------------------------

std::string JTTaskDAO::latestUpdateTime(std::string_view objName, std::string_view key)
{
    if (key.empty())
        return "0";
    foundation::Dictionary conditions;
    conditions.set("objName", Value(text(objName)));
    conditions.set("primaryCondition", Value(text(key)));
    // Looks up by object name and key rather than by ID. mergeUpdateTime builds the ID from the
    // same two values, so a pair it wrote has a single row and reading the first is enough.
    auto rows = helper_->selectDataFromTable(kUpdateRecordTable, "latestUpdateTime", conditions);
    if (!rows || rows->empty())
        return "0";
    return std::to_string(leadingInteger((*rows)[0]["latestUpdateTime"].string()));
}

bool JTTaskDAO::mergeUpdateTime(
    std::string_view objName, std::string_view key, std::string_view time)
{
    // Refusing an empty time keeps a stored sync time from being overwritten with a blank.
    if (time.empty() || key.empty())
        return false;
    foundation::Dictionary row;
    // The ID is the merge key, so a later time for the same object and key replaces the earlier
    // one instead of adding a row.
    row.set("ID", Value(recordID(objName, key)));
    row.set("objName", Value(text(objName)));
    row.set("primaryCondition", Value(text(key)));
    row.set("latestUpdateTime", Value(text(time)));
    return helper_->mergeData(row, kUpdateRecordTable, "ID");
}

std::string JTTaskDAO::latestUpdateTime4Task()
{
    // Reads under the store's own corp, while mergeTaskUpdateTime writes under the corp it is
    // given; a time merged for another corp does not show up here.
    return latestUpdateTime(kTaskTable, corpID_);
}

bool JTTaskDAO::mergeTaskUpdateTime(std::string_view time, std::string_view withCorpID)
{
    return mergeUpdateTime(kTaskTable, withCorpID, time);
}

std::string JTTaskDAO::latestUpdateTime4StatusWithTaskID(std::string_view taskID)
{
    // For entries the key is the task's id, so each task has its own sync time, kept apart from
    // the task times by the object name.
    return latestUpdateTime(kStatusTable, taskID);
}

bool JTTaskDAO::mergeStatusUpdateTime(std::string_view time, std::string_view withTaskID)
{
    return mergeUpdateTime(kStatusTable, withTaskID, time);
}

// Tasks -------------------------------------------------------------------------------------

bool JTTaskDAO::addOrUpdateTasks(const Tasks& tasks)
{
    std::vector<foundation::Dictionary> rows;
    rows.reserve(tasks.size());
    // Null tasks are skipped, so a list of nothing but nulls ends up empty and answers false like
    // an empty list.
    for (const auto& task : tasks) {
        if (task)
            rows.push_back(taskRow(*task));
    }
    return addOrUpdateTasksWithDictionarys(rows);
}

bool JTTaskDAO::addOrUpdateTasksWithDictionarys(const std::vector<foundation::Dictionary>& rows)
{
    if (rows.empty())
        return false;
    // Rows are merged in list order, so when a taskID occurs twice the later row is merged over
    // the earlier one within the same transaction.
    return batch(rows.size(),
        [&](std::size_t i) { return helper_->mergeData(rows[i], kTaskTable, "taskID"); });
}

bool JTTaskDAO::updateTask(const std::shared_ptr<JTTaskInfo>& task)
{
    if (!task || task->taskID.empty())
        return false;
    foundation::Dictionary conditions;
    conditions.set("taskID", Value(task->taskID));
    // Held across both calls so that changes() is asked of the same open connection that ran the
    // update. SQLite's count covers the most recent statement, so nothing may be run in between;
    // zero means that no row had this taskID.
    JTDatabaseUse use(helper_->database());
    if (!use.ok() || !helper_->updateData(taskRow(*task), kTaskTable, conditions, 1))
        return false;
    return helper_->database().changes() > 0;
}

bool JTTaskDAO::increaseStatusCountBy(std::int64_t n, std::string_view forTaskWithID)
{
    if (n <= 0 || forTaskWithID.empty())
        return false;
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return false;
    // The id came from the server: it is bound, never written into the statement.
    const Value args[] = { Value(n), Value(text(forTaskWithID)) };
    // The sum is made inside the statement, so no other connection can change the count between a
    // read and a write. The column is text: SQLite reads it as a number and stores the result as
    // text again, so "3" with n = 2 becomes "5".
    return db.executeUpdateWithArgumentsInArray(
        "update task set statusCount=statusCount+? where taskID=?", args);
}

bool JTTaskDAO::deleteTasks(const Tasks& tasks)
{
    if (tasks.empty())
        return false;
    return batch(tasks.size(), [&](std::size_t i) {
        const auto& task = tasks[i];
        // A null task counts as done; answering false would roll back the deletes of all the
        // others.
        if (!task)
            return true;
        foundation::Dictionary byTask;
        byTask.set("taskID", Value(task->taskID));
        foundation::Dictionary byRecord;
        byRecord.set("ID", Value(recordID(kStatusTable, task->taskID)));
        // The first failed delete stops the chain, and its false makes batch undo the earlier
        // ones. Once the record row is gone, latestUpdateTime4StatusWithTaskID answers "0" for
        // this task again.
        return helper_->deleteDataFromTable(kTaskTable, byTask, 1)
            && helper_->deleteDataFromTable(kStatusTable, byTask, 1)
            && helper_->deleteDataFromTable(kUpdateRecordTable, byRecord, 1);
    });
}

bool JTTaskDAO::deleteTask(const std::shared_ptr<JTTaskInfo>& task)
{
    if (!task)
        return true;
    // Its entries go with it, or they would count as unread for good.
    return deleteTasks({ task });
}

JTTaskDAO::Tasks JTTaskDAO::taskListWithCorpID(std::string_view corpID)
{
    Tasks tasks;
    if (corpID.empty())
        return tasks;
    foundation::Dictionary conditions;
    conditions.set("corpID", Value(text(corpID)));
    // Spans the list query and the entry query that taskFromRow makes for each row, so one use of
    // the file covers them all.
    JTDatabaseUse use(helper_->database());
    auto rows = helper_->selectDataFromTable(kTaskTable, "*", conditions, "", "updateTime", 1);
    if (!rows)
        return tasks;
    tasks.reserve(rows->size());
    // Each row is moved in because taskFromRow takes its own copy and removes columns from it.
    for (foundation::Dictionary& row : *rows)
        tasks.push_back(taskFromRow(std::move(row), true));
    return tasks;
}

std::shared_ptr<JTTaskInfo> JTTaskDAO::taskWithID(std::string_view taskID)
{
    if (taskID.empty())
        return nullptr;
    foundation::Dictionary conditions;
    conditions.set("taskID", Value(text(taskID)));
    JTDatabaseUse use(helper_->database());
    auto rows = helper_->selectDataFromTable(kTaskTable, "*", conditions);
    if (!rows || rows->empty())
        return nullptr;
    // taskID is the table's primary key, so there is at most one row to take.
    return taskFromRow(std::move((*rows)[0]), true);
}

std::shared_ptr<JTTaskInfo> JTTaskDAO::taskFromRow(foundation::Dictionary row, bool withLatest)
{
    // The members are stored as JSON text. They are parsed and handed over separately, and the
    // column is removed so that applyLocalDic does not meet the raw text.
    Value members = foundation::Json::parse(row["membersID"].string());
    row.remove("membersID");
    // Never read back: the latest entries come from the entry table.
    row.remove("latestStatusList");
    auto task = std::make_shared<JTTaskInfo>();
    task->applyLocalDic(row);
    task->setMembersID(members);
    if (!withLatest)
        return task;

    // The newest entry, then those of the next two that are unread.
    foundation::Dictionary conditions;
    // The id comes from the task just filled, so applyLocalDic has to run before this query.
    conditions.set("taskID", Value(task->taskID));
    auto rows = helper_->selectDataFromTable(
        kStatusTable, "*", conditions, "", "createTime", 1, 0, kLatestStatusRows);
    // If the entries cannot be read, the task is still returned, only without them.
    if (!rows)
        return task;
    // The rows come newest first, and row 0 is kept even when it is read. With the newest read,
    // the second unread and the third read, the list holds the first two. Only the exact text "1"
    // counts as read, so any other value keeps the entry.
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const foundation::Dictionary& status = (*rows)[i];
        if (i > 0 && status["isRead"].string() == "1")
            continue;
        auto entry = std::make_shared<JTTaskStatusInfo>();
        entry->applyLocalDic(status);
        task->latestStatusList.push_back(std::move(entry));
    }
    return task;
}

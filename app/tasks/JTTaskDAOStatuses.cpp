// The task store's discussion entries: merges from the status sync, inserts of the entries the
// user sends, read marks and the unread count; and the search of tasks by name.
#include "app/tasks/JTTaskDAO.h"

#include "app/api/models/JTSearchResultObject.h"
#include "app/storage/JTDBHelper.h"
#include "app/tasks/internal/TaskRows.h"

#include "platform/foundation/Json.h"

#include <utility>

using foundation::Value;
using namespace tasks::internal;

namespace {

std::string text(std::string_view s)
{
    return std::string(s);
}

// Builds a fresh record for each row, so two lookups of the same entry give separate objects, and
// changing one reaches the table only when it is written back.
std::shared_ptr<JTTaskStatusInfo> statusFromRow(const foundation::Dictionary& row)
{
    auto status = std::make_shared<JTTaskStatusInfo>();
    status->applyLocalDic(row);
    return status;
}

}  // namespace

// The ID is reduced to its leading integer before it is compared: "12abc" looks up "12", and an
// empty or non-numeric ID looks up "0". The other methods here compare IDs exactly as given. A
// failed select gives an empty list, just like a task without entries.
JTTaskDAO::Statuses JTTaskDAO::statusListWithTaskID(std::string_view taskID)
{
    Statuses statuses;
    foundation::Dictionary conditions;
    conditions.set("taskID", Value(std::to_string(leadingInteger(taskID))));
    auto rows = helper_->selectDataFromTable(kStatusTable, "*", conditions, "", "createTime", 1);
    if (!rows)
        return statuses;
    statuses.reserve(rows->size());
    for (const foundation::Dictionary& row : *rows)
        statuses.push_back(statusFromRow(row));
    return statuses;
}

// No taskID goes into the conditions, so the result spans all tasks.
JTTaskDAO::Statuses JTTaskDAO::statusesWithLocalStatus(std::string_view localStatus)
{
    Statuses statuses;
    foundation::Dictionary conditions;
    conditions.set("localStatus", Value(localStatus));
    auto rows = helper_->selectDataFromTable(kStatusTable, "*", conditions, "", "createTime", 0);
    if (!rows)
        return statuses;
    for (const foundation::Dictionary& row : *rows)
        statuses.push_back(statusFromRow(row));
    return statuses;
}

// Null stands for an empty ID, a failed select and no match alike. If several rows match, the
// first one is used.
std::shared_ptr<JTTaskStatusInfo> JTTaskDAO::statusWithID(std::string_view statusID)
{
    if (statusID.empty())
        return nullptr;
    foundation::Dictionary conditions;
    conditions.set("statusID", Value(text(statusID)));
    auto rows = helper_->selectDataFromTable(kStatusTable, "*", conditions);
    if (!rows || rows->empty())
        return nullptr;
    return statusFromRow((*rows)[0]);
}

// A null entry counts as success, since there is nothing to store; false therefore means the
// insert itself failed.
bool JTTaskDAO::addTaskStatus(const std::shared_ptr<JTTaskStatusInfo>& status)
{
    if (!status)
        return true;
    return helper_->insertData(statusRow(*status), kStatusTable);
}

// An empty list is reported as false, while a null element inside a list counts as a step that
// succeeded.
bool JTTaskDAO::addTaskStatusList(const Statuses& statuses)
{
    if (statuses.empty())
        return false;
    return batch(statuses.size(), [&](std::size_t i) {
        return !statuses[i] || helper_->insertData(statusRow(*statuses[i]), kStatusTable);
    });
}

// Rows are matched on statusID, so an entry the sync delivers again is merged into its stored row.
bool JTTaskDAO::addOrUpdateStatusList(const Statuses& statuses)
{
    if (statuses.empty())
        return false;
    return batch(statuses.size(), [&](std::size_t i) {
        return !statuses[i]
            || helper_->mergeData(statusRow(*statuses[i]), kStatusTable, "statusID");
    });
}

// The row built from the record carries its eight fixed columns even when they are empty, so pass
// a complete record: a blank content would overwrite the stored one. An empty condition map is
// refused, so an update without any restriction is never requested.
bool JTTaskDAO::updateStatus(
    const std::shared_ptr<JTTaskStatusInfo>& status, const Conditions& withCondition)
{
    if (!status || withCondition.empty())
        return false;
    foundation::Dictionary conditions;
    for (const auto& [column, value] : withCondition)
        conditions.set(column, Value(value));
    return helper_->updateData(statusRow(*status), kStatusTable, conditions, 1);
}

// Only statusID selects the row to delete; the other fields of the passed records are ignored.
bool JTTaskDAO::deleteStatusList(const Statuses& statuses)
{
    if (statuses.empty())
        return false;
    return batch(statuses.size(), [&](std::size_t i) {
        if (!statuses[i])
            return true;
        foundation::Dictionary conditions;
        conditions.set("statusID", Value(statuses[i]->statusID));
        return helper_->deleteDataFromTable(kStatusTable, conditions, 1);
    });
}

// Marks entries as read up to each task's lastReadTime and leaves later ones as they are; it never
// sets an entry back to unread. With no lastReadTime the bound is "0", which sorts before a stamp
// such as "1700000000000", so no stamped entry is marked.
bool JTTaskDAO::updateStatusIsReadWithTasks(const Tasks& tasks)
{
    JTDatabase& db = helper_->database();
    return batch(tasks.size(), [&](std::size_t i) {
        if (!tasks[i])
            return true;
        // Times are text in this table: the server's millisecond stamps all have 13 digits,
        // for which text order is numeric order.
        std::string readUpTo = tasks[i]->lastReadTime.empty() ? "0" : tasks[i]->lastReadTime;
        const Value args[] = { Value(tasks[i]->taskID), Value(std::move(readUpTo)) };
        return db.executeUpdateWithArgumentsInArray(
            "update taskStatus set isRead='1' where taskID=? and createTime<=?", args);
    });
}

// Marks all entries of the task whatever their time, unlike the bulk method above, which stops at
// lastReadTime.
bool JTTaskDAO::setIsRead4Task(std::string_view taskID)
{
    if (taskID.empty())
        return false;
    foundation::Dictionary conditions;
    conditions.set("taskID", Value(text(taskID)));
    return helper_->updateData({ { "isRead", Value("1") } }, kStatusTable, conditions, 1);
}

bool JTTaskDAO::setIsRead4Status(std::string_view statusID)
{
    if (statusID.empty())
        return false;
    foundation::Dictionary conditions;
    conditions.set("statusID", Value(text(statusID)));
    return helper_->updateData({ { "isRead", Value("1") } }, kStatusTable, conditions, 1);
}

// Counts entries by anyone but this user whose flag is exactly '0'; a row with a NULL or empty
// isRead is left out. The result is also 0 when the database cannot be used or the query gives no
// row.
std::int64_t JTTaskDAO::unreadNumWithUserID(std::string_view userID)
{
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return 0;
    const Value args[] = { Value(text(userID)) };
    JTDBResultSet rows = db.executeQueryWithArgumentsInArray(
        "select count(*) from taskStatus where creatorID<>? and isRead='0'", args);
    if (!rows.next())
        return 0;
    return rows.longLongIntForColumnIndex(0);
}

std::vector<JTSearchResultObject> JTTaskDAO::searchTasksWithContent(std::string_view content)
{
    std::vector<JTSearchResultObject> results;
    JTDatabase& db = helper_->database();
    // Declared before the result set, so it is destroyed after it and the database stays in use
    // while rows are read.
    JTDatabaseUse use(db);
    if (!use.ok())
        return results;
    // The typed text is matched as it is: its LIKE wildcards and the escape are escaped.
    std::string pattern = "%";
    // Going byte by byte is fine for UTF-8, whose multi-byte characters contain no ASCII bytes.
    // For example, 50%_a becomes %50\%\_a%, while empty text becomes %%, which matches every task
    // whose name is not NULL.
    for (char c : content) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    const Value args[] = { Value(std::move(pattern)) };
    JTDBResultSet rows = db.executeQueryWithArgumentsInArray(
        "select * from task where name like ? escape '\\'", args);
    while (rows.next()) {
        JTSearchResultObject hit;
        hit.searchType = static_cast<std::uint64_t>(JTSearchType::Task);
        // Keeps the text as typed, not the escaped pattern.
        hit.searchKey = text(content);
        hit.taskInfo = taskFromRow(rows.resultDictionary(), false);
        results.push_back(std::move(hit));
    }
    return results;
}

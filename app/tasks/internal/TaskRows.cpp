/*
 * Turns task and entry records into the column dictionaries that the store hands to its database
 * helper, and reads integers out of stored texts. An entry's row serves twice: it is written to
 * the entries' own table, and it is nested as JSON inside the row of its task. Nothing here
 * touches the database or changes the records passed in.
 */
#include "app/tasks/internal/TaskRows.h"

#include "platform/foundation/Json.h"

#include <string>

using foundation::Value;

namespace tasks::internal {

std::int64_t leadingInteger(std::string_view text)
{
    return Value(std::string(text)).longLongValue();
}

namespace {

// Pretty JSON of a list; the empty text when it cannot be written.
std::string jsonText(const Value& list)
{
    return foundation::Json::write(list, true).value_or("");
}

}  // namespace

// Null entries in latestStatusList are dropped, so the stored array can be shorter than the
// record's list.
foundation::Dictionary taskRow(const JTTaskInfo& task)
{
    foundation::Array latest;
    for (const auto& status : task.latestStatusList) {
        if (status)
            latest.push_back(Value(statusRow(*status)));
    }
    // Anything but an array is replaced by an empty one, so a missing member list is stored as an
    // empty JSON array.
    Value members = task.membersID.isArray() ? task.membersID : Value(foundation::Array {});
    foundation::Dictionary row;
    row.set("taskID", Value(task.taskID));
    row.set("corpID", Value(task.corpID));
    row.set("creatorID", Value(task.creatorID));
    row.set("name", Value(task.name));
    row.set("comment", Value(task.comment));
    row.set("membersID", Value(jsonText(members)));
    row.set("statusCount", Value(task.statusCount));
    // The same "0" stands in for an empty time when entries are marked as read.
    row.set(
        "lastReadTime", Value(task.lastReadTime.empty() ? std::string("0") : task.lastReadTime));
    row.set("createTime", Value(task.createTime));
    row.set("updateTime", Value(task.updateTime));
    row.set("deadLine", Value(task.deadLine));
    row.set("category", Value(task.category));
    row.set("quoteType", Value(task.quoteType));
    row.set("quote", Value(task.quote));
    row.set("latestStatusList", Value(jsonText(Value(std::move(latest)))));
    return row;
}

foundation::Dictionary statusRow(const JTTaskStatusInfo& status)
{
    foundation::Dictionary row;
    row.set("statusID", Value(status.statusID));
    row.set("taskID", Value(status.taskID));
    row.set("creatorID", Value(status.creatorID));
    row.set("packetID", Value(status.packetID));
    row.set("createTime", Value(status.createTime));
    row.set("statusType", Value(status.statusType));
    row.set("contentType", Value(status.contentType));
    row.set("content", Value(status.content));
    // Leaving the column out differs from writing an empty text, which would replace the stored
    // value in an update. In the JSON nested in a task's row, the key is simply absent.
    if (!status.localStatus.empty())
        row.set("localStatus", Value(status.localStatus));
    if (!status.isRead.empty())
        row.set("isRead", Value(status.isRead));
    return row;
}

}  // namespace tasks::internal

/*
 * Describes how the two sync answers are translated and decides which of a task's latest entries
 * are shown as unread. The descriptions go to the translator, whose result splitByActionType()
 * then pairs up; the entry rule runs later, on the finished tasks.
 */
#include "app/service/internal/TaskAnswers.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace jtservice {

// Both mappings start from the same origin, so the records and their action types keep matching
// positions.
const char* const kTaskListDescribeJson = R"({
 "contentType": "container-dict",
 "decoratorMappings": [
  {"originKeyPath": "", "destinationKeyPath": "taskList",
   "dataDescribe": {"contentType": "container-array",
    "element": {"contentType": "JTTaskInfo",
     "decoratorMappings": [
      {"originKeyPath": "latest_status", "destinationKeyPath": "latestStatusList",
       "dataDescribe": {"contentType": "container-array", "element": "JTTaskStatusInfo"}}]}}},
  {"originKeyPath": "", "destinationKeyPath": "actionTypes",
   "dataDescribe": {"contentType": "container-array",
    "element": {"sourceKeyPath": "action_type", "contentType": "standard-int"}}}]})";

const char* const kStatusListDescribeJson = R"({
 "contentType": "container-dict",
 "decoratorMappings": [
  {"originKeyPath": "", "destinationKeyPath": "statusList",
   "dataDescribe": {"contentType": "container-array", "element": "JTTaskStatusInfo"}},
  {"originKeyPath": "", "destinationKeyPath": "actionTypes",
   "dataDescribe": {"contentType": "container-array",
    "element": {"sourceKeyPath": "action_type", "contentType": "standard-int"}}}]})";

namespace {

std::int64_t integerOf(const std::string& text)
{
    return foundation::Value(text).longLongValue();
}

}  // namespace

std::vector<std::shared_ptr<JTTaskStatusInfo>> unreadLatestStatuses(const JTTaskInfo& task)
{
    std::vector<std::shared_ptr<JTTaskStatusInfo>> list;
    for (const auto& status : task.latestStatusList) {
        if (status)
            list.push_back(status);
    }
    // lastReadTime is a time: an entry is read when it was created at or before it, the same
    // test the store's read marks make.
    std::int64_t readUpTo = integerOf(task.lastReadTime);
    // Going backwards keeps the indexes still to be visited valid after an erase. With times 100,
    // 200, 300 and lastReadTime 250, 300 stays unread and the other two go. With lastReadTime 300,
    // 300 and 200 go and 100 stays as read, so a list with entries never ends up empty.
    for (std::size_t i = list.size(); i-- > 0;) {
        if (integerOf(list[i]->createTime) > readUpTo)
            list[i]->isRead = "0";
        else if (list.size() < 2)
            list[i]->isRead = "1";
        else
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Sorted only now, because the walk depends on the received order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return integerOf(a->createTime) < integerOf(b->createTime);
    });
    return list;
}

}  // namespace jtservice

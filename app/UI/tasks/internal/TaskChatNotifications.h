// The task screens' notifications that reach the discussion screen, with their payload keys.
// The list posts the two refreshes from its load queue; the observers hop to main themselves.
#pragma once

namespace taskntf {

// Object: the task id; userInfo "type" "update", "data" the new JTTaskInfo.
inline constexpr const char* kRefreshTasks = "notific4RefreshTasks";
// Object: the task id; userInfo "data": a dictionary whose "update" is an array of the new
// JTTaskStatusInfo entries in the sync's order.
inline constexpr const char* kRefreshStatus = "notific4RefreshStatus";
// No object; userInfo "taskID": the task whose entry the server just confirmed.
inline constexpr const char* kUpdateStatusLocally = "notific4UpdateStatusLocally";
// Object: the JTTaskInfo the server answered to a member change.
inline constexpr const char* kMemberDidChange = "com.task.memberDidChange";
// userInfo "content": the saved description (comment JSON text).
inline constexpr const char* kDescriptionDidSave = "descriptionViewDidSave";
// userInfo "oldCategory" and "record" (the JTTaskInfo, already archived).
inline constexpr const char* kArchiveTask = "com.taskSetting.archiveTask";
// Object: the JTTaskInfo deleted or left.
inline constexpr const char* kDeleteTask = "com.taskSetting.deleteTask";

inline constexpr const char* kDataKey = "data";
inline constexpr const char* kTypeKey = "type";
inline constexpr const char* kUpdateKey = "update";
inline constexpr const char* kTaskIDKey = "taskID";
inline constexpr const char* kContentKey = "content";
inline constexpr const char* kRecordKey = "record";
inline constexpr const char* kOldCategoryKey = "oldCategory";

}  // namespace taskntf

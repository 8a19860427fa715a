// A live update of one task set off by the IM server's task-status notice: the task's entry
// sync, then either the task sync (when a system entry tells that the task itself changed) or
// the task re-read from the store. It runs on a screen's load queue and hands its finished
// result to main whole; the screens apply it to their lists there.
#pragma once

#include "app/UI/tasks/logic/JTTaskLogic.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class JTTaskLoadQueue;

struct JTTaskLiveUpdate {
    std::string taskID;
    JTTaskLogic::StatusChanges statuses;
    // A system entry came: the task changed, and `tasks` holds the task sync's answer (nullopt
    // when it failed).
    bool taskChanged = false;
    std::optional<JTTaskLogic::TaskChanges> tasks;
    // Without a system entry: the task as stored now; nullptr when the store lacks it.
    std::shared_ptr<JTTaskInfo> storedTask;

    // The task id of a notice's content ({"module":"task_status","res_id":…}); nullopt for
    // content that is not a JSON object or whose "res_id" is absent, empty or not a plain id.
    [[nodiscard]] static std::optional<std::string> taskIDOfNotice(std::string_view content);

    // Runs the update for the notice on `queue`; `deliver` runs once on main with the result,
    // or with nullopt when the entry sync failed. Nothing runs for a notice without a task id.
    static void refreshForNotice(const std::shared_ptr<JTTaskLoadQueue>& queue,
        std::string_view content, std::function<void(std::optional<JTTaskLiveUpdate>)> deliver);
};

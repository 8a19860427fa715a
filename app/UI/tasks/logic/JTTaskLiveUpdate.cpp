// The task-status notice's update, built off main on the screen's load queue.
#include "app/UI/tasks/logic/JTTaskLiveUpdate.h"

#include "app/UI/tasks/logic/JTTaskLoadQueue.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/Json.h"

#include <utility>

std::optional<std::string> JTTaskLiveUpdate::taskIDOfNotice(std::string_view content)
{
    // Content that cannot be used ends in nullopt at one of two checks: the type check here, or
    // the plain-id check below, which also catches a "res_id" that is no string because it became
    // empty text.
    foundation::Value parsed = foundation::Json::parse(content);
    if (!parsed.isDictionary())
        return std::nullopt;
    const foundation::Value& id = parsed.dictionary().get("res_id");
    std::string text = id.isString() ? id.string() : std::string();
    if (!NSUtil::isPlainID(text))
        return std::nullopt;
    return text;
}

void JTTaskLiveUpdate::refreshForNotice(const std::shared_ptr<JTTaskLoadQueue>& queue,
    std::string_view content, std::function<void(std::optional<JTTaskLiveUpdate>)> deliver)
{
    // With no id or no queue `deliver` is dropped uncalled, so a caller must not wait for it.
    auto taskID = taskIDOfNotice(content);
    if (!taskID || !queue)
        return;
    queue->load<std::optional<JTTaskLiveUpdate>>(
        [taskID = *taskID]() -> std::optional<JTTaskLiveUpdate> {
            // These calls block on answers from the main queue, so they have to stay inside the
            // job and never move out to the caller.
            JTTaskLogic logic;
            auto statuses = logic.incrementalUpdateTaskStatusWithTaskID(taskID);
            if (!statuses)
                return std::nullopt;
            JTTaskLiveUpdate update;
            update.taskID = taskID;
            update.statuses = std::move(*statuses);
            // One system entry among the updated ones is enough; deleted entries are not looked
            // at.
            for (const auto& s : update.statuses.updated)
                update.taskChanged = update.taskChanged || JTTaskLogic::isSystemStatus(s);
            // Only one of `tasks` and `storedTask` is filled, so readers have to look at
            // `taskChanged` first.
            if (update.taskChanged)
                update.tasks = logic.incrementalUpdateTask();
            else
                update.storedTask = logic.reloadTaskWithID(taskID, false);
            return update;
        },
        std::move(deliver));
}

// The task discussion's links to the description, member and settings screens.
#include "app/UI/tasks/TaskDetailInstall.h"

#include "app/UI/tasks/JTDescriptionViewController.h"
#include "app/UI/tasks/JTMemberViewController.h"
#include "app/UI/tasks/JTTaskSettingViewController.h"
#include "app/UI/tasks/internal/TaskDetailLinks.h"
#include "app/api/models/JTModels.h"

#include "platform/ui/NavigationController.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Keeps the order of the task's list and any duplicates. An ID that is not a string is turned into
// text by description(), and a nil one is skipped.
std::vector<std::string> memberIDs(const JTTaskInfo& task)
{
    std::vector<std::string> ids;
    for (const auto& id : task.membersID.array()) {
        if (id.isString())
            ids.push_back(id.string());
        else if (!id.isNil())
            ids.push_back(id.description());
    }
    return ids;
}

std::shared_ptr<ui::ViewController> makeMembers(const std::shared_ptr<JTTaskInfo>& task)
{
    if (!task)
        return nullptr;
    // The picker answers "取消" through its callBack: the screen pops itself.
    auto holder = std::make_shared<std::weak_ptr<JTMemberViewController>>();
    // The callback is passed in before the screen exists, so it finds the screen through a shared
    // box filled right after creation. The box holds it weakly, since a strong pointer in the
    // screen's own callback could keep the screen alive. The callback ignores its argument:
    // whatever the answer, the screen is popped.
    auto screen = JTMemberViewController::createWithSelectedArray(
        {}, {}, memberIDs(*task), 20, false, [holder](std::optional<JTContacterMap>) {
            auto s = holder->lock();
            if (!s)
                return;
            if (auto nav = s->navigationController())
                nav->popViewController(true);
        });
    *holder = screen;
    screen->taskID = task->taskID;
    screen->creatorID = task->creatorID;
    return screen;
}

std::shared_ptr<ui::ViewController> makeDescription(const std::shared_ptr<JTTaskInfo>& task)
{
    if (!task)
        return nullptr;
    auto screen = JTDescriptionViewController::create();
    screen->taskID = task->taskID;
    screen->setContent(task->comment);
    screen->setIsEmpty(task->comment.empty());
    return screen;
}

}  // namespace

// Each link is plainly assigned, so a second call replaces the entries instead of adding to them.
void installTaskDetailLinks()
{
    auto& links = TaskDetailLinks::shared();
    links.settings
        = [](const std::shared_ptr<JTTaskInfo>& task) -> std::shared_ptr<ui::ViewController> {
        // The settings page requires a task, so a null one gives no screen, as in makeMembers and
        // makeDescription.
        return task ? JTTaskSettingViewController::create(task) : nullptr;
    };
    links.members = makeMembers;
    links.description = makeDescription;
}

// How the discussion screen reaches the task's settings, members and description screens,
// which live in their own files: each link makes the screen to push for a task. An empty link
// pushes nothing (the tap is logged). Filled once at start-up; main thread only.
#pragma once

#include <functional>
#include <memory>

namespace ui {
class ViewController;
}

class JTTaskInfo;

struct TaskDetailLinks {
    using Factory
        = std::function<std::shared_ptr<ui::ViewController>(const std::shared_ptr<JTTaskInfo>&)>;

    // The settings (JTTaskSettingViewController with the shown task object).
    Factory settings;
    // The member picker (JTMemberViewController): the task's members locked, 20 at most; it pops
    // itself when done. A change comes back as "com.task.memberDidChange".
    Factory members;
    // The description (JTDescriptionViewController) with the task's id and comment; a save comes
    // back as "descriptionViewDidSave".
    Factory description;

    [[nodiscard]] static TaskDetailLinks& shared()
    {
        static TaskDetailLinks links;
        return links;
    }
};

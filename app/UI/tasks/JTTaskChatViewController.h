// The discussion of one task: its header, its entries and the input bar.
#pragma once

#include "app/common/RXBaseViewController.h"

#include <memory>
#include <string>

class JTTaskInfo;

class JTTaskChatViewController : public RXBaseViewController {
public:
    // Made empty, then given the task it shows (the list and the global search open it so).
    [[nodiscard]] static std::shared_ptr<JTTaskChatViewController> create();
    void setTask(std::shared_ptr<JTTaskInfo> task);
    [[nodiscard]] const std::shared_ptr<JTTaskInfo>& task() const { return task_; }

    [[nodiscard]] std::string className() const override { return "JTTaskChatViewController"; }

private:
    std::shared_ptr<JTTaskInfo> task_;
};

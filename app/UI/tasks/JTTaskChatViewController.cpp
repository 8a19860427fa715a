#include "app/UI/tasks/JTTaskChatViewController.h"

#include "app/api/models/JTModels.h"

std::shared_ptr<JTTaskChatViewController> JTTaskChatViewController::create()
{
    return std::make_shared<JTTaskChatViewController>();
}

void JTTaskChatViewController::setTask(std::shared_ptr<JTTaskInfo> task)
{
    task_ = std::move(task);
}

/*
 * Registers the task list, discussion and detail screens with the registry it is given.
 */
#include "app/UI/tasks/TaskScreens.h"

#include "app/UI/tasks/internal/TaskScreenParts.h"

void registerTaskScreens(ScreenRegistry& registry)
{
    registerTaskListScreens(registry);
    registerTaskDiscussionScreens(registry);
    registerTaskDetailScreens(registry);
}

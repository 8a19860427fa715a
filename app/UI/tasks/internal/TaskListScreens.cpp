#include "app/UI/tasks/internal/TaskScreenParts.h"

#include "app/common/ScreenRegistry.h"

void registerTaskListScreens(ScreenRegistry&) { }

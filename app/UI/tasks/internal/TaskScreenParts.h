// Each group of task screens registers its own `--open` entries.
#pragma once

class ScreenRegistry;

// The task list, its rows and the create panel.
void registerTaskListScreens(ScreenRegistry& registry);
// The discussion, its header, entries and input bar.
void registerTaskDiscussionScreens(ScreenRegistry& registry);
// The description, members and settings screens.
void registerTaskDetailScreens(ScreenRegistry& registry);

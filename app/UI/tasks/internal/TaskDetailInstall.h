// Fills TaskDetailLinks with the description, member and settings screens of this folder.
// Called once at start-up (the screen registration calls it); harmless to call again.
#pragma once

void installTaskDetailLinks();

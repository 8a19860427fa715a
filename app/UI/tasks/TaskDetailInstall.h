// Fills TaskDetailLinks with the description, member and settings screens of this folder.
// Called once at start-up by the shell; harmless to call again.
#pragma once

void installTaskDetailLinks();

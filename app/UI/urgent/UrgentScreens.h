// Urgent letters as the app installs them at start-up, and their screens that open on their own
// (`--open`).
#pragma once

class ScreenRegistry;

void registerUrgentScreens(ScreenRegistry& registry);
// The chat's letter bubbles and composer, the messages tab's read pop-ups and the pending read
// reports.
void installUrgentLetters();

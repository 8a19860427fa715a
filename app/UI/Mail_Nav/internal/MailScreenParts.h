// Each group of mail screens registers its own `--open` entries.
#pragma once

class ScreenRegistry;

// The mail tab's home, the providers, the login and the settings.
void registerMailHomeScreens(ScreenRegistry& registry);
// The mailbox list with its rows and refresh header.
void registerMailListScreens(ScreenRegistry& registry);
// The viewer, its body page, attachments, the contact page and the player.
void registerMailViewerScreens(ScreenRegistry& registry);
// The composer and its attachment picker.
void registerMailComposeScreens(ScreenRegistry& registry);

// Sharing as the app installs it at start-up, and its screens that open on their own (`--open`).
#pragma once

#include "app/api/models/JTModels.h"

#include <memory>

class ScreenRegistry;
namespace ui {
class ViewController;
}

void registerSharingScreens(ScreenRegistry& registry);
// The share pages behind the contact pages' share buttons (the card page of a colleague and the
// older details page's QR page).
void installSharing();

// The pages the shell's own links open (the shell installs them: its hooks live above this
// library): sharing the app from the More page, and the signed-in user's own card.
[[nodiscard]] std::shared_ptr<ui::ViewController> makeAppShareScreen();
[[nodiscard]] std::shared_ptr<ui::ViewController> makeOwnCardScreen(
    std::shared_ptr<const JTUserInfo> user);

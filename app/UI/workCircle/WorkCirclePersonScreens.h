// The person and notifications screens as the rest of the app reaches them: the openers of a
// person's moments and of the notifications, the screen of the user's own moments that the
// profile page pushes, and their stand-in screens for `--open`. Main thread only.
#pragma once

#include <memory>
#include <string>

class JTUserInfo;
class ScreenRegistry;

namespace ui {
class ViewController;
}

// Fills the person's and the notifications' openers of WorkCircleOpeners.
void installWorkCirclePersonOpeners();
// The user's own moments: `blogger` his user id, headed by his name, `avatarUrl` and the
// current corp's name; null without a user id.
[[nodiscard]] std::shared_ptr<ui::ViewController> makeOwnWorkCircleScreen(
    const JTUserInfo& user, const std::string& avatarUrl);
// `--open work-circle-notifications` and `work-circle-person`.
void registerWorkCirclePersonScreens(ScreenRegistry& registry);

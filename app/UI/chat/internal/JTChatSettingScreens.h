// The settings screens opened on their own (orbalt --open): over the contacts fixture's signed-in
// user and corp, with a group of the fixture's people answered by a stand-in bridge, so that the
// screens show without an IM server.
#pragma once

#include <memory>

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace chatsettingscreens {

// One-to-one settings with 李娜 (10002), over a chat screen stand-in.
void openChatSettings(ui::Window& window);
// Group settings of "橙子研发群" owned by the user.
void openGroupSettings(ui::Window& window);
// The group settings' member grid switched into edit mode.
void stageGroupSettingsEditing(ui::Window& window);
// The @-member selector over the same group.
void openMemberSelector(ui::Window& window);

// `page` pushed over a chat screen stand-in ("聊天") in a bar of the app's skin, with the contacts
// fixture in place.
void pushOverChat(ui::Window& window, const std::shared_ptr<ui::ViewController>& page);
// Lets the avatars the screen asked for arrive: their placeholders are drawn on background
// queues and set on the main queue, after the host's own drain.
void settleAvatars(ui::Window& window);

}  // namespace chatsettingscreens

// The settings screens opened on their own (orbalt --open): over the contacts fixture's signed-in
// user and corp, with a group of the fixture's people answered by a stand-in bridge, so that the
// screens show without an IM server.
#pragma once

namespace ui {
class Window;
}

namespace chatsettingscreens {

// One-to-one settings with 李娜 (10002), over a chat screen stand-in.
void openChatSettings(ui::Window& window);
// Group settings of "橙子研发群" owned by the user.
void openGroupSettings(ui::Window& window);
// The group settings' member grid switched into edit mode.
void stageGroupSettingsEditing(ui::Window& window);
// The @-member selector over the same group.
void openMemberSelector(ui::Window& window);

}  // namespace chatsettingscreens

// The chat screen opened by name: a one-to-one chat and a group chat over seeded conversations
// with mixed rows, on a bridge that answers every send at once without a server.
#pragma once

namespace ui {
class Window;
}  // namespace ui

namespace chatvcscreens {

void openChat(ui::Window& window);
void openGroupChat(ui::Window& window);
// Lets the rows' avatars and the contact name arrive before a picture is taken.
void settle(ui::Window& window);
// Stages, settled first: the keyboard up with a four-line bar; the plus pad open; the voice
// message playing.
void stageKeyboard(ui::Window& window);
void stageActionPad(ui::Window& window);
void stageVoicePlaying(ui::Window& window);

}  // namespace chatvcscreens

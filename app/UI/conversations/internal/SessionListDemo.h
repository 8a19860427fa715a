// Stand-in data for opening the conversation list on its own: the fixture user 张伟 (10001 in
// corp 1001) when nobody is signed in, a few colleagues in the contacts store, and, when the
// user has no conversations yet, one of every kind of row (pinned, normal, group with a
// mention, mail, system messages, the message gateway). Also a small urgent-letter pop-up for
// the demo until the real one exists.
#pragma once

#include "app/UI/conversations/JTConversationNeighbours.h"

#include <memory>

class JTSessionListVC;

namespace ui {
class NavigationController;
class Window;
}  // namespace ui

namespace sessionlistdemo {

// The id of the demo's pinned one-to-one conversation (王五), where the demo letters come from.
inline constexpr const char* kLetterSenderID = "10003_1001";

// Signs the fixture user in when nobody is and fills the stores as described above.
void ensureDemoData();
// The list in a navigation controller at the root of `window`, its pop-ups the demo's.
std::shared_ptr<JTSessionListVC> openList(ui::Window& window);
// The list `window` shows, or null.
[[nodiscard]] std::shared_ptr<JTSessionListVC> listOf(ui::Window& window);
// A pop-up card for `letter`: the sender, the text and "知道了", which closes it.
[[nodiscard]] std::shared_ptr<JTJMXReadPopup> makeDemoPopup(
    const std::shared_ptr<MessageModel>& letter, const std::shared_ptr<JTSessionInfo>& session,
    ui::Point centre, std::weak_ptr<JTJMXReadPopupViewDelegate> delegate);

}  // namespace sessionlistdemo

// The screens and services of other features that the older contacts screens reach: the global
// search attached to a search bar, the QR card page, the invitation from the phone book, the
// group chats list and the side drawer of the app shell. Their owners install them at start-up;
// tests install fakes. Without one, the older screens open nothing. Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace ui {
class SearchBar;
class ViewController;
}  // namespace ui

struct JTOlderContactsHooks {
    // Attaches the search of contacts, chat records and tasks to `bar` over `contents`; the
    // screen keeps what it answers for as long as the bar lives.
    std::function<std::shared_ptr<void>(
        std::shared_ptr<ui::SearchBar> bar, std::weak_ptr<ui::ViewController> contents)>
        searchDisplay;
    std::function<std::shared_ptr<ui::ViewController>()> shareVC;
    std::function<std::shared_ptr<ui::ViewController>()> inviteFriendVC;
    // The list of the user's group chats, browse form.
    std::function<std::shared_ptr<ui::ViewController>()> groupChatsVC;
    // Shows the shell's left menu when hidden, hides it when shown.
    std::function<void()> toggleSideDrawer;

    static void install(JTOlderContactsHooks hooks);
    [[nodiscard]] static const JTOlderContactsHooks& installed();
};

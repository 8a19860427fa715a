// The chat screen as the conversation engine sees it: the conversation it shows, and the two
// things the engine hands it. The chat screen implements it; the engine holds it weakly, so a
// closed chat simply stops receiving. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class MessageModel;

class JTOpenChat {
public:
    virtual ~JTOpenChat() = default;

    // The id of the conversation on screen (the chat works on its own copy of it).
    [[nodiscard]] virtual std::string sessionID() const = 0;
    // A message of that conversation that just arrived.
    virtual void receiveMessage(const std::shared_ptr<MessageModel>& message) = 0;
    // The message at `index` of the chat's loaded list changed (an urgent letter's readers).
    virtual void refreshChatListView(
        std::int64_t index, const std::shared_ptr<MessageModel>& message)
        = 0;
    // Whether the chat is still on the messages tab's navigation stack.
    [[nodiscard]] virtual bool isOnNavigationStack() const { return true; }
};

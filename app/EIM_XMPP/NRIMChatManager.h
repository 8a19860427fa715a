// The IM library's message facade: the app sends messages of every kind through it, and it
// reports each message's outcome, the messages that arrive, receipts, and history and offline
// messages. Main thread only.
#pragma once

#include "app/EIM_XMPP/NRIMError.h"

#include <functional>
#include <memory>

class MessageModel;

class NRIMChatManager : public std::enable_shared_from_this<NRIMChatManager> {
public:
    // (success, error, record): every report about one message.
    using NRIMMessageStateBlock
        = std::function<void(bool, NRIMError, std::shared_ptr<MessageModel>)>;
    // (record, fraction 0 to 1).
    using NRIMMessageProgressBlock = std::function<void(std::shared_ptr<MessageModel>, double)>;

    [[nodiscard]] static std::shared_ptr<NRIMChatManager> defaultManager();
    // Drops the process-wide facade. Tests and logout.
    static void releaseDefaultManager();
    NRIMChatManager(const NRIMChatManager&) = delete;
    NRIMChatManager& operator=(const NRIMChatManager&) = delete;

    // Sending ---- (NRIMChatManager.cpp)

    // Receiving ---- (NRIMChatManagerReceive.cpp)

private:
    NRIMChatManager();

    // Sending state ----

    // Receiving state ----
};

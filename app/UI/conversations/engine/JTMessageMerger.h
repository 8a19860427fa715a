// Merges one message into its conversation: a message received (live, offline, a notice of the
// app's own) or an own message being sent (chat, forward). The row is the message's one owner:
// the store's merge stores it once per conversation, in one transaction, and moves the
// conversation's summary and times only for a message at least as new as its newest.
//
// What the merge needs beyond rows is worked out around that transaction, never inside it: the
// name of a conversation made by the message and its summary line before (contacts look-ups),
// the mention mark and the voice analytics event after the commit, and only for a message that
// was new. Any thread; one caller at a time per store (the writer queue or the main thread).
#pragma once

#include "app/conversations/JTIMSessionDataBaseNew.h"

#include <memory>
#include <vector>

class JTSessionInfo;
class MessageModel;

class JTMessageMerger {
public:
    JTMessageMerger() = delete;

    // Merges `message` into `store`. `fresh` is the conversation stored when it has no row yet
    // (the chat's or the forward's own); nullptr makes it from the message. A received message
    // counts as unread unless it is read or the signed-in user sent it.
    static JTMergeResult merge(JTIMSessionDataBaseNew& store,
        const std::shared_ptr<MessageModel>& message,
        std::shared_ptr<JTSessionInfo> fresh = nullptr);
    // The same for messages that came one after the other, in their order, with one commit for
    // all of them (one at a time when that commit fails, so no message loses another); the
    // results in the same order. `fresh` is the conversation of every message that has none.
    static std::vector<JTMergeResult> mergeAll(JTIMSessionDataBaseNew& store,
        const std::vector<std::shared_ptr<MessageModel>>& messages,
        std::shared_ptr<JTSessionInfo> fresh = nullptr);
};

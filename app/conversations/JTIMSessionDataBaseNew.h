// The conversation and message store of the signed-in user in one corp: sessionTable (one row
// per JTSessionInfo, keyed by sessionID) and messageTabel (one row per MessageModel, keyed by
// messageID) in UserCache.db of the user's cache folder, beside the base store's updateRecord.
//
// Workload: the receive path and the chat screen store one message at a time, history and
// forwarding store many; the chat screen reads the newest page of a conversation. Messages are
// indexed by (sessionID, timeStamp), so a page costs one index range however long the history.
//
// Writes run on one serial queue per file, whatever thread calls them: two writers (the main
// thread and the receive queue) never interleave their statements, and a list is written in one
// transaction that either lands whole or not at all. A write call waits for its turn and answers
// on the caller's thread; never call one while holding this file's connection lock. Reads run on
// the caller's thread and see every write that returned before them.
//
// Upserts: a field left empty (text) or without a payload leaves the stored column as it was,
// so a second save of a conversation without members keeps the members saved before.
#pragma once

#include "app/storage/JTBaseDao.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class JTSessionInfo;
class MessageModel;

namespace foundation {
class DispatchQueue;
}

class JTIMSessionDataBaseNew : public JTBaseDao {
public:
    using Sessions = std::vector<std::shared_ptr<JTSessionInfo>>;
    using Messages = std::vector<std::shared_ptr<MessageModel>>;
    // pinned, normal, temporary, hidden; each newest first.
    using SessionListsBlock = std::function<void(const Sessions& top, const Sessions& normal,
        const Sessions& temporary, const Sessions& hidden)>;
    // pinned, others; in table order.
    using GroupListsBlock = std::function<void(const Sessions& top, const Sessions& others)>;

    static constexpr const char* kSessionTable = "sessionTable";
    static constexpr const char* kMessageTable = "messageTabel";

    // The store of the user and corp of the installed JTCurrentUserProvider, kept as the
    // current one: the kept store while it is theirs and its file is still there, else a new
    // one; nullptr (and the kept one dropped) without a user or corp.
    [[nodiscard]] static std::shared_ptr<JTIMSessionDataBaseNew> shareInstance();
    // The kept store, without making one; nullptr after releaseShareInstance().
    [[nodiscard]] static std::shared_ptr<JTIMSessionDataBaseNew> currentInstance();
    static void releaseShareInstance();
    // A store for the given ids, tables made and patched; nullptr for an empty or unsafe id.
    [[nodiscard]] static std::shared_ptr<JTIMSessionDataBaseNew> create(
        std::string userID, std::string corpID);

    JTIMSessionDataBaseNew(
        Passkey, std::string userID, std::string corpID, std::shared_ptr<JTDBHelper> helper);

    // Writes (one queue) -----------------------------------------------------------------------
    // Upserts each conversation by sessionID (an empty id is stored under ""). False, with
    // nothing written, when any row failed.
    bool updateSessionTable(const Sessions& sessions);
    // Upserts each message by messageID; messages without an id are skipped. Every kind keeps
    // its text and every payload it carries. False, with nothing written, when any row failed.
    bool updateMessageTable(const Messages& messages);
    // Delete the rows of the non-empty ids; false when no id was given or a statement failed.
    bool deleteSessions(const Sessions& sessions);
    bool deleteMessages(const Messages& messages);
    // Every message row of the conversation; false for an empty id.
    bool deleteMessagesWithSession(std::string_view sessionID);
    // A group conversation's row and every message row of it, in one transaction.
    bool deleteSessionWithMessages(std::string_view sessionID);
    // Runs `body` on the file's write queue inside one transaction: every write it makes
    // through any store of this file joins it, so the whole lands with one commit (one sync of
    // the disk instead of one per write). `body` false, or a write that failed inside it, rolls
    // back everything. `body` may read the store but must not wait for another queue.
    bool performInTransaction(const std::function<bool()>& body);

    // Reads ------------------------------------------------------------------------------------
    // Sorted by timeStampSort, newest first: temporary, then hidden (isInAddressBook 2), then
    // pinned, else normal. The block runs before this returns.
    void getSessionArray(const SessionListsBlock& block);
    // Conversations kept in the address book (isInAddressBook 1 or 2), split by isTop.
    void getGroupSessionArray(const GroupListsBlock& block);
    // nullptr for an empty id or no row.
    [[nodiscard]] std::shared_ptr<JTSessionInfo> sessionWithID(std::string_view sessionID);
    // Every message of the conversation, in the order the rows were first stored.
    [[nodiscard]] Messages messagesWithSession(const JTSessionInfo& session);
    // A page of the conversation by time: the `count` messages before the newest `skip`,
    // oldest first. skip 0 gives the newest page.
    [[nodiscard]] Messages messagesWithSessionID(
        std::string_view sessionID, std::int64_t skip, std::int64_t count);
    [[nodiscard]] std::int64_t messageCountWithSession(std::string_view sessionID);

    // One message found by searchMessagesWithKey.
    struct MessageHit {
        std::shared_ptr<MessageModel> message;
        std::string sessionID;
        std::shared_ptr<JTSessionInfo> session;  // the stored conversation, one per conversation
        std::int64_t index = 0;  // its position in messagesWithSession of its conversation
    };
    // The messages whose text holds `key` as a literal, case-sensitive substring (a bound
    // instr()), of conversations that have a row: by conversation in sessionTable row order,
    // then by position. Nothing for an empty key or a failed query.
    [[nodiscard]] std::vector<MessageHit> searchMessagesWithKey(std::string_view key);

    [[nodiscard]] std::string description() const override { return "JTIMSessionDataBaseNew"; }

private:
    bool prepareTables();
    // Runs `write` on the file's write queue inside one transaction; false rolls it back.
    bool write(const std::function<bool(JTDatabase& db)>& write);
    Sessions selectSessions(std::string_view sql, const std::vector<foundation::Value>& args);
    Messages selectMessages(std::string_view sql, const std::vector<foundation::Value>& args);

    std::shared_ptr<foundation::DispatchQueue> queue_;
};

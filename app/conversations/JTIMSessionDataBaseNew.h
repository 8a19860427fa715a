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
// so a second save of a conversation without members keeps the members saved before. A stored
// message never loses its read mark, and an own message stored as sent stays sent.
//
// Messages are merged, not upserted, where they arrive or are sent (mergeMessage): the row is
// the message's one owner, a repeat of its id in its conversation changes nothing, and the
// conversation's summary and times move only for a message at least as new as its newest.
// Callers that own only some columns of a conversation (a chat leaving, a room loaded, a pin)
// write those columns (updateSessionColumns), never a whole row from an older copy.
#pragma once

#include "app/storage/JTBaseDao.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JTSessionInfo;
class MessageModel;
class RoomInfoModel;

// Columns of one conversation row that a caller changes; the unset ones keep what is stored.
struct JTSessionColumns {
    std::optional<std::string> sessionDraftText;
    // A dictionary of the draft's mentions; an empty one clears the column.
    std::optional<foundation::Value> sessionDraftDict;
    std::optional<std::string> sessionDetailText;
    // With sessionDetailText: the time of the message the summary was made from. The summary
    // is written only while the conversation's newest message is not newer, so a summary made
    // from an older list never hides a message merged meanwhile.
    std::optional<std::int64_t> summaryMessageTime;
    std::optional<std::int64_t> unReadCount;
    std::optional<std::int64_t> timeStampSort;
    std::optional<std::int64_t> isInAddressBook;
    std::optional<bool> isTop;
    std::optional<bool> isSilence;
    std::optional<bool> isClear;
    std::optional<bool> isTmp;
    std::optional<std::string> sessionName;
    std::optional<std::string> buddyID;
    // The room's name, address, owner, administrators and members (an empty member list keeps
    // the stored one, as the upsert does).
    std::shared_ptr<RoomInfoModel> room;
    std::optional<std::int64_t> sessionAvatarImageTimeStamp;
    std::optional<std::int64_t> sessionAvatarLatestUpdateTime;

    [[nodiscard]] bool empty() const;
};

// How a message changes its conversation when it is merged as new.
struct JTMessageMerge {
    // The conversation as it is stored when it has no row yet; nullptr stores none then.
    std::shared_ptr<JTSessionInfo> fresh;
    // The list's summary line of the message, written when the message is the newest.
    std::string summary;
    // A received message not read yet: the conversation counts it.
    bool countsUnread = false;
};

// What mergeMessage did.
struct JTMergeResult {
    bool stored = false;  // the transaction committed (false: nothing changed)
    bool isNew = false;  // false: this message was in its conversation before
    bool isNewest = false;  // the conversation's summary and times follow it
    bool createdSession = false;  // the conversation's row was made from `fresh`
    std::string sessionID;  // "" for a message that belongs to no conversation
    std::shared_ptr<JTSessionInfo> session;  // the conversation's row after the merge
};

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
    // Merges one message into its conversation, in one transaction: the message is stored
    // unless a message of its id is in its conversation already (then nothing changes and
    // isNew is false). A new message makes the conversation from `merge.fresh` when it has no
    // row, shows a hidden group again, counts as unread when `merge.countsUnread`, and becomes
    // the summary and the times when it is at least as new as the conversation's newest. A
    // peer's id that another conversation uses already is kept apart under
    // "<id>|<session id>", which becomes the record's messageID. Received and own messages
    // alike; an own message is stored in the state it carries (sending).
    JTMergeResult mergeMessage(
        const std::shared_ptr<MessageModel>& message, const JTMessageMerge& merge);
    // Writes the set columns of one conversation row; false when there is no such row, nothing
    // is set or the write failed.
    bool updateSessionColumns(std::string_view sessionID, const JTSessionColumns& columns);
    // The send state of an own message: a message stored as sent (0) stays sent. The state the
    // row holds afterwards; nullopt when no row has the id or the write failed.
    std::optional<std::int64_t> updateSendState(std::string_view messageID, std::int64_t state);
    // The payload columns (picture, voice, video, file) of a sent message that carries them,
    // with the upload's links; the others stay. False when no row has the id or the write failed.
    bool updateMessagePayloads(const MessageModel& message);
    // Only the body (msg) of one message, the other columns as stored: a reader report
    // rewrites a letter's body and nothing else. False when no row has the id or the write
    // failed.
    bool updateMessageBody(std::string_view messageID, std::string_view body);
    // Marks the messages read; ids without a row are skipped.
    bool markMessagesRead(const std::vector<std::string>& messageIDs);
    // Upserts each conversation by sessionID (an empty id is stored under ""). False, with
    // nothing written, when any row failed.
    bool updateSessionTable(const Sessions& sessions);
    // Stores each conversation that has no row yet; a stored one keeps its row as it is.
    bool addSessionsIfMissing(const Sessions& sessions);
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
    // Every message of the conversation by time, oldest first; messages of one second keep the
    // order they were stored in.
    [[nodiscard]] Messages messagesWithSession(const JTSessionInfo& session);
    // The urgent letters (attribute "jimao") of the conversation, in the order of
    // messagesWithSession: what a reader report rewrites, without reading the rest.
    [[nodiscard]] Messages lettersWithSession(std::string_view sessionID);
    // The same letters as (messageID, msg) only: a reader report reads every body but rewrites
    // one, which it then reads whole with messageWithID.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> letterBodiesWithSession(
        std::string_view sessionID);
    // One message by id; nullptr without a row.
    [[nodiscard]] std::shared_ptr<MessageModel> messageWithID(std::string_view messageID);
    // The own messages still sending (state 1), oldest first: after a restart nothing else will
    // end them.
    [[nodiscard]] Messages messagesSending();
    // A page of the conversation by time: the `count` messages before the newest `skip`,
    // oldest first. skip 0 gives the newest page.
    [[nodiscard]] Messages messagesWithSessionID(
        std::string_view sessionID, std::int64_t skip, std::int64_t count);
    [[nodiscard]] std::int64_t messageCountWithSession(std::string_view sessionID);
    // Pages for a chat that shows part of a long history, oldest first, in the order of
    // messagesWithSession. Before and after take the `count` messages next to `anchor`, a
    // message of the conversation (by its id; while its row is gone, by its time alone), so
    // messages stored meanwhile shift nothing. From a position: the `count` messages from
    // position `first` (0 the oldest).
    [[nodiscard]] Messages messagesBefore(
        std::string_view sessionID, const MessageModel& anchor, std::int64_t count);
    [[nodiscard]] Messages messagesAfter(
        std::string_view sessionID, const MessageModel& anchor, std::int64_t count);
    [[nodiscard]] Messages messagesFromPosition(
        std::string_view sessionID, std::int64_t first, std::int64_t count);
    // The picture messages of the conversation (file types 1 and -1), oldest first.
    [[nodiscard]] Messages picturesWithSession(std::string_view sessionID);

    // One message marked read by markSessionRead.
    struct ReadMark {
        std::string messageID;
        std::string guid;
        std::string from;
        std::int64_t chatType = 0;
        std::int64_t fileType = 0;
    };
    // Marks the conversation's unread messages read in one write: those of the file types
    // `kinds` when `onlyKinds`, else all but those. What it marked, oldest first; empty when
    // there was nothing or the write failed. An unread message is found through its own small
    // index, so the read costs the unread messages, not the history.
    std::vector<ReadMark> markSessionRead(
        std::string_view sessionID, const std::vector<std::int64_t>& kinds, bool onlyKinds);

    // Message rows read into models by every store of the process since it started; tests and
    // benchmarks compare it before and after a step.
    [[nodiscard]] static std::uint64_t messageRowsRead();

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

// The conversation and message store. Writes go through one serial queue per database file and
// run as one transaction with prepared statements kept for the transaction; reads open the
// connection on the caller's thread. Tables are made and patched when a store is made.
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/internal/SessionRows.h"
#include "app/storage/DataHelpers.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBSource.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace rows = conversations::internal;
using foundation::Value;

namespace {

constexpr const char* kTag = "conversations";

// Guards gCurrent and gWriteQueues. It is not recursive, and making a store takes it in
// writeQueueFor(), so it must not be held while a store is made.
std::mutex gMutex;
std::shared_ptr<JTIMSessionDataBaseNew> gCurrent;
// One write queue per database file, shared by every store object on it.
std::map<std::string, std::shared_ptr<foundation::DispatchQueue>> gWriteQueues;

// Set while a performInTransaction body runs on this thread: where its inner writes report.
thread_local bool* tInnerWriteFailed = nullptr;

// Message rows handed out by selectMessages() over all stores of the process.
// letterBodiesWithSession() and searchMessagesWithKey() read rows on their own and are not
// counted.
std::atomic<std::uint64_t> gMessageRowsRead { 0 };

// Makes the queue on the first request for a path and leaves it in the map for good. A store made
// again for the same file therefore lines up behind writes still waiting from the earlier one.
std::shared_ptr<foundation::DispatchQueue> writeQueueFor(const std::string& path)
{
    std::lock_guard lock(gMutex);
    auto& queue = gWriteQueues[path];
    if (!queue)
        queue = foundation::DispatchQueue::createSerial("conversations.store.write");
    return queue;
}

constexpr const char* kSelectSessions = "select * from sessionTable";
// By time; the (sessionID, timeStamp) index gives the order, rowid keeps a second's messages
// in the order they were stored.
const std::string& messagesOfSessionSql()
{
    // searchMessagesWithKey() numbers its hits in this order and messagesFromPosition() pages by
    // it, so a change to the ordering must be made in all of them.
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where sessionID = ?1 order by timeStamp, rowid";
    return sql;
}

// The newest rows first through the (sessionID, timeStamp) index; rowid breaks ties.
const std::string& pageOfSessionSql()
{
    // ?2 is the page size and ?3 the number of rows skipped from the newest end. The rows come
    // newest first, and messagesWithSessionID() turns them round.
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where sessionID = ?1 order by timeStamp desc, rowid desc limit ?2 "
          "offset ?3";
    return sql;
}

}  // namespace

// Making -----------------------------------------------------------------------------------

std::shared_ptr<JTIMSessionDataBaseNew> JTIMSessionDataBaseNew::shareInstance()
{
    auto provider = JTCurrentUserProvider::current();
    // Without a provider both ids stay empty; the kept store is then passed over and gCurrent ends
    // up null.
    std::string userID = provider ? provider->userID() : std::string();
    std::string corpID = provider ? provider->corpID() : std::string();
    // Callers ask once per write: making the store again each time re-checked every table
    // with eight opens of the file per received message. The kept one serves while it is on
    // the file the registry hands out (a deleted file gets a new helper, and new tables).
    if (auto kept = currentInstance(); kept && !userID.empty() && kept->userID() == userID
        && kept->corpID() == corpID
        && JTDBSource::dbHelperWithUserID(userID, corpID) == kept->dbHelper())
        return kept;
    // Made before the lock is taken, because the constructor locks gMutex in writeQueueFor() and
    // would deadlock under it. A failed create() puts null in place of the kept store, so the next
    // call tries again.
    auto store = provider ? create(userID, corpID) : nullptr;
    std::lock_guard lock(gMutex);
    gCurrent = store;
    return store;
}

// The pointer is copied under the lock, so the caller's store stays alive even when
// releaseShareInstance() runs right afterwards.
std::shared_ptr<JTIMSessionDataBaseNew> JTIMSessionDataBaseNew::currentInstance()
{
    std::lock_guard lock(gMutex);
    return gCurrent;
}

// Drops only the shared reference. Callers that still hold the store can go on using it, and its
// write queue stays in gWriteQueues.
void JTIMSessionDataBaseNew::releaseShareInstance()
{
    std::lock_guard lock(gMutex);
    gCurrent.reset();
}

// Hands out a store only when its tables are ready; a failure in makeDao() or prepareTables()
// gives null.
std::shared_ptr<JTIMSessionDataBaseNew> JTIMSessionDataBaseNew::create(
    std::string userID, std::string corpID)
{
    auto store = makeDao<JTIMSessionDataBaseNew>(std::move(userID), std::move(corpID));
    if (!store)
        return nullptr;
    if (!store->prepareTables()) {
        foundation::logError(kTag, "conversation tables could not be made");
        return nullptr;
    }
    foundation::logDebug(kTag,
        "*************new dao with <uID:" + store->userID() + ", cID:" + store->corpID() + ">");
    return store;
}

JTIMSessionDataBaseNew::JTIMSessionDataBaseNew(
    Passkey key, std::string userID, std::string corpID, std::shared_ptr<JTDBHelper> helper)
    : JTBaseDao(key, std::move(userID), std::move(corpID), std::move(helper))
{
    // Looked up by file path, not by user, so stores on the same file take turns in one queue.
    queue_ = writeQueueFor(dbHelper()->path());
}

bool JTIMSessionDataBaseNew::prepareTables()
{
    JTDBHelper& helper = *dbHelper();
    // Stops at the first table that fails, since the column checks and indexes below need both
    // tables to exist.
    bool ok = helper.createTable(kSessionTable, rows::sessionColumns())
        && helper.createTable(kMessageTable, rows::messageColumns());
    if (!ok)
        return false;
    // Files of older versions lack these columns.
    if (!helper.columnExists("isClear", kSessionTable))
        ok = helper.addColumn("'isClear' integer", kSessionTable) && ok;
    // addColumn() stands to the left of "&& ok" so that it runs even when an earlier column
    // failed; the combined result still comes out false.
    if (!helper.columnExists("messageTitle", kMessageTable))
        ok = helper.addColumn("'messageTitle' text", kMessageTable) && ok;
    if (!helper.columnExists("guid", kMessageTable))
        ok = helper.addColumn("'guid' text", kMessageTable) && ok;
    // Pages of one conversation by time; added to older files too.
    Value indexed = helper.executeSql("create index if not exists messageTabel_session_time "
                                      "on messageTabel (sessionID, timeStamp)");
    // The unread messages of a conversation, without a walk over its history: only unread rows
    // are in it, so it stays small.
    Value unread = helper.executeSql("create index if not exists messageTabel_session_unread "
                                     "on messageTabel (sessionID) where isRead = 0");
    // A missing index makes the store unusable too: markSessionRead() names the unread index, and
    // SQLite will not prepare a statement whose named index does not exist.
    return ok && indexed.boolValue() && unread.boolValue();
}

// Writes ------------------------------------------------------------------------------------

bool JTIMSessionDataBaseNew::write(const std::function<bool(JTDatabase& db)>& body)
{
    // Becomes true only through the helper's success callback, so a transaction that did not
    // commit is reported as failed.
    bool ok = false;
    auto run = [&] {
        dbHelper()->executeEventWithMode(
            JTDBHelper::kModeExclusive,
            [&](JTDBHelper& helper, bool& rollback) {
                // The body answers true for success while the helper asks whether to roll back,
                // hence the negation. One false from the body undoes everything it wrote.
                rollback = !body(helper.database());
                return Value();
            },
            [&](const Value&) { ok = true; }, [&] { ok = false; });
    };
    // On the queue already, a sync() would wait for the very block it is called from, so the body
    // runs in place. Store writes made inside a performInTransaction() body come this way.
    if (queue_->isCurrent()) {
        run();
        // Inside performInTransaction the outer commit decides: a failed part undoes the whole.
        if (!ok && tInnerWriteFailed)
            *tInnerWriteFailed = true;
        return ok;
    }
    assert(!dbHelper()->database().isOwnedByCurrentThread()
        && "a store write waits for the write queue: never call it inside a lock span");
    // Waits until the body has run, which is why the lambdas may capture locals by reference and
    // `ok` is final on return.
    queue_->sync(run);
    return ok;
}

// Runs the body as one write(). Store writes called from it find themselves on the queue, run in
// place and report a failure through tInnerWriteFailed. The commit needs a true answer and no
// inner failure, so a body that ignores a failed write is still rolled back.
bool JTIMSessionDataBaseNew::performInTransaction(const std::function<bool()>& body)
{
    assert(body && "a transaction needs a body");
    assert(!tInnerWriteFailed && "store transactions do not nest");
    bool innerFailed = false;
    return write([&](JTDatabase&) {
        // The flag is set here, on the thread that runs the body, because it is thread-local and
        // the inner writes run on that same thread. The destructor clears it on every way out, so
        // no pointer to the dead local stays behind when the body throws.
        struct Scope {
            explicit Scope(bool* flag) { tInnerWriteFailed = flag; }
            ~Scope() { tInnerWriteFailed = nullptr; }
        } scope(&innerFailed);
        bool ok = body();
        return ok && !innerFailed;
    });
}

// Writes the whole list in one transaction: the first row that fails undoes the rows before it.
// Null entries are skipped and do not count as a failure.
bool JTIMSessionDataBaseNew::updateSessionTable(const Sessions& sessions)
{
    return write([&](JTDatabase& db) {
        for (const auto& session : sessions) {
            if (!session)
                continue;
            auto values = rows::sessionRowValues(*session);
            if (!db.executeCachedUpdate(rows::sessionUpsertSql(), values))
                return false;
        }
        return true;
    });
}

// The same walk as updateSessionTable() with another statement. What happens to a conversation
// that already has a row is decided by sessionInsertSql(), not here.
bool JTIMSessionDataBaseNew::addSessionsIfMissing(const Sessions& sessions)
{
    return write([&](JTDatabase& db) {
        for (const auto& session : sessions) {
            if (!session)
                continue;
            if (!db.executeCachedUpdate(rows::sessionInsertSql(), rows::sessionRowValues(*session)))
                return false;
        }
        return true;
    });
}

bool JTIMSessionDataBaseNew::updateMessageTable(const Messages& messages)
{
    // The user's own id as the row mapping expects it, for example "7_3" for user 7 in corp 3.
    std::string own = userID() + "_" + corpID();
    // Payloads are archived before the queue's turn, so the lock is held only for SQL; most
    // messages carry none and cost nothing here.
    std::vector<std::pair<const MessageModel*, rows::MessagePayloadValues>> stored;
    // Plain pointers are enough in `stored`: `messages` owns the models, and write() returns only
    // after its body has run.
    stored.reserve(messages.size());
    for (const auto& message : messages) {
        if (message && !message->messageID.empty())
            stored.emplace_back(message.get(), rows::archivePayloads(*message));
    }
    return write([&](JTDatabase& db) {
        // One row buffer for the whole batch: its slots are overwritten message by message.
        std::vector<Value> row;
        for (const auto& [message, payloads] : stored) {
            // A message that gives no row is passed over and the batch goes on; only a failing
            // statement undoes the batch.
            if (!rows::messageRowValues(*message, own, payloads, row))
                continue;
            if (!db.executeCachedUpdate(rows::messageUpsertSql(), row))
                return false;
        }
        return true;
    });
}

namespace {

// The conversation of the stored message `messageID`; nullopt without a row.
std::optional<std::string> sessionOfStoredMessage(JTDatabase& db, const std::string& messageID)
{
    // Runs on the caller's connection, so inside a write() it also sees rows stored earlier in the
    // same transaction.
    JTDBResultSet rs
        = db.executeCachedQuery("select sessionID from messageTabel where messageID = ?1",
            std::vector { Value(messageID) });
    if (!rs.next())
        return std::nullopt;
    return rs.stringForColumnIndex(0);
}

// Reads within the caller's use of the connection, unlike sessionWithID(), which opens its own.
// Null when the conversation has no row.
std::shared_ptr<JTSessionInfo> sessionRow(
    JTDatabase& db, std::string_view sessionID, std::string_view corpID)
{
    JTDBResultSet rs
        = db.executeCachedQuery("select * from sessionTable where sessionID = ?1 limit 1",
            std::vector { Value(sessionID) });
    return rs.next() ? rows::sessionFromRow(rs, corpID) : nullptr;
}

}  // namespace

// Stores one message and brings its conversation's row up to date in a single transaction, so the
// id check, the insert, the update and the read-back all see one state of the file. In the result,
// `stored` says that the message is in the file and `isNew` that this call put it there; a repeat
// has the first without the second.
JTMergeResult JTIMSessionDataBaseNew::mergeMessage(
    const std::shared_ptr<MessageModel>& message, const JTMessageMerge& merge)
{
    JTMergeResult result;
    if (!message || message->messageID.empty())
        return result;
    const std::string own = userID() + "_" + corpID();
    const std::string sessionID = NSUtil::getSessionIDFromMessageModel(*message, own).value_or("");
    // Archived ahead of the queue's turn: the lock is held for SQL only.
    auto payloads = rows::archivePayloads(*message);
    std::vector<Value> row;
    // A message that cannot be turned into a row ends here with a blank result, before anything is
    // written.
    if (!rows::messageRowValues(*message, own, payloads, row))
        return result;
    // The place of messageID in the values messageRowValues() fills in. It must follow any change
    // to the column order there, or the id below lands in another column.
    constexpr std::size_t kMessageIDSlot = 2;
    const std::string originalID = message->messageID;
    const std::int64_t time = message->timeStamp;
    std::string storedID = originalID;

    bool ok = write([&](JTDatabase& db) {
        result = JTMergeResult {};
        result.sessionID = sessionID;
        storedID = originalID;
        // A repeat (live and offline, a page, a peer's resend after its restart) is the row
        // that is there: its read mark, state, count and summary stay as they are.
        if (auto holder = sessionOfStoredMessage(db, storedID)) {
            if (*holder == sessionID)
                return true;
            // Another conversation uses the id: a peer cannot make this message vanish, nor
            // move that one, by choosing its id.
            storedID = originalID + "|" + sessionID;
            // The combined id is built the same way each time: message "m1" in conversation "s2"
            // becomes "m1|s2". A repeat of a message stored under such an id is therefore found
            // here and left alone.
            if (sessionOfStoredMessage(db, storedID))
                return true;
            // The row was built with the original id, so its slot has to follow storedID;
            // otherwise the upsert would go out under the id the other conversation holds.
            row[kMessageIDSlot] = Value(storedID);
        }
        if (!db.executeCachedUpdate(rows::messageUpsertSql(), row))
            return false;
        result.isNew = true;
        // Without a conversation id the message itself is kept, but there is no conversation row
        // to make or change.
        if (sessionID.empty())
            return true;

        // Whether the conversation has a row, and how new its newest message is; the whole row
        // is read once, after the merge.
        std::optional<std::int64_t> newest;
        {
            // The inner braces end this result set before the same table is written below.
            JTDBResultSet rs = db.executeCachedQuery(
                "select timeStampShow from sessionTable where sessionID = ?1",
                std::vector { Value(sessionID) });
            if (rs.next())
                newest = rs.longLongIntForColumnIndex(0);
        }
        if (!newest) {
            // Without a pattern in merge.fresh no conversation is made. The message stays stored
            // as new and result.session stays null.
            if (!merge.fresh)
                return true;
            auto fresh = JTSessionInfo::createWithSession(*merge.fresh);
            fresh->sessionID = sessionID;
            // getSessionArray() files the value 2 under hidden, so this brings the conversation
            // back into the lists, as the update in the other branch does for an existing row.
            if (fresh->isInAddressBook == 2)
                fresh->isInAddressBook = 1;
            fresh->sessionDetailText = merge.summary;
            // Both times start at the message's own time, so the next merge compares against this
            // message.
            fresh->timeStampShow = fresh->timeStampSort = time;
            fresh->unReadCount = merge.countsUnread ? 1 : 0;
            if (!db.executeCachedUpdate(rows::sessionUpsertSql(), rows::sessionRowValues(*fresh)))
                return false;
            result.createdSession = true;
            result.isNewest = true;
        } else {
            // An equal time counts as newest, matching the "<=" in the statement below: isNewest
            // is true exactly when the summary is replaced.
            result.isNewest = *newest <= time;
            // SQLite reads every right-hand side from the row as it was.
            static const char* const kMerge
                = "update sessionTable set "
                  "isInAddressBook = case when isInAddressBook = 2 then 1 else isInAddressBook "
                  "end, unReadCount = unReadCount + ?2, "
                  "sessionDetailText = case when timeStampShow <= ?3 then ?4 "
                  "else sessionDetailText end, "
                  "timeStampSort = case when timeStampShow <= ?3 then ?3 else timeStampSort end, "
                  "timeStampShow = max(timeStampShow, ?3) where sessionID = ?1";
            // With a stored timeStampShow of 100, a message of time 90 leaves the summary and both
            // times alone, while one of time 100 or 120 replaces the summary and sets both times
            // to its own. The unread count grows by ?2 in every case, late messages included.
            if (!db.executeCachedUpdate(kMerge,
                    std::vector { Value(sessionID),
                        Value(static_cast<long long>(merge.countsUnread ? 1 : 0)),
                        Value(static_cast<long long>(time)), Value(merge.summary) }))
                return false;
        }
        // Read back inside the transaction, so the caller gets the row as merged, with the count
        // and times that were worked out in SQL.
        result.session = sessionRow(db, sessionID, corpID());
        return true;
    });
    // The body may have filled part of the result before a later step failed and everything was
    // rolled back, so a blank result goes out instead.
    if (!ok)
        return JTMergeResult {};
    result.stored = true;
    // The caller's message takes the new id only after the commit, so a failed write leaves it
    // untouched. Later calls that look the row up by messageID need this stored id.
    if (result.isNew && storedID != originalID)
        message->messageID = storedID;
    return result;
}

// summaryMessageTime is left out on purpose of the test: it only puts a condition on
// sessionDetailText and sets no column by itself.
bool JTSessionColumns::empty() const
{
    return !sessionDraftText && !sessionDraftDict && !sessionDetailText && !unReadCount
        && !timeStampSort && !isInAddressBook && !isTop && !isSilence && !isClear && !isTmp
        && !sessionName && !buddyID && !room && !sessionAvatarImageTimeStamp
        && !sessionAvatarLatestUpdateTime;
}

// Builds one update from just the fields that are set, so the other columns keep whatever another
// write put there. True needs a committed write and an existing row; with no field set it answers
// false without writing.
bool JTIMSessionDataBaseNew::updateSessionColumns(
    std::string_view sessionID, const JTSessionColumns& c)
{
    if (c.empty())
        return false;
    std::string sets;
    std::vector<Value> args { Value(sessionID) };
    // The value is pushed before its number is taken, so args.size() is its placeholder. ?1 is
    // always the conversation id: setting only sessionName gives "sessionName = ?2".
    auto set = [&](const char* column, Value value) {
        args.push_back(std::move(value));
        sets += (sets.empty() ? "" : ", ") + std::string(column) + " = ?"
            + std::to_string(args.size());
    };
    auto number = [](std::int64_t n) { return Value(static_cast<long long>(n)); };
    if (c.sessionDraftText)
        set("sessionDraftText", Value(*c.sessionDraftText));
    if (c.sessionDraftDict) {
        std::string text;
        // Only a dictionary with entries is stored as JSON. An empty one, another kind of value or
        // one that cannot be written stores "", which replaces the earlier draft.
        if (c.sessionDraftDict->isDictionary() && c.sessionDraftDict->count() > 0)
            text = foundation::Json::write(*c.sessionDraftDict).value_or("");
        set("sessionDraftDict", Value(text));
    }
    if (c.sessionDetailText) {
        // With a message time the summary goes in only if the row shows nothing newer. The text is
        // pushed first and the time second, so with just the id bound before them this reads
        // "timeStampShow <= ?3 then ?2". With 100 stored, a summary for time 90 changes nothing,
        // yet the call still counts as an update of the row.
        if (c.summaryMessageTime) {
            args.push_back(Value(*c.sessionDetailText));
            args.push_back(number(*c.summaryMessageTime));
            sets += std::string(sets.empty() ? "" : ", ")
                + "sessionDetailText = case when timeStampShow <= ?" + std::to_string(args.size())
                + " then ?" + std::to_string(args.size() - 1) + " else sessionDetailText end";
        } else {
            set("sessionDetailText", Value(*c.sessionDetailText));
        }
    }
    if (c.unReadCount)
        set("unReadCount", number(*c.unReadCount));
    if (c.timeStampSort)
        set("timeStampSort", number(*c.timeStampSort));
    if (c.isInAddressBook)
        set("isInAddressBook", number(*c.isInAddressBook));
    if (c.isTop)
        set("isTop", number(*c.isTop ? 1 : 0));
    if (c.isSilence)
        set("isSilence", number(*c.isSilence ? 1 : 0));
    if (c.isClear)
        set("isClear", number(*c.isClear ? 1 : 0));
    if (c.isTmp)
        set("isTmp", number(*c.isTmp ? 1 : 0));
    if (c.sessionName)
        set("sessionName", Value(*c.sessionName));
    if (c.buddyID)
        set("buddyID", Value(*c.buddyID));
    if (c.sessionAvatarImageTimeStamp)
        set("sessionAvatarImageTimeStamp", number(*c.sessionAvatarImageTimeStamp));
    if (c.sessionAvatarLatestUpdateTime)
        set("sessionAvatarLatestUpdateTime", number(*c.sessionAvatarLatestUpdateTime));
    if (c.room) {
        // The same values the whole-row upsert writes for a room; NULL keeps the stored one.
        JTSessionInfo holder;
        // A blank session carrying only the room is enough, because just the room's slots are
        // taken from the values.
        holder.roomInfoModel = c.room;
        auto values = rows::sessionRowValues(holder);
        // Builds, for example, "sessionMembers = ifnull(?2, sessionMembers)". The room's name and
        // jid below go through set() instead and are overwritten whenever a room is given.
        auto keep = [&](const char* column, std::size_t slot) {
            args.push_back(values[slot]);
            sets += (sets.empty() ? "" : ", ") + std::string(column) + " = ifnull(?"
                + std::to_string(args.size()) + ", " + column + ")";
        };
        keep("sessionMembers", rows::kSessionMembersSlot);
        keep("sessionAdminMembers", rows::kSessionAdminMembersSlot);
        keep("sessionRoomAdmin", rows::kSessionRoomAdminSlot);
        set("sessionRoomName", Value(c.room->roomName));
        set("sessionRoomJid", Value(c.room->roomJid));
    }
    // Only column names spelled out in this function enter the text; every value is bound. The
    // columns vary from call to call, so the text does too.
    const std::string sql = "update sessionTable set " + sets + " where sessionID = ?1";
    bool found = false;
    bool ok = write([&](JTDatabase& db) {
        if (!db.executeUpdateWithArgumentsInArray(sql, args))
            return false;
        // An SQL update that matches no row is not an error, so the count of changed rows is what
        // shows a missing conversation.
        found = db.changes() > 0;
        return true;
    });
    return ok && found;
}

// Writes the state and answers with the one the row holds afterwards, which may differ from
// `state`. nullopt stands for an empty id, a message without a row or a failed write.
std::optional<std::int64_t> JTIMSessionDataBaseNew::updateSendState(
    std::string_view messageID, std::int64_t state)
{
    if (messageID.empty())
        return std::nullopt;
    std::optional<std::int64_t> now;
    bool ok = write([&](JTDatabase& db) {
        // Sent is final: a late report of an earlier attempt never takes it back.
        if (!db.executeCachedUpdate("update messageTabel set msgSendState = case when "
                                    "msgSendState = 0 then 0 else ?2 end where messageID = ?1",
                std::vector { Value(messageID), Value(static_cast<long long>(state)) }))
            return false;
        // Read back in the same transaction because the update may have kept the old value: with 0
        // stored and 2 passed in, the answer is 0.
        JTDBResultSet rs
            = db.executeCachedQuery("select msgSendState from messageTabel where messageID = ?1",
                std::vector { Value(messageID) });
        if (rs.next())
            now = rs.longLongIntForColumnIndex(0);
        return true;
    });
    return ok ? now : std::nullopt;
}

// Changes only the payload columns of a stored message. A payload that comes out as NULL keeps the
// stored one through ifnull(), so this can add or replace payloads but not remove them.
bool JTIMSessionDataBaseNew::updateMessagePayloads(const MessageModel& message)
{
    if (message.messageID.empty())
        return false;
    // Archived before write() so that the work is not done while the file is locked.
    auto payloads = rows::archivePayloads(message);
    bool found = false;
    bool ok = write([&](JTDatabase& db) {
        if (!db.executeCachedUpdate(
                "update messageTabel set imageChatData = ifnull(?2, imageChatData), "
                "chatVoiceData = ifnull(?3, chatVoiceData), chatVideoModel = ifnull(?4, "
                "chatVideoModel), fileModel = ifnull(?5, fileModel) where messageID = ?1",
                std::vector { Value(message.messageID), payloads.image, payloads.voice,
                    payloads.video, payloads.file }))
            return false;
        found = db.changes() > 0;
        return true;
    });
    return ok && found;
}

// Replaces the text alone; the conversation's summary is not touched, even when this is its newest
// message. An unknown id gives false, and an empty body is stored as given.
bool JTIMSessionDataBaseNew::updateMessageBody(std::string_view messageID, std::string_view body)
{
    if (messageID.empty())
        return false;
    bool found = false;
    bool ok = write([&](JTDatabase& db) {
        if (!db.executeCachedUpdate("update messageTabel set msg = ?2 where messageID = ?1",
                std::vector { Value(messageID), Value(body) }))
            return false;
        found = db.changes() > 0;
        return true;
    });
    return ok && found;
}

// All ids are marked in one transaction. An empty list answers true without starting one, and an
// id without a row simply changes nothing. The unread count in sessionTable is not lowered here.
bool JTIMSessionDataBaseNew::markMessagesRead(const std::vector<std::string>& messageIDs)
{
    if (messageIDs.empty())
        return true;
    return write([&](JTDatabase& db) {
        for (const std::string& id : messageIDs) {
            if (id.empty())
                continue;
            // Setting isRead to 1 also takes the row out of the unread index, which holds only
            // rows with isRead = 0.
            if (!db.executeCachedUpdate("update messageTabel set isRead = 1 where messageID = ?1",
                    std::vector { Value(id) }))
                return false;
        }
        return true;
    });
}

namespace {

// Deletes by one "in" list of the non-empty ids; false when there is none.
bool deleteIn(
    JTDatabase& db, const char* table, const char* column, const std::vector<std::string>& ids)
{
    // Marks and values grow together in one loop, so their numbers match even when ids are
    // skipped: "a", "" and "b" give "?, ?" with two values.
    std::vector<Value> args;
    std::string marks;
    for (const std::string& id : ids) {
        if (id.empty())
            continue;
        marks += marks.empty() ? "?" : ", ?";
        args.emplace_back(id);
    }
    // The callers return this false from their write() body, so a delete without a usable id is
    // rolled back and reported as failed.
    if (args.empty())
        return false;
    std::string sql
        = std::string("delete from ") + table + " where " + column + " in (" + marks + ")";
    return db.executeUpdateWithArgumentsInArray(sql, args);
}

}  // namespace

// Removes only the conversation rows; their messages stay in the message table.
// deleteSessionWithMessages() removes both.
bool JTIMSessionDataBaseNew::deleteSessions(const Sessions& sessions)
{
    std::vector<std::string> ids;
    for (const auto& s : sessions) {
        if (s)
            ids.push_back(s->sessionID);
    }
    return write([&](JTDatabase& db) { return deleteIn(db, kSessionTable, "sessionID", ids); });
}

// Deletes by message id only. The conversation row keeps its summary, times and unread count even
// when the message behind them is gone.
bool JTIMSessionDataBaseNew::deleteMessages(const Messages& messages)
{
    std::vector<std::string> ids;
    for (const auto& m : messages) {
        if (m)
            ids.push_back(m->messageID);
    }
    return write([&](JTDatabase& db) { return deleteIn(db, kMessageTable, "messageID", ids); });
}

// Empties a conversation's history but keeps its row in sessionTable.
bool JTIMSessionDataBaseNew::deleteMessagesWithSession(std::string_view sessionID)
{
    if (sessionID.empty())
        return false;
    return write([&](JTDatabase& db) {
        return deleteIn(db, kMessageTable, "sessionID", { std::string(sessionID) });
    });
}

bool JTIMSessionDataBaseNew::deleteSessionWithMessages(std::string_view sessionID)
{
    if (sessionID.empty())
        return false;
    std::vector<std::string> ids { std::string(sessionID) };
    return write([&](JTDatabase& db) {
        // Both deletes share one transaction: if the second fails, the messages come back. A
        // conversation without messages gets through the first step, since an SQL delete that
        // matches nothing is no error.
        return deleteIn(db, kMessageTable, "sessionID", ids)
            && deleteIn(db, kSessionTable, "sessionID", ids);
    });
}

// Reads -------------------------------------------------------------------------------------

JTIMSessionDataBaseNew::Sessions JTIMSessionDataBaseNew::selectSessions(
    std::string_view sql, const std::vector<Value>& args)
{
    // The common path of the conversation reads, run on the caller's thread. A file that cannot
    // open gives an empty list, just as a query without rows does, so callers cannot tell the two
    // apart.
    Sessions out;
    JTDatabase& db = dbHelper()->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return out;
    JTDBResultSet rs = db.executeCachedQuery(sql, args);
    while (rs.next())
        out.push_back(rows::sessionFromRow(rs, corpID()));
    return out;
}

// The common path of most message reads, run on the caller's thread. The statements passed in all
// select messageSelectColumns(), the columns messageFromRow() is given to read. An empty list may
// also mean that the file could not be opened.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::selectMessages(
    std::string_view sql, const std::vector<Value>& args)
{
    Messages out;
    JTDatabase& db = dbHelper()->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return out;
    JTDBResultSet rs = db.executeCachedQuery(sql, args);
    while (rs.next())
        out.push_back(rows::messageFromRow(rs));
    gMessageRowsRead.fetch_add(out.size(), std::memory_order_relaxed);
    return out;
}

// Sorts all conversations once and then deals them into four lists, so each list comes out newest
// first without a sort of its own. The block is called before this returns, even when every list
// is empty.
void JTIMSessionDataBaseNew::getSessionArray(const SessionListsBlock& block)
{
    Sessions all = selectSessions(kSelectSessions, {});
    // Conversations with equal times keep the order in which the query returned them.
    std::stable_sort(all.begin(), all.end(),
        [](const auto& a, const auto& b) { return a->timeStampSort > b->timeStampSort; });
    Sessions top, normal, temporary, hidden;
    for (auto& s : all) {
        // The first matching test wins, so the order matters: a pinned conversation with
        // isInAddressBook 2 goes to hidden, and a temporary one goes to temporary whatever its
        // other marks.
        if (s->isTmp)
            temporary.push_back(std::move(s));
        else if (s->isInAddressBook == 2)
            hidden.push_back(std::move(s));
        else if (s->isTop)
            top.push_back(std::move(s));
        else
            normal.push_back(std::move(s));
    }
    foundation::logDebug(kTag,
        "getSessionArray: " + std::to_string(top.size()) + " pinned, "
            + std::to_string(normal.size()) + " normal, " + std::to_string(temporary.size())
            + " temporary, " + std::to_string(hidden.size()) + " hidden");
    if (block)
        block(top, normal, temporary, hidden);
}

// Takes conversations with isInAddressBook 1 or 2, so those getSessionArray() lists as hidden are
// included. The rows are split by isTop in the order the query gives them, without a sort by time.
void JTIMSessionDataBaseNew::getGroupSessionArray(const GroupListsBlock& block)
{
    Sessions kept = selectSessions(
        "select * from sessionTable where isInAddressBook = 1 or isInAddressBook = 2", {});
    Sessions top, others;
    for (auto& s : kept)
        (s->isTop ? top : others).push_back(std::move(s));
    if (block)
        block(top, others);
}

// Null for an empty id, an unknown conversation and a file that cannot open alike.
std::shared_ptr<JTSessionInfo> JTIMSessionDataBaseNew::sessionWithID(std::string_view sessionID)
{
    if (sessionID.empty())
        return nullptr;
    Sessions found = selectSessions(
        "select * from sessionTable where sessionID = ?1 limit 1", { Value(sessionID) });
    return found.empty() ? nullptr : found.front();
}

// Loads the whole history of the conversation at once, oldest first. Use the calls that take a
// count where a part is enough.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::messagesWithSession(
    const JTSessionInfo& session)
{
    return selectMessages(messagesOfSessionSql(), { Value(session.sessionID) });
}

// Only rows whose attribute is 'jimao', in the order of messagesWithSession().
// letterBodiesWithSession() repeats this filter and order, so change them together.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::lettersWithSession(
    std::string_view sessionID)
{
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where sessionID = ?1 and attribute = 'jimao' order by timeStamp, "
          "rowid";
    return selectMessages(sql, { Value(sessionID) });
}

// Gives id and text of the messages lettersWithSession() would return, in the same order, but
// reads two columns and builds no MessageModel per row.
std::vector<std::pair<std::string, std::string>> JTIMSessionDataBaseNew::letterBodiesWithSession(
    std::string_view sessionID)
{
    std::vector<std::pair<std::string, std::string>> out;
    JTDatabase& db = dbHelper()->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return out;
    const std::vector<Value> args { Value(sessionID) };
    JTDBResultSet rs = db.executeCachedQuery("select messageID, msg from messageTabel where "
                                             "sessionID = ?1 and attribute = 'jimao' order by "
                                             "timeStamp, rowid",
        args);
    while (rs.next())
        out.emplace_back(rs.stringForColumnIndex(0), rs.stringForColumnIndex(1));
    return out;
}

// The lookup goes by message id alone, in whatever conversation it lies. For a message renamed by
// mergeMessage() that is the combined id.
std::shared_ptr<MessageModel> JTIMSessionDataBaseNew::messageWithID(std::string_view messageID)
{
    if (messageID.empty())
        return nullptr;
    static const std::string sql
        = "select " + rows::messageSelectColumns() + " from messageTabel where messageID = ?1";
    Messages found = selectMessages(sql, { Value(messageID) });
    return found.empty() ? nullptr : found.front();
}

// Looks through all conversations for msgSendState 1, oldest first. A message drops out once
// updateSendState() gives it another state.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::messagesSending()
{
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where msgSendState = 1 order by timeStamp, rowid";
    return selectMessages(sql, {});
}

// Counts `skip` from the newest message and returns the page oldest first. Of messages 1 to 10,
// skip 2 and count 3 read 8, 7, 6 and return 6, 7, 8. A count of zero or less, or a negative skip,
// gives an empty page; SQLite would take a negative limit as no limit.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::messagesWithSessionID(
    std::string_view sessionID, std::int64_t skip, std::int64_t count)
{
    if (count <= 0 || skip < 0)
        return {};
    Messages page = selectMessages(pageOfSessionSql(),
        { Value(sessionID), Value(static_cast<long long>(count)),
            Value(static_cast<long long>(skip)) });
    std::reverse(page.begin(), page.end());
    return page;
}

std::uint64_t JTIMSessionDataBaseNew::messageRowsRead()
{
    return gMessageRowsRead.load(std::memory_order_relaxed);
}

namespace {

// The anchor's place in the (timeStamp, rowid) order: its own rowid, or past every rowid of
// its second when its row is gone.
constexpr const char* kAnchorRowid
    = "coalesce((select rowid from messageTabel where messageID = ?3 and sessionID = ?1), "
      "9223372036854775807)";

}  // namespace

// Returns up to `count` messages just before the anchor, oldest first. Row values compare time
// first and rowid second: for an anchor at (50, 7), rows (49, 9) and (50, 6) lie before it and
// (50, 8) does not. Going by position instead of an offset keeps the page in place when newer
// messages arrive.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::messagesBefore(
    std::string_view sessionID, const MessageModel& anchor, std::int64_t count)
{
    if (count <= 0)
        return {};
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where sessionID = ?1 and (timeStamp, rowid) < (?2, " + kAnchorRowid
        + ") order by timeStamp desc, rowid desc limit ?4";
    Messages page = selectMessages(sql,
        { Value(sessionID), Value(static_cast<long long>(anchor.timeStamp)),
            Value(anchor.messageID), Value(static_cast<long long>(count)) });
    // The query runs backwards in time so that the limit keeps the rows nearest the anchor; the
    // reversal restores reading order.
    std::reverse(page.begin(), page.end());
    return page;
}

// The counterpart of messagesBefore(). Ascending order already puts the nearest rows first, so
// nothing is reversed. When the anchor's row is gone, the page starts after its whole second, and
// messagesBefore() returns that second instead, so no message falls into both.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::messagesAfter(
    std::string_view sessionID, const MessageModel& anchor, std::int64_t count)
{
    if (count <= 0)
        return {};
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where sessionID = ?1 and (timeStamp, rowid) > (?2, " + kAnchorRowid
        + ") order by timeStamp, rowid limit ?4";
    return selectMessages(sql,
        { Value(sessionID), Value(static_cast<long long>(anchor.timeStamp)),
            Value(anchor.messageID), Value(static_cast<long long>(count)) });
}

// Counts `first` from the oldest message, starting at 0, so a MessageHit's index from
// searchMessagesWithKey() can be passed here. An index of 40 with count 20 reads rows 40 to 59.
// Messages stored later with an earlier time shift these positions.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::messagesFromPosition(
    std::string_view sessionID, std::int64_t first, std::int64_t count)
{
    if (count <= 0 || first < 0)
        return {};
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where sessionID = ?1 order by timeStamp, rowid limit ?2 offset ?3";
    return selectMessages(sql,
        { Value(sessionID), Value(static_cast<long long>(count)),
            Value(static_cast<long long>(first)) });
}

// Loads every message with fileType 1 or -1 in the order of messagesWithSession(), without a
// limit.
JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::picturesWithSession(
    std::string_view sessionID)
{
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where sessionID = ?1 and fileType in (1, -1) order by timeStamp, "
          "rowid";
    return selectMessages(sql, { Value(sessionID) });
}

// Lists the matching unread messages and marks them read in one transaction, so a message stored
// meanwhile cannot be marked without being returned. The result is empty when nothing matched or
// the write failed. The conversation's own unread count is left alone.
std::vector<JTIMSessionDataBaseNew::ReadMark> JTIMSessionDataBaseNew::markSessionRead(
    std::string_view sessionID, const std::vector<std::int64_t>& kinds, bool onlyKinds)
{
    std::vector<ReadMark> marked;
    if (sessionID.empty())
        return marked;
    // The kinds are our own constants, written into the text as numbers; the id is bound.
    std::string list;
    for (std::int64_t k : kinds)
        list += (list.empty() ? "" : ", ") + std::to_string(k);
    // Kinds 3 and 4 give " and fileType in (3, 4)" with onlyKinds and " and fileType not in (3,
    // 4)" without it. With no kinds there is no filter, or " and 0" with onlyKinds, which matches
    // no row.
    std::string filter = list.empty()
        ? std::string(onlyKinds ? " and 0" : "")
        : std::string(" and fileType ") + (onlyKinds ? "in (" : "not in (") + list + ")";
    // Named: with an ordering, SQLite would rather walk the time index over the whole history.
    std::string select = "select messageID, guid, messageFrom, chatType, fileType from "
                         "messageTabel indexed by messageTabel_session_unread where sessionID = "
                         "?1 and isRead = 0"
        + filter + " order by timeStamp, rowid";
    // Shares its filter with the select so that both pick the same rows. "isRead = 0" has to stay
    // in both texts: SQLite uses a partial index only when the query implies its condition, and
    // with "indexed by" it fails rather than choose another plan.
    std::string update = "update messageTabel indexed by messageTabel_session_unread set isRead = "
                         "1 where sessionID = ?1 and isRead = 0"
        + filter;
    bool ok = write([&](JTDatabase& db) {
        marked.clear();
        {
            // The braces finish the query before the update takes rows out of the index it reads.
            JTDBResultSet rs = db.executeCachedQuery(select, std::vector { Value(sessionID) });
            while (rs.next()) {
                ReadMark m;
                m.messageID = rs.stringForColumnIndex(0);
                m.guid = rs.stringForColumnIndex(1);
                m.from = rs.stringForColumnIndex(2);
                m.chatType = rs.longLongIntForColumnIndex(3);
                m.fileType = rs.longLongIntForColumnIndex(4);
                marked.push_back(std::move(m));
            }
        }
        if (marked.empty())
            return true;
        return db.executeCachedUpdate(update, std::vector { Value(sessionID) });
    });
    // After a rollback the messages are still unread, so none may be reported as marked.
    if (!ok)
        marked.clear();
    return marked;
}

// Counts in SQL without loading any message. A file that cannot open gives 0, like a conversation
// without messages.
std::int64_t JTIMSessionDataBaseNew::messageCountWithSession(std::string_view sessionID)
{
    JTDatabase& db = dbHelper()->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return 0;
    JTDBResultSet rs = db.executeCachedQuery(
        "select count(*) from messageTabel where sessionID = ?1", std::vector { Value(sessionID) });
    return rs.next() ? rs.longLongIntForColumnIndex(0) : 0;
}

// Scans the message text once, drops hits whose conversation has no row, and works out where each
// remaining hit stands in its conversation. The result is grouped by conversation, in rowid order
// of sessionTable, and runs by position within each. All queries share one use of the connection.
std::vector<JTIMSessionDataBaseNew::MessageHit> JTIMSessionDataBaseNew::searchMessagesWithKey(
    std::string_view key)
{
    std::vector<MessageHit> hits;
    if (key.empty())
        return hits;
    JTDatabase& db = dbHelper()->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return hits;

    // One scan of the message text; instr() compares bytes, so case and every character count.
    static const std::string searchSql = "select " + rows::messageSelectColumns()
        + ", rowid, sessionID from messageTabel where instr(msg, ?1) > 0 order by rowid";
    // The extra columns come after those of messageSelectColumns(), so these indexes hold only
    // while that list has exactly 20 columns. Adding a message column means moving both.
    constexpr std::int32_t kRowidColumn = 20;
    constexpr std::int32_t kSessionColumn = 21;
    std::vector<std::int64_t> rowids;
    {
        JTDBResultSet rs = db.executeCachedQuery(searchSql, std::vector { Value(key) });
        while (rs.next()) {
            MessageHit hit;
            hit.message = rows::messageFromRow(rs);
            hit.sessionID = rs.stringForColumnIndex(kSessionColumn);
            // Entry i belongs to hits[i]; the rowid is needed later to find the hit's position,
            // and MessageHit does not carry it.
            rowids.push_back(rs.longLongIntForColumnIndex(kRowidColumn));
            hits.push_back(std::move(hit));
        }
    }
    if (hits.empty())
        return hits;

    // Conversations in row order; a message whose conversation has no row cannot be opened.
    // They are read in this same use of the file: opening it again per conversation would cost
    // more than the whole scan.
    std::map<std::string, std::size_t, std::less<>> sessionOrder;
    std::map<std::string, std::shared_ptr<JTSessionInfo>, std::less<>> sessions;
    {
        std::set<std::string, std::less<>> wanted;
        for (const MessageHit& hit : hits)
            wanted.insert(hit.sessionID);
        // One walk over all conversations replaces a query per conversation; `wanted` lets it
        // build models only for those with hits.
        JTDBResultSet rs = db.executeCachedQuery(
            "select * from sessionTable order by rowid", std::vector<Value> {});
        while (rs.next()) {
            std::string id = rs.stringForColumn("sessionID");
            if (!wanted.contains(id))
                continue;
            // The size is taken before the entry goes in, so conversations are numbered 0, 1, 2 in
            // the order they are met.
            sessionOrder.emplace(id, sessionOrder.size());
            sessions.emplace(id, rows::sessionFromRow(rs, corpID()));
        }
    }

    // Positions: a hit's index is the number of its conversation's rows before it in the order
    // messagesWithSession reads them (by time, then as stored). One text of the conversation's
    // rowids in that order per conversation with hits: SQLite steps once instead of once a row.
    std::map<std::string, std::unordered_map<std::int64_t, std::int64_t>, std::less<>> positions;
    struct Ordered {
        std::size_t session;
        std::size_t hit;
    };
    std::vector<Ordered> order;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        auto known = sessionOrder.find(hits[i].sessionID);
        if (known == sessionOrder.end())
            continue;
        // isNew is true only for a conversation's first hit, so its rowid list is read once
        // however many hits it has.
        auto [it, isNew] = positions.try_emplace(hits[i].sessionID);
        if (isNew) {
            JTDBResultSet rs = db.executeCachedQuery(
                "select group_concat(rowid) from (select rowid from messageTabel where "
                "sessionID = ?1 order by timeStamp, rowid)",
                std::vector { Value(hits[i].sessionID) });
            std::string list = rs.next() ? rs.stringForColumnIndex(0) : std::string();
            std::int64_t position = 0;
            // from_chars stops at the comma and the loop's ++p steps over it. "12,5,9" gives rowid
            // 12 position 0, rowid 5 position 1 and rowid 9 position 2.
            for (const char *p = list.data(), *end = p + list.size(); p < end; ++p) {
                std::int64_t rowid = 0;
                auto [next, ec] = std::from_chars(p, end, rowid);
                if (ec == std::errc())
                    it->second.emplace(rowid, position++);
                p = next;
            }
        }
        auto at = it->second.find(rowids[i]);
        // A rowid that is not in the list falls back to position 0.
        hits[i].index = at == it->second.end() ? 0 : at->second;
        hits[i].session = sessions[hits[i].sessionID];
        // Sorting these small pairs instead of the hits keeps hits[i] and rowids[i] in step while
        // the loop still runs.
        order.push_back({ known->second, i });
    }
    // Within a conversation, hits follow their positions.
    std::stable_sort(order.begin(), order.end(), [&](const Ordered& a, const Ordered& b) {
        if (a.session != b.session)
            return a.session < b.session;
        return hits[a.hit].index < hits[b.hit].index;
    });
    std::vector<MessageHit> out;
    out.reserve(order.size());
    // Each hit has at most one entry in `order`, so none is moved out twice; hits without a
    // conversation row have no entry and are left behind.
    for (const Ordered& o : order)
        out.push_back(std::move(hits[o.hit]));
    return out;
}

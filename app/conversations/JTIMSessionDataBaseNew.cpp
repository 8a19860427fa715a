// The conversation and message store. Writes go through one serial queue per database file and
// run as one transaction with prepared statements kept for the transaction; reads open the
// connection on the caller's thread. Tables are made and patched when a store is made.
#include "app/conversations/JTIMSessionDataBaseNew.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/internal/SessionRows.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBSource.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace rows = conversations::internal;
using foundation::Value;

namespace {

constexpr const char* kTag = "conversations";

std::mutex gMutex;
std::shared_ptr<JTIMSessionDataBaseNew> gCurrent;
// One write queue per database file, shared by every store object on it.
std::map<std::string, std::shared_ptr<foundation::DispatchQueue>> gWriteQueues;

// Set while a performInTransaction body runs on this thread: where its inner writes report.
thread_local bool* tInnerWriteFailed = nullptr;

std::shared_ptr<foundation::DispatchQueue> writeQueueFor(const std::string& path)
{
    std::lock_guard lock(gMutex);
    auto& queue = gWriteQueues[path];
    if (!queue)
        queue = foundation::DispatchQueue::createSerial("conversations.store.write");
    return queue;
}

constexpr const char* kSelectSessions = "select * from sessionTable";
const std::string& messagesOfSessionSql()
{
    static const std::string sql = "select " + rows::messageSelectColumns()
        + " from messageTabel where sessionID = ?1 order by rowid";
    return sql;
}

// The newest rows first through the (sessionID, timeStamp) index; rowid breaks ties.
const std::string& pageOfSessionSql()
{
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
    std::string userID = provider ? provider->userID() : std::string();
    std::string corpID = provider ? provider->corpID() : std::string();
    // Callers ask once per write: making the store again each time re-checked every table
    // with eight opens of the file per received message. The kept one serves while it is on
    // the file the registry hands out (a deleted file gets a new helper, and new tables).
    if (auto kept = currentInstance(); kept && !userID.empty() && kept->userID() == userID
        && kept->corpID() == corpID
        && JTDBSource::dbHelperWithUserID(userID, corpID) == kept->dbHelper())
        return kept;
    auto store = provider ? create(userID, corpID) : nullptr;
    std::lock_guard lock(gMutex);
    gCurrent = store;
    return store;
}

std::shared_ptr<JTIMSessionDataBaseNew> JTIMSessionDataBaseNew::currentInstance()
{
    std::lock_guard lock(gMutex);
    return gCurrent;
}

void JTIMSessionDataBaseNew::releaseShareInstance()
{
    std::lock_guard lock(gMutex);
    gCurrent.reset();
}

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
    queue_ = writeQueueFor(dbHelper()->path());
}

bool JTIMSessionDataBaseNew::prepareTables()
{
    JTDBHelper& helper = *dbHelper();
    bool ok = helper.createTable(kSessionTable, rows::sessionColumns())
        && helper.createTable(kMessageTable, rows::messageColumns());
    if (!ok)
        return false;
    // Files of older versions lack these columns.
    if (!helper.columnExists("isClear", kSessionTable))
        ok = helper.addColumn("'isClear' integer", kSessionTable) && ok;
    if (!helper.columnExists("messageTitle", kMessageTable))
        ok = helper.addColumn("'messageTitle' text", kMessageTable) && ok;
    if (!helper.columnExists("guid", kMessageTable))
        ok = helper.addColumn("'guid' text", kMessageTable) && ok;
    // Pages of one conversation by time; added to older files too.
    Value indexed = helper.executeSql("create index if not exists messageTabel_session_time "
                                      "on messageTabel (sessionID, timeStamp)");
    return ok && indexed.boolValue();
}

// Writes ------------------------------------------------------------------------------------

bool JTIMSessionDataBaseNew::write(const std::function<bool(JTDatabase& db)>& body)
{
    bool ok = false;
    auto run = [&] {
        dbHelper()->executeEventWithMode(
            JTDBHelper::kModeExclusive,
            [&](JTDBHelper& helper, bool& rollback) {
                rollback = !body(helper.database());
                return Value();
            },
            [&](const Value&) { ok = true; }, [&] { ok = false; });
    };
    if (queue_->isCurrent()) {
        run();
        // Inside performInTransaction the outer commit decides: a failed part undoes the whole.
        if (!ok && tInnerWriteFailed)
            *tInnerWriteFailed = true;
        return ok;
    }
    assert(!dbHelper()->database().isOwnedByCurrentThread()
        && "a store write waits for the write queue: never call it inside a lock span");
    queue_->sync(run);
    return ok;
}

bool JTIMSessionDataBaseNew::performInTransaction(const std::function<bool()>& body)
{
    assert(body && "a transaction needs a body");
    assert(!tInnerWriteFailed && "store transactions do not nest");
    bool innerFailed = false;
    return write([&](JTDatabase&) {
        struct Scope {
            explicit Scope(bool* flag) { tInnerWriteFailed = flag; }
            ~Scope() { tInnerWriteFailed = nullptr; }
        } scope(&innerFailed);
        bool ok = body();
        return ok && !innerFailed;
    });
}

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

bool JTIMSessionDataBaseNew::updateMessageTable(const Messages& messages)
{
    std::string own = userID() + "_" + corpID();
    // Payloads are archived before the queue's turn, so the lock is held only for SQL; most
    // messages carry none and cost nothing here.
    std::vector<std::pair<const MessageModel*, rows::MessagePayloadValues>> stored;
    stored.reserve(messages.size());
    for (const auto& message : messages) {
        if (message && !message->messageID.empty())
            stored.emplace_back(message.get(), rows::archivePayloads(*message));
    }
    return write([&](JTDatabase& db) {
        // One row buffer for the whole batch: its slots are overwritten message by message.
        std::vector<Value> row;
        for (const auto& [message, payloads] : stored) {
            if (!rows::messageRowValues(*message, own, payloads, row))
                continue;
            if (!db.executeCachedUpdate(rows::messageUpsertSql(), row))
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
    std::vector<Value> args;
    std::string marks;
    for (const std::string& id : ids) {
        if (id.empty())
            continue;
        marks += marks.empty() ? "?" : ", ?";
        args.emplace_back(id);
    }
    if (args.empty())
        return false;
    std::string sql
        = std::string("delete from ") + table + " where " + column + " in (" + marks + ")";
    return db.executeUpdateWithArgumentsInArray(sql, args);
}

}  // namespace

bool JTIMSessionDataBaseNew::deleteSessions(const Sessions& sessions)
{
    std::vector<std::string> ids;
    for (const auto& s : sessions) {
        if (s)
            ids.push_back(s->sessionID);
    }
    return write([&](JTDatabase& db) { return deleteIn(db, kSessionTable, "sessionID", ids); });
}

bool JTIMSessionDataBaseNew::deleteMessages(const Messages& messages)
{
    std::vector<std::string> ids;
    for (const auto& m : messages) {
        if (m)
            ids.push_back(m->messageID);
    }
    return write([&](JTDatabase& db) { return deleteIn(db, kMessageTable, "messageID", ids); });
}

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
        return deleteIn(db, kMessageTable, "sessionID", ids)
            && deleteIn(db, kSessionTable, "sessionID", ids);
    });
}

// Reads -------------------------------------------------------------------------------------

JTIMSessionDataBaseNew::Sessions JTIMSessionDataBaseNew::selectSessions(
    std::string_view sql, const std::vector<Value>& args)
{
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
    return out;
}

void JTIMSessionDataBaseNew::getSessionArray(const SessionListsBlock& block)
{
    Sessions all = selectSessions(kSelectSessions, {});
    std::stable_sort(all.begin(), all.end(),
        [](const auto& a, const auto& b) { return a->timeStampSort > b->timeStampSort; });
    Sessions top, normal, temporary, hidden;
    for (auto& s : all) {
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

std::shared_ptr<JTSessionInfo> JTIMSessionDataBaseNew::sessionWithID(std::string_view sessionID)
{
    if (sessionID.empty())
        return nullptr;
    Sessions found = selectSessions(
        "select * from sessionTable where sessionID = ?1 limit 1", { Value(sessionID) });
    return found.empty() ? nullptr : found.front();
}

JTIMSessionDataBaseNew::Messages JTIMSessionDataBaseNew::messagesWithSession(
    const JTSessionInfo& session)
{
    return selectMessages(messagesOfSessionSql(), { Value(session.sessionID) });
}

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
    constexpr std::int32_t kRowidColumn = 20;
    constexpr std::int32_t kSessionColumn = 21;
    std::vector<std::int64_t> rowids;
    {
        JTDBResultSet rs = db.executeCachedQuery(searchSql, std::vector { Value(key) });
        while (rs.next()) {
            MessageHit hit;
            hit.message = rows::messageFromRow(rs);
            hit.sessionID = rs.stringForColumnIndex(kSessionColumn);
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
        JTDBResultSet rs = db.executeCachedQuery(
            "select * from sessionTable order by rowid", std::vector<Value> {});
        while (rs.next()) {
            std::string id = rs.stringForColumn("sessionID");
            if (!wanted.contains(id))
                continue;
            sessionOrder.emplace(id, sessionOrder.size());
            sessions.emplace(id, rows::sessionFromRow(rs, corpID()));
        }
    }

    // Positions: a hit's index is the number of its conversation's rows stored before it, the
    // order messagesWithSession reads them in. One read of rowids per conversation with hits,
    // up to its last hit, sorted here rather than by SQLite.
    std::map<std::string, std::int64_t, std::less<>> lastHit;
    for (std::size_t i = 0; i < hits.size(); ++i)
        lastHit[hits[i].sessionID] = rowids[i];  // rowids rise
    std::map<std::string, std::vector<std::int64_t>, std::less<>> sessionRowids;
    struct Ordered {
        std::size_t session;
        std::size_t hit;
    };
    std::vector<Ordered> order;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        auto known = sessionOrder.find(hits[i].sessionID);
        if (known == sessionOrder.end())
            continue;
        auto [it, isNew] = sessionRowids.try_emplace(hits[i].sessionID);
        if (isNew) {
            // One text of rowids per conversation: SQLite steps once instead of once a row.
            JTDBResultSet rs = db.executeCachedQuery(
                "select group_concat(rowid) from messageTabel where sessionID = ?1 and rowid <= ?2",
                std::vector { Value(hits[i].sessionID),
                    Value(static_cast<long long>(lastHit[hits[i].sessionID])) });
            std::string list = rs.next() ? rs.stringForColumnIndex(0) : std::string();
            for (const char *p = list.data(), *end = p + list.size(); p < end; ++p) {
                std::int64_t rowid = 0;
                auto [next, ec] = std::from_chars(p, end, rowid);
                if (ec == std::errc())
                    it->second.push_back(rowid);
                p = next;
            }
            std::sort(it->second.begin(), it->second.end());
        }
        auto at = std::lower_bound(it->second.begin(), it->second.end(), rowids[i]);
        hits[i].index = at - it->second.begin();
        hits[i].session = sessions[hits[i].sessionID];
        order.push_back({ known->second, i });
    }
    // Hits are already in rowid order, so a stable sort by conversation keeps positions rising.
    std::stable_sort(order.begin(), order.end(),
        [](const Ordered& a, const Ordered& b) { return a.session < b.session; });
    std::vector<MessageHit> out;
    out.reserve(order.size());
    for (const Ordered& o : order)
        out.push_back(std::move(hits[o.hit]));
    return out;
}

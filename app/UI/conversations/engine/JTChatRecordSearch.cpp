// The chat-record search, run off the main thread for every keystroke of the global search. The
// current store's part reads only what a hit shows (its row, conversation and message ids), not
// the messages: one instr() scan of the message text, then per conversation with hits its
// stored row and one list of its row ids, all in one use of the file.
#include "app/UI/conversations/engine/JTChatRecordSearch.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTSessionDatabase.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using foundation::Value;

// The kept current store when it belongs to the signed-in user and corp; a new one otherwise.
std::shared_ptr<JTIMSessionDataBaseNew> currentStore()
{
    auto provider = JTCurrentUserProvider::current();
    auto kept = JTIMSessionDataBaseNew::currentInstance();
    if (provider && kept && kept->userID() == provider->userID()
        && kept->corpID() == provider->corpID())
        return kept;
    return JTIMSessionDataBaseNew::shareInstance();
}

// One message row whose text holds the searched text.
struct FoundRow {
    std::int64_t rowid = 0;
    std::string sessionID;
    std::string messageID;
};

// The position of each of `rowids` among the conversation's rows in the order
// messagesWithSession reads them (by time, then as stored). One text of all its row ids in that
// order, so SQLite steps once instead of once a row, tallied against the hits.
std::vector<std::int64_t> positionsOf(
    JTDatabase& db, const std::string& sessionID, const std::vector<std::int64_t>& rowids)
{
    std::vector<std::int64_t> positions(rowids.size(), 0);
    if (rowids.empty())
        return positions;
    std::unordered_map<std::int64_t, std::size_t> wanted;
    for (std::size_t j = 0; j < rowids.size(); ++j)
        wanted.emplace(rowids[j], j);
    std::vector<Value> args { Value(sessionID) };
    JTDBResultSet rs = db.executeCachedQuery(
        "select group_concat(rowid) from (select rowid from messageTabel where sessionID = ?1 "
        "order by timeStamp, rowid)",
        args);
    if (!rs.next())
        return positions;
    std::string_view list = rs.textForColumnIndex(0);
    std::int64_t position = 0;
    for (const char *p = list.data(), *end = p + list.size(); p < end; ++p) {
        std::int64_t rowid = 0;
        auto [next, ec] = std::from_chars(p, end, rowid);
        if (ec == std::errc()) {
            if (auto it = wanted.find(rowid); it != wanted.end())
                positions[it->second] = position;
            ++position;
        }
        p = next;
    }
    return positions;
}

// The current store's hits, by conversation in sessionTable row order, then by position;
// messages in `seen` are left out (they were found already) but still count for positions.
std::vector<JTSearchResultObject> searchCurrentStore(JTIMSessionDataBaseNew& store,
    std::string_view text, const std::unordered_set<std::string>& seen)
{
    std::vector<JTSearchResultObject> out;
    JTDatabase& db = store.dbHelper()->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return out;
    // One read transaction for the scan and the per-conversation reads: one lock and one check
    // of the page cache instead of one per statement. A caller's transaction already gives one.
    struct ReadTransaction {
        JTDatabase& db;
        bool own = !db.inTransaction() && db.beginDeferredTransaction();
        ~ReadTransaction()
        {
            if (own)
                (void)db.commit();
        }
    } read { db };

    // One scan of the message text; instr() compares bytes, so case and every character count.
    std::vector<FoundRow> found;
    {
        std::vector<Value> args { Value(text) };
        JTDBResultSet rs
            = db.executeCachedQuery("select rowid, sessionID, messageID from "
                                    "messageTabel where instr(msg, ?1) > 0 order by rowid",
                args);
        while (rs.next())
            found.push_back({ rs.longLongIntForColumnIndex(0), rs.stringForColumnIndex(1),
                rs.stringForColumnIndex(2) });
    }
    if (found.empty())
        return out;
    std::unordered_map<std::string, std::vector<std::size_t>> bySession;
    for (std::size_t i = 0; i < found.size(); ++i)
        bySession[found[i].sessionID].push_back(i);  // rowids rise

    // Conversations in row order; a message whose conversation has no row cannot be opened.
    std::vector<std::string> order;
    {
        JTDBResultSet rs
            = db.executeCachedQuery("select sessionID from sessionTable order by rowid", {});
        while (rs.next()) {
            std::string id = rs.stringForColumnIndex(0);
            if (bySession.contains(id))
                order.push_back(std::move(id));
        }
    }
    for (const std::string& id : order) {
        // Read inside this use of the file: no second open.
        auto session = store.sessionWithID(id);
        if (!session)
            continue;
        const std::vector<std::size_t>& hits = bySession[id];
        std::vector<std::int64_t> rowids;
        rowids.reserve(hits.size());
        for (std::size_t i : hits)
            rowids.push_back(found[i].rowid);
        std::vector<std::int64_t> positions = positionsOf(db, id, rowids);
        // A conversation's hits follow their positions.
        std::vector<std::size_t> byPosition(hits.size());
        for (std::size_t j = 0; j < hits.size(); ++j)
            byPosition[j] = j;
        std::stable_sort(byPosition.begin(), byPosition.end(),
            [&](std::size_t a, std::size_t b) { return positions[a] < positions[b]; });
        for (std::size_t j : byPosition) {
            if (seen.contains(found[hits[j]].messageID))
                continue;
            JTSearchResultObject result;
            result.searchType = std::uint64_t(JTSearchType::Session);
            result.searchKey = std::string(text);
            result.sessionInfo = session;
            result.msgCurrentIndex = positions[j];
            out.push_back(std::move(result));
        }
    }
    return out;
}

}  // namespace

JTChatRecordSearch::Stores JTChatRecordSearch::currentStores()
{
    return { JTSessionDatabase::shareInstance(), currentStore() };
}

std::vector<JTSearchResultObject> JTChatRecordSearch::search(std::string_view text)
{
    if (text.empty())
        return {};
    return searchIn(currentStores(), text);
}

std::vector<JTSearchResultObject> JTChatRecordSearch::searchIn(
    const Stores& stores, std::string_view text)
{
    std::vector<JTSearchResultObject> out;
    if (text.empty())
        return out;

    std::unordered_set<std::string> seen;
    if (stores.older) {
        for (auto& hit : stores.older->searchHits(text)) {
            if (!hit.message->messageID.empty())
                seen.insert(hit.message->messageID);
            out.push_back(std::move(hit.result));
        }
    }
    if (!stores.current)
        return out;
    for (auto& result : searchCurrentStore(*stores.current, text, seen))
        out.push_back(std::move(result));
    return out;
}

// The older conversation store: made per user and corp, read by the chat-record search. A
// search reads both archive columns in one use of the file and unarchives row by row.
#include "app/UI/conversations/engine/JTSessionDatabase.h"

#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTSessionInfo2.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/UserFolders.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

#include <mutex>
#include <unordered_set>
#include <utility>

namespace {

constexpr const char* kTag = "conversations";

// Guards gShared. shareInstance() holds it through create() as well, so two callers at once cannot
// each make a store for the same ids.
std::mutex gMutex;
// Dropping or replacing this pointer ends only the keeping: a search that already holds the store
// goes on with it until it lets go.
std::shared_ptr<JTSessionDatabase> gShared;

// What is carried out of the database use in searchHits(), so that unarchiving can wait until that
// use has ended.
struct Row {
    std::string key;  // the key column, for the log
    foundation::Value archive;
};

// The key (first column) and the archive column `archive` of every row of `sql`.
std::vector<Row> readRows(JTDatabase& db, std::string_view sql, std::string_view archive)
{
    std::vector<Row> rows;
    JTDBResultSet rs = db.executeQuery(sql);
    // The key is taken by position and the archive by name, so a select passed in must list its
    // key column first and name its archive column exactly as `archive` does.
    while (rs.next())
        rows.push_back({ rs.stringForColumnIndex(0), rs.objectForColumnName(archive) });
    return rows;
}

// Returns null for a column that is not data or an archive that does not decode, so callers must
// test the result; one bad row does not end the search.
std::shared_ptr<JTSessionInfo2> unarchive(const Row& row)
{
    std::shared_ptr<JTSessionInfo2> record;
    if (row.archive.isData())
        record = foundation::KeyedArchiver::unarchiveObject<JTSessionInfo2>(row.archive.data());
    if (!record)
        foundation::logWarning(kTag, "older store: row " + row.key + " holds no readable record");
    return record;
}

}  // namespace

// Making -----------------------------------------------------------------------------------

std::shared_ptr<JTSessionDatabase> JTSessionDatabase::shareInstance()
{
    auto provider = JTCurrentUserProvider::current();
    // Without a provider both ids stay empty, which leads to the nullptr case below.
    std::string user = provider ? provider->userID() : std::string();
    std::string corp = provider ? provider->corpID() : std::string();
    std::lock_guard lock(gMutex);
    // Both ids must match, since each pair has its own folder: with u1/c1 kept and u1/c2 current,
    // a new store is made.
    if (gShared && gShared->userID_ == user && gShared->corpID_ == corp)
        return gShared;
    // The result is kept even when it is null. That drops the former user's store, and a failed
    // create() is tried again on the next call because a null gShared never passes the test above.
    gShared = user.empty() || corp.empty() ? nullptr : create(std::move(user), std::move(corp));
    return gShared;
}

void JTSessionDatabase::releaseShareInstance()
{
    std::lock_guard lock(gMutex);
    gShared.reset();
}

std::shared_ptr<JTSessionDatabase> JTSessionDatabase::create(std::string userID, std::string corpID)
{
    // The constructor is private, so every store comes through here and searchHits() can rely on
    // the classes being registered.
    JTSessionInfo2::registerModel();
    auto folder = NSUtil::imCacheDir(userID, corpID);
    if (!folder)
        return nullptr;
    // Must come before the helper is made, as its file lies in this folder.
    NSUtil::createFolderIfMissing(*folder);
    auto helper = JTDBHelper::create(*folder + "/" + kFileName);
    if (!helper)
        return nullptr;
    // The column names are repeated in the selects of searchHits(), so change them together. The
    // second table is tried only if the first succeeded.
    bool made = helper->createTable(kSessionTable,
                    { "'sessionID' text primary key", "'sessionTimeStampShow' integer",
                        "'sessionTimeStampSort' integer", "'sessionData' blob" })
        && helper->createTable(
            kGroupSessionTable, { "'groupSessionID' text primary key", "'groupSessionData' blob" });
    if (!made) {
        foundation::logError(kTag, "older store: tables could not be made");
        return nullptr;
    }
    return std::shared_ptr<JTSessionDatabase>(
        new JTSessionDatabase(std::move(userID), std::move(corpID), std::move(helper)));
}

// create() passes a helper it has tested, which is why path() and searchHits() use helper_ without
// a null test.
JTSessionDatabase::JTSessionDatabase(
    std::string userID, std::string corpID, std::shared_ptr<JTDBHelper> helper)
    : userID_(std::move(userID))
    , corpID_(std::move(corpID))
    , helper_(std::move(helper))
{
}

JTSessionDatabase::~JTSessionDatabase() = default;

const std::string& JTSessionDatabase::path() const
{
    return helper_->path();
}

// Search ------------------------------------------------------------------------------------

std::vector<JTSessionDatabase::Hit> JTSessionDatabase::searchHits(std::string_view key)
{
    std::vector<Hit> hits;
    // find() matches an empty key at position 0 of any text, so without this test every message
    // would be a hit.
    if (key.empty())
        return hits;
    std::vector<Row> sessionRows, groupRows;
    {
        JTDatabase& db = helper_->database();
        // Lives only to the end of this block, so the file is not in use during the slower
        // unarchiving and text scan.
        JTDatabaseUse use(db);
        if (!use.ok())
            return hits;
        // SQL promises no row order without "order by", and the order of the hits follows from it.
        sessionRows = readRows(
            db, "select sessionID, sessionData from sessionTable order by rowid", "sessionData");
        groupRows = readRows(db,
            "select groupSessionID, groupSessionData from groupSessionTable order by rowid",
            "groupSessionData");
    }

    std::vector<std::shared_ptr<JTSessionInfo2>> records;
    std::unordered_set<std::string> ids;
    for (const Row& row : sessionRows) {
        if (auto record = unarchive(row)) {
            // Taken before the move empties `record`. Only readable rows add their id, so a group
            // whose sessionTable row is damaged can still be found through groupSessionTable.
            ids.insert(record->sessionID);
            records.push_back(std::move(record));
        }
    }
    // A group kept in both tables counts once, in its sessionTable form.
    for (const Row& row : groupRows) {
        auto record = unarchive(row);
        if (record && !ids.contains(record->sessionID))
            records.push_back(std::move(record));
    }

    for (const auto& record : records) {
        // Made at the first match and then shared by the conversation's other hits; a conversation
        // without a match never pays for the conversion.
        std::shared_ptr<JTSessionInfo> session;
        // j counts null and unmatched entries too, so it stays a valid index into messageArray:
        // matches at the second and fifth messages give 1 and 4.
        for (std::size_t j = 0; j < record->messageArray.size(); ++j) {
            const auto& message = record->messageArray[j];
            if (!message || message->msg.find(key) == std::string::npos)
                continue;
            if (!session)
                session = record->sessionInfo();
            Hit hit;
            hit.result.searchType = std::uint64_t(JTSearchType::Session);
            hit.result.searchKey = std::string(key);
            hit.result.sessionInfo = session;
            hit.result.msgCurrentIndex = static_cast<std::int64_t>(j);
            hit.message = message;
            hits.push_back(std::move(hit));
        }
    }
    return hits;
}

std::vector<JTSearchResultObject> JTSessionDatabase::searchChatWithKey(std::string_view key)
{
    std::vector<JTSearchResultObject> out;
    // The loop keeps the returned vector alive, so results can be moved out of its elements.
    for (Hit& hit : searchHits(key))
        out.push_back(std::move(hit.result));
    return out;
}

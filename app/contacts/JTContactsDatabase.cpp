// The contacts store: opening (folder, tables, the once-per-process preparation of a file) and
// the writers. The corp sync writes tens of thousands of rows in one call, so every writer binds
// cached statements inside one exclusive transaction and looks existing rows up in one pass of
// "in" lists, never a query per person.
#include "app/contacts/JTContactsDatabase.h"

#include "app/api/JTPlatformAPI.h"
#include "app/contacts/internal/ContactsSql.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/DiskCache.h"
#include "platform/foundation/Log.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

using namespace contacts::internal;
using foundation::Value;

namespace {

constexpr std::string_view kLogTag = "contacts";
constexpr int kBusyTimeoutMilliseconds = 5000;
// Ids per "in" list: far below SQLite's variable limit, and long lists keep one cached text.

std::mutex gMutex;
std::set<std::string> gPreparedFiles;
JTContactsDatabase::AvatarCacheProvider gAvatarCacheProvider;

// Table declarations, in the column order the file has always had. ContactTable is keyed by
// (contacterID, corpID) through a unique index, so one person may have a row per corp.
const std::vector<std::string> kContactTable = { "'contacterID' text", "'corpID' integer",
    "'actionType' integer", "'shortNum' integer", "'avatarUpdateTime' UNSIGNED BIG INT default(0)",
    "'avatarLastTime' UNSIGNED BIG INT default(0)", "'email' text", "'name' text", "'phone' text",
    "'pinYin' text", "'shortPinYin' text", "'orgs' text", "'signature' text", "'fixedPhone' text",
    "'alterPhone' text", "'visible' integer", "'contactUrl' text" };
const std::vector<std::string> kDeptTable = { "'deptID' integer", "'corpID' integer default(0)",
    "'actionType' integer", "'belongDeptID' integer", "'priority' integer", "'deptName' text" };
const std::vector<std::string> kBelongTable
    = { "'contacterID' text", "'corpID' integer", "'belongDeptID' integer", "'priority' integer",
          "'duty' text", "'position' text", "'listPriority' text" };
const std::vector<std::string> kRelateCorpTable
    = { "'corpID' text", "'relateCorpID' text", "'isDownload' bool", "'relateCorpName' text" };
const std::vector<std::string> kContactUrlTable
    = { "'contacterID' text", "'contactUrl' text", "'corpID' text" };

constexpr const char* kIndexes[] = {
    ("CREATE UNIQUE INDEX IF NOT EXISTS ContactTable_person_corp ON "
     "ContactTable(contacterID,corpID)"),
    "CREATE INDEX IF NOT EXISTS ContactTable_corp ON ContactTable(corpID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS DeptTable_dept_corp ON DeptTable(deptID,corpID)",
    "CREATE INDEX IF NOT EXISTS DeptTable_parent ON DeptTable(belongDeptID)",
    "CREATE INDEX IF NOT EXISTS BelongTable_person_corp ON BelongTable(contacterID,corpID)",
    "CREATE INDEX IF NOT EXISTS BelongTable_dept ON BelongTable(belongDeptID)",
};
// Indexes that only make a read faster, added to existing files when they open: the department
// tree's count reads live people and memberships in person order without reading a row. Person
// first, so the listings' plans, which start from a corp, stay as they were. A file that cannot
// take one still opens and reads the same, more slowly.
constexpr const char* kCoveringIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ContactTable_person_corp_live ON "
    "ContactTable(contacterID,corpID,actionType)",
    "CREATE INDEX IF NOT EXISTS BelongTable_person_corp_dept ON "
    "BelongTable(contacterID,corpID,belongDeptID)",
};

void createCoveringIndexes(JTDatabase& db)
{
    for (const char* index : kCoveringIndexes) {
        if (!update(db, index, {}))
            foundation::logWarning(kLogTag, "contacts store goes on without a covering index");
    }
}

// Makes what is missing. Blanking contactUrl belongs here: the column has no live writer, so
// once per process per file is enough, and it keeps a full-table write away from every opening.
bool prepareFile(JTDBHelper& helper)
{
    JTDatabase& db = helper.database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return false;
    // Readers on other connections go on reading while a sync holds the write lock.
    bool ok = query(db, "PRAGMA journal_mode=WAL", {}, [](const JTDBResultSet&) {});
    if (helper.tableExists("ContactTable")) {
        if (helper.columnExists("contactUrl", "ContactTable"))
            ok = helper.executeSql("update ContactTable set contactUrl=''").boolValue() && ok;
        else
            ok = helper.addColumn("'contactUrl' text", "ContactTable") && ok;
    } else {
        ok = helper.createTable("ContactTable", kContactTable) && ok;
    }
    ok = helper.createTable("DeptTable", kDeptTable) && ok;
    ok = helper.createTable("BelongTable", kBelongTable) && ok;
    ok = helper.createTable("RelateCorpTable", kRelateCorpTable) && ok;
    if (helper.tableExists("ContactUrlTable")) {
        if (!helper.columnExists("corpID", "ContactUrlTable"))
            ok = helper.addColumn("'corpID' text", "ContactUrlTable") && ok;
    } else {
        ok = helper.createTable("ContactUrlTable", kContactUrlTable) && ok;
    }
    for (const char* index : kIndexes)
        ok = update(db, index, {}) && ok;
    createCoveringIndexes(db);
    return ok;
}

Value text(std::string_view s)
{
    return Value(std::string(s));
}

Value optionalText(const std::string& s)
{
    return s.empty() ? Value() : Value(s);
}

template <class F> bool forChunks(const std::vector<std::string>& ids, F&& f)
{
    return forEachIdSpan(ids.size(), [&](std::size_t start, std::size_t n) {
        std::vector<std::string> chunk(ids.begin() + static_cast<std::ptrdiff_t>(start),
            ids.begin() + static_cast<std::ptrdiff_t>(start + n));
        return static_cast<bool>(f(chunk));
    });
}

// Batches of at least this many people into empty tables build the secondary indexes after
// the rows rather than with each row.
constexpr std::size_t kBulkRows = 1000;
// Indexes no write of people reads from: the upsert's conflict target is the unique index.
constexpr const char* kSecondaryIndexes[] = { "ContactTable_corp", "BelongTable_person_corp",
    "BelongTable_dept", "ContactTable_person_corp_live", "BelongTable_person_corp_dept" };

bool createIndexes(JTDatabase& db)
{
    for (const char* index : kIndexes) {
        if (!update(db, index, {}))
            return false;
    }
    createCoveringIndexes(db);
    return true;
}

bool dropSecondaryIndexes(JTDatabase& db)
{
    for (const char* index : kSecondaryIndexes) {
        if (!update(db, std::string("DROP INDEX IF EXISTS ") + index, {}))
            return false;
    }
    return true;
}

// Whether ContactTable and BelongTable hold no rows at all; nullopt when that cannot be read.
std::optional<bool> bothPeopleTablesEmpty(JTDatabase& db)
{
    bool any = false;
    bool read = query(db,
        "SELECT EXISTS(SELECT 1 FROM ContactTable) OR EXISTS(SELECT 1 FROM BelongTable)", {},
        [&](const JTDBResultSet& row) { any = row.longLongIntForColumnIndex(0) != 0; });
    if (!read)
        return std::nullopt;
    return !any;
}

// The stored avatarUpdateTime of each person given that has a row, under "corp/id", one "in"
// list per chunk.
bool readAvatarTimes(JTDatabase& db,
    const std::unordered_map<std::int64_t, std::vector<std::string>>& idsByCorp,
    std::unordered_map<std::string, std::int64_t>& stored)
{
    for (const auto& entry : idsByCorp) {
        // A named copy: lambdas below capture it (structured bindings cannot be captured
        // by every compiler this builds with).
        const std::int64_t corp = entry.first;
        const std::vector<std::string>& ids = entry.second;
        // A corp without rows (wiped for a whole download) has nobody to look up: one probe
        // instead of a look-up per person.
        bool any = false;
        Args probe { Value(corp) };
        if (!query(db, "SELECT 1 FROM ContactTable WHERE corpID=? LIMIT 1", probe,
                [&](const JTDBResultSet&) { any = true; }))
            return false;
        if (!any)
            continue;
        bool read = forChunks(ids, [&](const std::vector<std::string>& chunk) {
            std::string sql = "SELECT contacterID,avatarUpdateTime FROM ContactTable WHERE "
                              "corpID=? AND contacterID IN ("
                + placeholders(chunk.size()) + ")";
            Args args { Value(corp) };
            for (const std::string& id : chunk)
                args.emplace_back(id);
            return query(db, sql, args, [&](const JTDBResultSet& row) {
                stored[std::to_string(corp) + "/" + row.stringForColumnIndex(0)]
                    = row.longLongIntForColumnIndex(1);
            });
        });
        if (!read)
            return false;
    }
    return true;
}

const char* const kUpsertContact
    = "INSERT INTO ContactTable(contacterID,corpID,actionType,shortNum,avatarUpdateTime,email,"
      "name,phone,pinYin,shortPinYin,orgs,signature,fixedPhone,alterPhone,visible) "
      "VALUES(?1,?2,?3,?4,?5,COALESCE(?6,''),?7,?8,?9,COALESCE(?10,''),COALESCE(?11,''),?12,"
      "COALESCE(?13,''),COALESCE(?14,''),?15) "
      "ON CONFLICT(contacterID,corpID) DO UPDATE SET actionType=excluded.actionType,"
      "shortNum=excluded.shortNum,avatarUpdateTime=excluded.avatarUpdateTime,"
      "email=COALESCE(?6,email),name=excluded.name,phone=excluded.phone,"
      "pinYin=excluded.pinYin,shortPinYin=COALESCE(?10,shortPinYin),orgs=COALESCE(?11,orgs),"
      "signature=excluded.signature,fixedPhone=COALESCE(?13,fixedPhone),"
      "alterPhone=COALESCE(?14,alterPhone),visible=excluded.visible";
// The upsert's insert, for rows known to be new, several to a statement.
constexpr std::string_view kInsertContactHead
    = "INSERT INTO ContactTable(contacterID,corpID,actionType,shortNum,avatarUpdateTime,email,"
      "name,phone,pinYin,shortPinYin,orgs,signature,fixedPhone,alterPhone,visible) VALUES";
constexpr std::string_view kInsertContactValues
    = "(?,?,?,?,?,COALESCE(?,''),?,?,?,COALESCE(?,''),COALESCE(?,''),?,COALESCE(?,''),"
      "COALESCE(?,''),?)";
constexpr std::size_t kContactWidth = 15;
constexpr std::string_view kInsertMembershipHead
    = "INSERT INTO BelongTable(contacterID,corpID,belongDeptID,priority,duty,position,"
      "listPriority) VALUES";
constexpr std::string_view kInsertMembershipValues = "(?,?,?,?,?,?,?)";
constexpr std::size_t kMembershipWidth = 7;

// The values of kUpsertContact for the person under `corp`, appended to `row`.
void appendContactRow(const JTContacter& c, std::int64_t corp, bool related, Args& row)
{
    auto orgs = joinedOrgs(c.orgs);
    auto capitals = shortPinYin(c.pinYin);
    row.emplace_back(c.contacterID);
    row.emplace_back(corp);
    row.emplace_back(c.actionType);
    row.emplace_back(c.shortNum);
    row.emplace_back(c.avatarUpdateTime);
    row.push_back(optionalText(c.email));
    row.emplace_back(c.name);
    row.emplace_back(c.phone);
    row.emplace_back(c.pinYin);
    row.push_back(capitals ? Value(std::move(*capitals)) : Value());
    row.push_back(orgs ? Value(std::move(*orgs)) : Value());
    row.emplace_back(
        c.signature.empty() ? std::string(JTContactsDatabase::kUnsetSignature) : c.signature);
    // A related corp's record always writes both phones.
    row.push_back(related ? Value(c.fixedPhone) : optionalText(c.fixedPhone));
    row.push_back(related ? Value(c.alterPhone) : optionalText(c.alterPhone));
    row.emplace_back(static_cast<std::int64_t>(c.visible ? 1 : 0));
}

// The values of a BelongTable insert, appended to `row`.
void appendMembershipRow(const JTContacterDeptInfo& info, std::string_view contactID, Args& row)
{
    row.push_back(text(contactID));
    row.emplace_back(info.corpID);
    row.emplace_back(info.belongDeptID);
    row.emplace_back(info.priority);
    row.emplace_back(info.duty);
    row.emplace_back(info.position);
    row.emplace_back(std::to_string(info.listPriority));
}

// (corp, person) of rows written in this batch, the id viewed in the batch's own records.
struct PersonKeyHash {
    std::size_t operator()(const std::pair<std::int64_t, std::string_view>& key) const
    {
        return std::hash<std::string_view> {}(key.second) ^ std::hash<std::int64_t> {}(key.first);
    }
};
using PersonKeys = std::unordered_set<std::pair<std::int64_t, std::string_view>, PersonKeyHash>;

const std::string kInsertMembership
    = std::string(kInsertMembershipHead) + std::string(kInsertMembershipValues);
const char* const kDeleteMemberships = "DELETE FROM BelongTable WHERE contacterID=? AND corpID=?";
const char* const kDeleteContact = "DELETE FROM ContactTable WHERE contacterID=? AND corpID=?";

}  // namespace

// Opening -----------------------------------------------------------------------------------

std::shared_ptr<JTContactsDatabase> JTContactsDatabase::create()
{
    auto provider = JTCurrentUserProvider::current();
    if (!provider)
        return nullptr;
    return create(provider->userID(), provider->corpID());
}

std::shared_ptr<JTContactsDatabase> JTContactsDatabase::create(
    std::string_view userID, std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!NSUtil::isPlainID(userID) || !corp || *corp <= 0) {
        foundation::logWarning(kLogTag, "no contacts store without a signed-in user and corp");
        return nullptr;
    }
    std::string corpText = std::to_string(*corp);
    auto folder = NSUtil::contactsCacheDir(userID, corpText);
    if (!folder)
        return nullptr;
    NSUtil::createFolderIfMissing(*folder);
    std::string path = *folder + "/UserCache.db";
    auto helper = JTDBHelper::create(path);
    if (!helper)
        return nullptr;
    helper->setBusyTimeout(kBusyTimeoutMilliseconds);

    {
        std::lock_guard lock(gMutex);
        std::error_code ec;
        // A file removed meanwhile (caches cleared) is prepared again.
        if (!std::filesystem::exists(path, ec))
            gPreparedFiles.erase(path);
        if (!gPreparedFiles.contains(path)) {
            if (prepareFile(*helper))
                gPreparedFiles.insert(path);
            else
                foundation::logError(kLogTag, "contacts store could not prepare its tables");
        }
    }
    return std::shared_ptr<JTContactsDatabase>(new JTContactsDatabase(
        std::string(userID), std::move(corpText), *corp, std::move(path), std::move(helper)));
}

JTContactsDatabase::JTContactsDatabase(std::string userID, std::string corpID,
    std::int64_t corpNumber, std::string path, std::shared_ptr<JTDBHelper> helper)
    : userID_(std::move(userID))
    , corpID_(std::move(corpID))
    , corpNumber_(corpNumber)
    , databasePath_(std::move(path))
    , helper_(std::move(helper))
{
}

JTContactsDatabase::~JTContactsDatabase() = default;

void JTContactsDatabase::installAvatarCacheProvider(AvatarCacheProvider provider)
{
    std::lock_guard lock(gMutex);
    gAvatarCacheProvider = std::move(provider);
}

bool JTContactsDatabase::runInTransaction(const std::function<bool()>& body)
{
    bool ok = false;
    helper_->executeEventWithMode(
        JTDBHelper::kModeExclusive,
        [&](JTDBHelper&, bool& rollback) {
            if (!body())
                rollback = true;
            return Value();
        },
        [&](const Value&) { ok = true; }, [&] { ok = false; });
    // Committed (or rolled back): readers that noted the count before the commit must see it move.
    noteChange();
    return ok;
}

// People ------------------------------------------------------------------------------------

bool JTContactsDatabase::updateLocalContactData(const Contacts& contacts)
{
    return upsertContacts(contacts, std::nullopt);
}

bool JTContactsDatabase::pxUpdateLocalContactDataWithData(
    const Contacts& contacts, std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return false;
    return upsertContacts(contacts, *corp);
}

bool JTContactsDatabase::insertItemLocalContactData(const std::shared_ptr<JTContacter>& contact)
{
    if (!contact)
        return false;
    return upsertContacts({ contact }, std::nullopt);
}

bool JTContactsDatabase::upsertContacts(
    const Contacts& contacts, std::optional<std::int64_t> forcedCorp)
{
    if (contacts.empty())
        return true;
    // People by the corp their row goes under, for the one-pass look-up of stored avatar times.
    std::unordered_map<std::int64_t, std::vector<std::string>> idsByCorp;
    for (const auto& c : contacts) {
        if (!c || !NSUtil::isPlainID(c->contacterID)) {
            // Without a usable id the person cannot be keyed; the rest of the batch goes on.
            foundation::logWarning(kLogTag, "contact without a usable id skipped");
            continue;
        }
        std::int64_t corp = forcedCorp ? *forcedCorp : c->corpID ? c->corpID : corpNumber_;
        idsByCorp[corp].push_back(c->contacterID);
    }

    std::vector<std::string> changedAvatars;
    JTDatabase& db = helper_->database();
    bool ok = runInTransaction([&] {
        std::optional<bool> emptyTables = bothPeopleTablesEmpty(db);
        if (!emptyTables)
            return false;
        // (corp, id) -> stored avatarUpdateTime; nobody to look up in empty tables.
        std::unordered_map<std::string, std::int64_t> stored;
        if (!*emptyTables && !readAvatarTimes(db, idsByCorp, stored))
            return false;
        // A whole download right after its wipe fills empty tables: the secondary indexes are
        // built once over the new rows instead of row by row.
        bool bulk = *emptyTables && contacts.size() >= kBulkRows;
        if (bulk && !dropSecondaryIndexes(db))
            return false;

        Args row;
        row.reserve(kContactWidth);
        PendingRows people(kInsertContactHead, kInsertContactValues, kContactWidth);
        PendingRows memberships(kInsertMembershipHead, kInsertMembershipValues, kMembershipWidth);
        PersonKeys written;
        if (bulk)
            written.reserve(contacts.size());
        for (const auto& c : contacts) {
            if (!c || !NSUtil::isPlainID(c->contacterID))
                continue;
            std::int64_t corp = forcedCorp ? *forcedCorp : c->corpID ? c->corpID : corpNumber_;
            if (forcedCorp)
                c->corpID = corp;  // a related corp's record belongs to that corp
            row.clear();
            appendContactRow(*c, corp, forcedCorp.has_value(), row);

            if (bulk) {
                // Into empty tables every row is new, except a person the batch holds twice:
                // his second record updates the first, as the upsert always has.
                if (written.emplace(corp, c->contacterID).second) {
                    if (!people.add(db, row))
                        return false;
                } else if (!people.flush(db) || !update(db, kUpsertContact, row)) {
                    return false;
                }
                for (const auto& info : c->contacterDeptInfoArray) {
                    if (!info || info->corpID == 0)
                        continue;
                    row.clear();
                    appendMembershipRow(*info, c->contacterID, row);
                    if (!memberships.add(db, row))
                        return false;
                }
                continue;
            }

            bool exists = false;
            if (!stored.empty()) {
                auto found = stored.find(std::to_string(corp) + "/" + c->contacterID);
                exists = found != stored.end();
                if (exists && found->second != c->avatarUpdateTime)
                    changedAvatars.push_back(c->contacterID);
            }
            if (!update(db, kUpsertContact, row))
                return false;
            if (exists && !deleteMemberships(c->contacterID, corp))
                return false;
            if (!insertMemberships(c->contacterDeptInfoArray, c->contacterID))
                return false;
        }
        if (!bulk)
            return true;
        return people.flush(db) && memberships.flush(db) && createIndexes(db);
    });
    // Only a committed change makes a cached picture stale.
    if (ok)
        removeCachedAvatars(changedAvatars);
    return ok;
}

void JTContactsDatabase::removeCachedAvatars(const std::vector<std::string>& contactIDs)
{
    if (contactIDs.empty())
        return;
    AvatarCacheProvider provider;
    {
        std::lock_guard lock(gMutex);
        provider = gAvatarCacheProvider;
    }
    auto cache = provider ? provider(userID_, corpID_) : nullptr;
    if (!cache)
        return;
    for (const std::string& id : contactIDs)
        cache->remove(JTPlatformAPI::getAvatarUrlStr(id));
}

bool JTContactsDatabase::deleteContacts(const Contacts& contacts)
{
    if (contacts.empty())
        return true;
    JTDatabase& db = helper_->database();
    return runInTransaction([&] {
        for (const auto& c : contacts) {
            if (!c)
                continue;
            Args args { Value(c->contacterID), Value(c->corpID ? c->corpID : corpNumber_) };
            if (!update(db, kDeleteMemberships, args) || !update(db, kDeleteContact, args))
                return false;
        }
        return true;
    });
}

bool JTContactsDatabase::deleteItemLocalContactData(std::string_view contactID)
{
    JTDatabase& db = helper_->database();
    Args args { text(contactID), Value(corpNumber_) };
    return runInTransaction(
        [&] { return update(db, kDeleteMemberships, args) && update(db, kDeleteContact, args); });
}

bool JTContactsDatabase::updateAvatarTime4WithContacter(const std::shared_ptr<JTContacter>& c)
{
    if (!c)
        return true;
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    Args args { Value(c->avatarLastTime), Value(c->contacterID) };
    return use.ok()
        && update(db, "UPDATE ContactTable SET avatarLastTime=? WHERE contacterID=?", args);
}

bool JTContactsDatabase::updateAvatarTime(JTContacter& contact)
{
    auto store = create();
    if (!store)
        return false;
    auto stamped = std::make_shared<JTContacter>(contact);
    stamped->avatarLastTime = contact.avatarUpdateTime;
    if (!store->updateAvatarTime4WithContacter(stamped))
        return false;
    contact.avatarLastTime = contact.avatarUpdateTime;
    return true;
}

// Memberships -------------------------------------------------------------------------------

bool JTContactsDatabase::insertMemberships(
    const std::vector<std::shared_ptr<JTContacterDeptInfo>>& infos, std::string_view contactID)
{
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return false;
    Args args;
    for (const auto& info : infos) {
        if (!info || info->corpID == 0)
            continue;
        args.clear();
        appendMembershipRow(*info, contactID, args);
        if (!update(db, kInsertMembership, args))
            return false;
    }
    return true;
}

bool JTContactsDatabase::deleteMemberships(std::string_view contactID, std::int64_t corp)
{
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    Args args { text(contactID), Value(corp) };
    return use.ok() && update(db, kDeleteMemberships, args);
}

bool JTContactsDatabase::insertLocalBelongData(
    const std::vector<std::shared_ptr<JTContacterDeptInfo>>& infos, std::string_view contactID)
{
    return runInTransaction([&] { return insertMemberships(infos, contactID); });
}

bool JTContactsDatabase::pxInsertLocalBelongData(
    const std::vector<PXContactDepartModel>& infos, std::string_view contactID)
{
    std::vector<std::shared_ptr<JTContacterDeptInfo>> converted;
    for (const PXContactDepartModel& info : infos)
        converted.push_back(JTContacterDeptInfo::modelWithPXContactDepartModel(info));
    return insertLocalBelongData(converted, contactID);
}

bool JTContactsDatabase::deleteLocalBelongDataWithContactID(std::string_view contactID)
{
    return deleteMemberships(contactID, corpNumber_);
}

bool JTContactsDatabase::pxDeleteLocalBelongDataWithContactID(
    std::string_view contactID, std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    return corp && deleteMemberships(contactID, *corp);
}

// Departments -------------------------------------------------------------------------------

bool JTContactsDatabase::insertLocalDeptData(const Departments& departments)
{
    if (departments.empty())
        return true;
    JTDatabase& db = helper_->database();
    return runInTransaction([&] {
        for (const auto& d : departments) {
            if (!d)
                continue;
            Args args { Value(d->deptID), Value(d->corpID), Value(d->actionType),
                Value(d->belongDeptID), Value(d->priority), Value(d->deptName) };
            bool ok = update(db,
                "INSERT INTO DeptTable(deptID,corpID,actionType,belongDeptID,priority,deptName) "
                "VALUES(?,?,?,?,?,?) ON CONFLICT(deptID,corpID) DO UPDATE SET "
                "actionType=excluded.actionType,belongDeptID=excluded.belongDeptID,"
                "priority=excluded.priority,deptName=excluded.deptName",
                args);
            if (!ok)
                return false;
        }
        return true;
    });
}

bool JTContactsDatabase::deleteDepts(const Departments& departments)
{
    if (departments.empty())
        return true;
    JTDatabase& db = helper_->database();
    return runInTransaction([&] {
        for (const auto& d : departments) {
            if (!d)
                continue;
            Args args { Value(d->deptID), Value(d->corpID ? d->corpID : corpNumber_) };
            if (!update(db, "DELETE FROM DeptTable WHERE deptID=? AND corpID=?", args))
                return false;
        }
        return true;
    });
}

bool JTContactsDatabase::wipe(std::string_view table, std::string_view corpID)
{
    auto corp = parseNumber(corpID);
    if (!corp)
        return false;
    JTDatabase& db = helper_->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return false;
    // `table` is one of the three names below, never outside text.
    std::string name(table);
    Args args { Value(*corp) };
    // When every row is the corp's (no related corp downloaded, the usual file), a delete
    // without a condition clears the table and its indexes at once rather than row by row.
    // The probe also finds rows without a corp, which the conditional delete keeps; written
    // as ranges, it is three seeks where the table has an index on corpID.
    bool others = false;
    if (!query(db,
            "SELECT 1 FROM " + name + " WHERE corpID<?1 OR corpID>?1 OR corpID IS NULL LIMIT 1",
            args, [&](const JTDBResultSet&) { others = true; }))
        return false;
    if (!others)
        return update(db, "DELETE FROM " + name, {});
    return update(db, "DELETE FROM " + name + " WHERE corpID=?", args);
}

bool JTContactsDatabase::deleteDeptsWithCorpID(std::string_view corpID)
{
    return wipe("DeptTable", corpID);
}

bool JTContactsDatabase::deleteBelongTableDataWithCorpID(std::string_view corpID)
{
    return wipe("BelongTable", corpID);
}

bool JTContactsDatabase::deleteContactTableDataWithCorpID(std::string_view corpID)
{
    return wipe("ContactTable", corpID);
}

// The per-account mail cache. Workload: header pages of up to a few thousand rows written in
// one transaction, single bodies read and written as a message is opened, attachment files
// written once. Everything runs on the engine's main thread through one JTDBHelper.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/Categories/CrypoUtil.h"
#include "app/UI/Mail_Nav/engine/internal/MailCacheShared.h"
#include "app/UI/Mail_Nav/engine/internal/MailMessageCodec.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

using foundation::Value;
using mailcache::BodyKind;
using mailcache::exec;
using mailcache::mailTable;

namespace {

constexpr const char* kLogTag = "mail";
namespace fs = std::filesystem;

}  // namespace

// Names ------------------------------------------------------------------------------------

std::string JTMailCore2Database::accountFolderName(std::string_view userName)
{
    // A name that is already a safe path component, holds no backslash and fits
    // kMaxFolderNameBytes is used as it stands, so the folder stays readable. Any other name takes
    // the digest branch below. deleteAccountFolder() and open() both derive the folder here, so a
    // change to this rule would leave existing caches under names that are no longer looked up.
    if (NSUtil::isSafePathComponent(userName) && userName.find('\\') == std::string_view::npos
        && userName.size() <= kMaxFolderNameBytes)
        return std::string(userName);
    // Escaped so the digest covers every byte (it stops at a NUL otherwise).
    std::string escaped;
    // '%' is escaped as well as NUL so that two different names cannot give the same text: a NUL
    // becomes "%00", while the three typed characters "%00" become "%2500".
    for (char c : userName) {
        if (c == '%')
            escaped += "%25";
        else if (c == '\0')
            escaped += "%00";
        else
            escaped += c;
    }
    return "acct-" + CrypoUtil::SHADigestWithSrc(escaped);
}

std::string JTMailCore2Database::safeFileName(std::string_view prefix, std::string_view name)
{
    // When no stored name can be made from prefix and name, plain "attachment" stands in, so
    // callers still have a last component to append to the folder.
    return NSUtil::storedFileName(prefix, name, kMaxFileNameBytes).value_or("attachment");
}

bool JTMailCore2Database::deleteAccountFolder(
    const std::string& mailCacheDir, std::string_view userName)
{
    // An empty base would make the path below relative, and the removal would then act on a folder
    // in the working directory.
    if (mailCacheDir.empty())
        return false;
    fs::path folder = fs::path(mailCacheDir) / accountFolderName(userName);
    auto& files = foundation::FileManager::defaultManager();
    // A folder that is not there counts as deleted, so calling this twice succeeds both times.
    if (!files.fileExists(folder))
        return true;
    return files.removeItem(folder).ok();
}

// Life cycle -------------------------------------------------------------------------------

JTMailCore2Database::JTMailCore2Database(std::string userName, std::string directory,
    std::string databasePath, std::shared_ptr<JTDBHelper> db)
    : userName_(std::move(userName))
    , directory_(std::move(directory))
    , databasePath_(std::move(databasePath))
    , db_(std::move(db))
{
}

JTMailCore2Database::~JTMailCore2Database()
{
    // The writer's work still queued is dropped (bodies not yet written are fetched again): a
    // write after the store is gone could make its folder again under whoever removes it next.
    // A write under way ends first.
    if (bodyWriter_) {
        std::lock_guard lock(bodyWriter_->lock);
        bodyWriter_->db.reset();
    }
}

// Makes the folders, opens the database, prepares the schema and then starts the writer, in that
// order. A failure at any step gives nullptr, and whatever was already made on disk stays. For a
// folder name N the layout is N/N.db beside N/attachment.
std::unique_ptr<JTMailCore2Database> JTMailCore2Database::open(
    const std::string& mailCacheDir, const std::string& userName)
{
    if (mailCacheDir.empty() || userName.empty())
        return nullptr;
    std::string dirName = accountFolderName(userName);
    fs::path directory = fs::path(mailCacheDir) / dirName;
    auto& files = foundation::FileManager::defaultManager();
    if (!files.createDirectory(directory / "attachment").ok())
        return nullptr;
    std::string dbPath = (directory / (dirName + ".db")).string();
    auto helper = JTDBHelper::create(dbPath);
    if (!helper)
        return nullptr;
    std::unique_ptr<JTMailCore2Database> store(
        new JTMailCore2Database(userName, directory.string(), dbPath, std::move(helper)));
    // On failure the unique_ptr destroys the store before its writer was started, which is why the
    // destructor tests bodyWriter_ before locking it.
    if (!store->prepareSchema())
        return nullptr;
    store->startWriter();
    return store;
}

// Closes the store for good and removes its folder. Each helper connection is dropped under its
// own lock, then the main one, and the files go last, so that no connection still in use can write
// into or recreate the folder while it is being removed.
void JTMailCore2Database::deleteDatabase()
{
    if (readers_) {
        // A reader reading now ends before the folder goes (it would make the file again).
        std::lock_guard lock(readers_->lock);
        readers_->db.reset();
    }
    if (bodyReaders_) {
        std::lock_guard lock(bodyReaders_->lock);
        bodyReaders_->db.reset();
    }
    if (bodyWriter_) {
        // A write under way ends first: the folder must not be made again under it.
        std::lock_guard lock(bodyWriter_->lock);
        bodyWriter_->db.reset();
    }
    noteDrop();
    // From here folderID() answers nullopt, and the methods that begin with it or test the flag
    // themselves return their empty result instead of touching the null db_.
    deleted_ = true;
    memory_.clear();
    db_.reset();
    auto& files = foundation::FileManager::defaultManager();
    if (files.fileExists(directory_))
        (void)files.removeItem(directory_);
}

// Empties the cache but spares what keptIDs() names and flag changes still waiting to be sent.
// With neither present it falls through to deleteDatabase(), after which this object can no longer
// be used for storage.
void JTMailCore2Database::deleteAllButKept()
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
    std::vector<std::int64_t> folders;
    // Folders with flag changes the server has not answered: their rows stay (the path and the
    // UIDVALIDITY the changes are sent under), emptied and no longer listed.
    std::set<std::int64_t> marked;
    {
        // The inner block ends this use of the database before deleteDatabase() or
        // dropFolderContents() is called below.
        JTDatabaseUse use(db_->database());
        if (!use.ok())
            return;
        auto rows = db_->database().executeQuery("SELECT folderId FROM folderTable");
        while (rows.next())
            folders.push_back(rows.longLongIntForColumnIndex(0));
        rows.close();
        // The join leaves out changes whose folder row is gone: without a path they could not be
        // sent, so they are no reason to keep the database.
        auto changes = db_->database().executeQuery(
            "SELECT DISTINCT c.folderId FROM flagChangesTable c JOIN folderTable f ON "
            "f.folderId = c.folderId");
        while (changes.next())
            marked.insert(changes.longLongIntForColumnIndex(0));
    }
    if (keptIDs().empty() && marked.empty()) {
        deleteDatabase();
        return;
    }
    // With folders 1, 2 and 3 and waiting changes in 2, the tables of 1 and 3 are dropped, while
    // the table of 2 is emptied but kept along with its changes.
    for (std::int64_t id : folders)
        dropFolderContents(id, !marked.contains(id), marked.contains(id));
    {
        // Runs after the loop, since the per-folder tables are named from the ids in these rows.
        // Position -1 hides the surviving folders from localFolders(), which reads positions from
        // 0 up, yet folderID() still finds them by path.
        JTDatabaseUse use(db_->database());
        if (!use.ok())
            return;
        (void)exec(db_->database(),
            "DELETE FROM folderTable WHERE folderId NOT IN (SELECT folderId FROM "
            "flagChangesTable)");
        (void)exec(db_->database(), "UPDATE folderTable SET position = -1");
        (void)exec(db_->database(), "DELETE FROM attachmentTable");
    }
    memory_.clear();
    // Files of folders the table no longer named.
    auto& files = foundation::FileManager::defaultManager();
    const fs::path attachments = fs::path(directory_) / "attachment";
    // The whole attachment tree goes in one step and is made again empty. If the removal fails,
    // the old folder is still there and needs no new one.
    if (files.fileExists(attachments) && files.removeItem(attachments).ok())
        (void)files.createDirectory(attachments);
}

// Folders ----------------------------------------------------------------------------------

std::optional<std::int64_t> JTMailCore2Database::folderID(
    const std::string& folderPath, bool create)
{
    // The shared guard for a deleted store: methods that get their id here need no test of their
    // own before using db_, because an id is returned only while the database is open.
    if (deleted_ || !db_)
        return std::nullopt;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return std::nullopt;
    JTDatabase& db = db_->database();
    std::array<Value, 1> args { Value(folderPath) };
    {
        // The block closes this query before the insert below. The look-up is by exact path, so
        // paths differing in case are separate folders unless the column's collation says
        // otherwise.
        auto rows = db.executeCachedQuery("SELECT folderId FROM folderTable WHERE path = ?", args);
        if (rows.next())
            return rows.longLongIntForColumnIndex(0);
    }
    if (!create)
        return std::nullopt;
    const WriteScope wrote(*this);
    // A folder made on demand starts at position -1, so it can hold messages at once but stays out
    // of localFolders() until updateLocalFolders() gives it a place in the list.
    if (!exec(db, "INSERT INTO folderTable (path, position) VALUES (?, -1)", { Value(folderPath) }))
        return std::nullopt;
    // The new id is read back by path because the folder's own message table is named from it.
    auto rows = db.executeCachedQuery("SELECT folderId FROM folderTable WHERE path = ?", args);
    if (!rows.next())
        return std::nullopt;
    std::int64_t id = rows.longLongIntForColumnIndex(0);
    rows.close();
    // UID as INTEGER PRIMARY KEY is SQLite's row id, so look-ups, ranges and max(UID) need no
    // further index. The other columns may be NULL, and a row can therefore exist without a
    // header; this is why the header queries below test messageHeaderData IS NOT NULL.
    exec(db,
        "CREATE TABLE IF NOT EXISTS " + mailTable(id)
            + " (UID INTEGER PRIMARY KEY, messageHeaderData BLOB, messageParserData BLOB, "
              "plainText TEXT, htmlText TEXT)");
    return id;
}

// Gives the folders in the order of the last updateLocalFolders() call. Folders known only because
// something was stored in them have position -1 and are left out.
std::vector<mail::ImapFolder> JTMailCore2Database::localFolders()
{
    std::vector<mail::ImapFolder> out;
    if (deleted_ || !db_)
        return out;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return out;
    auto rows = db_->database().executeQuery("SELECT path, shortPath, flags, delimiter FROM "
                                             "folderTable WHERE position >= 0 ORDER BY position");
    while (rows.next()) {
        mail::ImapFolder folder;
        folder.path = rows.stringForColumnIndex(0);
        folder.pathWithDefaultNamespace = rows.stringForColumnIndex(1);
        folder.flags = static_cast<int>(rows.longLongIntForColumnIndex(2));
        // Undoes the cast in updateLocalFolders(), which stores the delimiter as a number from 0
        // to 255; '/' is kept as 47.
        folder.delimiter = static_cast<char>(rows.longLongIntForColumnIndex(3));
        out.push_back(std::move(folder));
    }
    return out;
}

// Makes the folder table match the given list, which must be complete: a folder it does not name
// loses its row and its cached contents, including one made on demand. An empty list therefore
// clears every folder.
void JTMailCore2Database::updateLocalFolders(const std::vector<mail::ImapFolder>& folders)
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
    // The ids are collected first and dropped after the query has ended, since
    // dropFolderContents() drops tables and SQLite refuses that while a statement on the same
    // connection is still reading.
    std::vector<std::int64_t> gone;
    {
        JTDatabaseUse use(db_->database());
        if (!use.ok())
            return;
        JTDatabase& db = db_->database();
        auto rows = db.executeQuery("SELECT folderId, path FROM folderTable");
        while (rows.next()) {
            std::string path = rows.stringForColumnIndex(1);
            bool listed = false;
            for (const auto& f : folders)
                listed = listed || f.path == path;
            if (!listed)
                gone.push_back(rows.longLongIntForColumnIndex(0));
        }
    }
    for (std::int64_t id : gone) {
        // Contents go before the row, because the row holds the id from which the table and
        // attachment folders are found.
        dropFolderContents(id, true);
        JTDatabaseUse use(db_->database());
        (void)exec(db_->database(), "DELETE FROM folderTable WHERE folderId = ?",
            { Value(static_cast<long long>(id)) });
    }
    // The index becomes the position, so a list of INBOX and Sent stores 0 and 1. A folder whose
    // row cannot be made is skipped; the gap this leaves does not disturb the order.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const mail::ImapFolder& f = folders[i];
        auto id = folderID(f.path, true);
        if (!id)
            continue;
        JTDatabaseUse use(db_->database());
        (void)exec(db_->database(),
            "UPDATE folderTable SET shortPath = ?, flags = ?, delimiter = ?, position = ? "
            "WHERE folderId = ?",
            { Value(f.pathWithDefaultNamespace), Value(f.flags),
                Value(static_cast<int>(static_cast<unsigned char>(f.delimiter))),
                Value(static_cast<long long>(i)), Value(static_cast<long long>(*id)) });
    }
}

// A folder whose validity was not recorded yet gives nullopt, the same as an unknown folder.
// updateUidValidity() relies on this to tell "not known" from "changed".
std::optional<std::uint32_t> JTMailCore2Database::uidValidity(const std::string& folderPath)
{
    if (deleted_ || !db_)
        return std::nullopt;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return std::nullopt;
    std::array<Value, 1> args { Value(folderPath) };
    auto rows = db_->database().executeCachedQuery(
        "SELECT uidValidity FROM folderTable WHERE path = ? AND uidValidity IS NOT NULL", args);
    if (!rows.next())
        return std::nullopt;
    return static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(0));
}

// Records the folder's UIDVALIDITY and returns true when the cached rows belonged to another one
// and were dropped. With 7 on record, 7 changes nothing and 9 empties the folder; with nothing on
// record, a stored header decides.
bool JTMailCore2Database::updateUidValidity(
    const std::string& folderPath, std::uint32_t uidValidity)
{
    // A SELECT that named none says nothing of the folder's UIDs (0 is no UIDVALIDITY).
    if (uidValidity == 0)
        return false;
    const WriteScope wrote(*this);
    auto id = folderID(folderPath, true);
    if (!id)
        return false;
    // The parameter hides the method of the same name, so the call needs this->.
    std::optional<std::uint32_t> known = this->uidValidity(folderPath);
    bool reset = known && *known != uidValidity;
    if (!known) {
        // Rows stored before the first SELECT carry the validity they were fetched under.
        JTDatabaseUse use(db_->database());
        // One header stands for the whole folder, which holds rows of a single validity at a time.
        // A header that cannot be decoded, or that carries validity 0, proves nothing and leaves
        // the rows in place.
        auto rows = db_->database().executeQuery("SELECT messageHeaderData FROM " + mailTable(*id)
            + " WHERE messageHeaderData "
              "IS NOT NULL LIMIT 1");
        if (rows.next()) {
            auto m = mailcache::decodeMessage(rows.dataForColumn("messageHeaderData"));
            reset = m && m->uidValidity != 0 && m->uidValidity != uidValidity;
        }
    }
    // The table is emptied rather than dropped, because the folder stays and new rows go into it
    // under the same id.
    if (reset)
        dropFolderContents(*id, false);
    // Stored after the old rows are gone: if the process ends in between, the old number is still
    // on record and the next call empties the folder again. The other order could leave old rows
    // filed under the new validity.
    JTDatabaseUse use(db_->database());
    (void)exec(db_->database(), "UPDATE folderTable SET uidValidity = ? WHERE folderId = ?",
        { Value(uidValidity), Value(static_cast<long long>(*id)) });
    return reset;
}

// Clears all that is cached for one folder: memory, rows and attachment files, but not its row in
// folderTable, which callers remove themselves where needed. dropTable is for folders going away,
// since inserts into the id's table would fail afterwards; keepFlagChanges spares changes still to
// be sent.
void JTMailCore2Database::dropFolderContents(std::int64_t id, bool dropTable, bool keepFlagChanges)
{
    const WriteScope wrote(*this);
    memory_.eraseFolder(id);
    noteDrop();
    {
        JTDatabaseUse use(db_->database());
        JTDatabase& db = db_->database();
        if (dropTable)
            (void)exec(db, "DROP TABLE IF EXISTS " + mailTable(id));
        else
            (void)exec(db, "DELETE FROM " + mailTable(id));
        (void)exec(db, "DELETE FROM attachmentTable WHERE folderId = ?",
            { Value(static_cast<long long>(id)) });
        (void)exec(
            db, "DELETE FROM flagsTable WHERE folderId = ?", { Value(static_cast<long long>(id)) });
        if (!keepFlagChanges)
            (void)exec(db, "DELETE FROM flagChangesTable WHERE folderId = ?",
                { Value(static_cast<long long>(id)) });
        (void)exec(db, "DELETE FROM bodyPiecesTable WHERE folderId = ?",
            { Value(static_cast<long long>(id)) });
    }
    // Attachment folders of this folder id, every validity.
    auto& files = foundation::FileManager::defaultManager();
    fs::path root = fs::path(directory_) / "attachment";
    auto names = files.contentsOfDirectory(root);
    if (!names.ok())
        return;
    // The dash ends the id, so folder 1 matches "1-7-42" but not "12-7-42". Validity and UID
    // follow it, so one prefix covers them all.
    const std::string prefix = std::to_string(id) + "-";
    for (const std::string& name : names.value()) {
        if (name.starts_with(prefix))
            (void)files.removeItem(root / name);
    }
}

// Headers ----------------------------------------------------------------------------------

std::uint32_t JTMailCore2Database::localMaxUid(const std::string& folderPath)
{
    // An unknown folder gives 0, which is no valid UID, and is not created by asking.
    auto id = folderID(folderPath, false);
    if (!id)
        return 0;
    JTDatabaseUse use(db_->database());
    // Rows without a header are left out, so a body stored alone cannot pass for the newest listed
    // message.
    auto rows = db_->database().executeQuery(
        "SELECT max(UID) FROM " + mailTable(*id) + " WHERE messageHeaderData IS NOT NULL");
    if (!rows.next())
        return 0;
    return static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(0));
}

// Pages backwards through the cached headers: uid is an exclusive upper bound and the newest come
// first. With UIDs 10, 12 and 15 cached, uid 15 and count 2 give 12 and then 10; passing the last
// UID received gives the next page.
std::vector<mail::ImapMessage> JTMailCore2Database::localMessages(
    const std::string& folderPath, std::uint32_t uid, std::uint64_t count)
{
    std::vector<mail::ImapMessage> out;
    auto id = folderID(folderPath, false);
    if (!id || count == 0)
        return out;
    JTDatabaseUse use(db_->database());
    // The count is capped at INT64_MAX because a larger one would turn negative in the cast, and
    // SQLite takes a negative LIMIT as no limit. The order of the values follows the placeholders,
    // where the join's folderId comes first.
    std::array<Value, 3> args { Value(static_cast<long long>(*id)), Value(uid),
        Value(static_cast<long long>(std::min<std::uint64_t>(count, INT64_MAX))) };
    // A LEFT JOIN, so a header without a row in flagsTable is still returned.
    auto rows = db_->database().executeQueryWithArgumentsInArray(
        "SELECT m.messageHeaderData AS header, f.flags AS flags FROM " + mailTable(*id)
            + " m LEFT JOIN flagsTable f ON f.folderId = ? AND f.UID = m.UID"
              " WHERE m.UID < ? AND m.messageHeaderData IS NOT NULL ORDER BY m.UID DESC LIMIT ?",
        args);
    while (rows.next()) {
        // A header that cannot be decoded is skipped after the LIMIT was applied, so a page
        // shorter than count does not prove that the older messages are exhausted.
        if (auto m = mailcache::decodeMessage(rows.dataForColumn("header"))) {
            // flagsTable wins over the flags encoded in the header, which setLocalFlags() does not
            // rewrite. NULL from the join is not integral, and the header's own flags then stay.
            if (Value flags = rows.objectForColumnName("flags"); flags.isIntegral())
                m->flags = flags.intValue();
            out.push_back(std::move(*m));
        }
    }
    return out;
}

std::optional<mail::ImapMessage> JTMailCore2Database::localMessage(
    const std::string& folderPath, std::uint32_t uid)
{
    auto id = folderID(folderPath, false);
    if (!id)
        return std::nullopt;
    JTDatabaseUse use(db_->database());
    std::array<Value, 2> args { Value(static_cast<long long>(*id)), Value(uid) };
    auto rows = db_->database().executeQueryWithArgumentsInArray(
        "SELECT m.messageHeaderData AS header, f.flags AS flags FROM " + mailTable(*id)
            + " m LEFT JOIN flagsTable f ON f.folderId = ? AND f.UID = m.UID WHERE m.UID = ?",
        args);
    if (!rows.next())
        return std::nullopt;
    auto m = mailcache::decodeMessage(rows.dataForColumn("header"));
    // The same precedence as in localMessages(); m is tested too, since the row may exist while
    // its header does not decode.
    if (Value flags = rows.objectForColumnName("flags"); m && flags.isIntegral())
        m->flags = flags.intValue();
    return m;
}

std::optional<int> JTMailCore2Database::localFlags(const std::string& folderPath, std::uint32_t uid)
{
    auto id = folderID(folderPath, false);
    if (!id)
        return std::nullopt;
    {
        // Read from the small table first, which spares decoding a header when the flags are all
        // that is wanted.
        JTDatabaseUse use(db_->database());
        std::array<Value, 2> args { Value(static_cast<long long>(*id)), Value(uid) };
        auto rows = db_->database().executeQueryWithArgumentsInArray(
            "SELECT flags FROM flagsTable WHERE folderId = ? AND UID = ?", args);
        if (rows.next())
            return static_cast<int>(rows.longLongIntForColumnIndex(0));
    }
    // A header cached before the flags had a table of their own.
    auto m = localMessage(folderPath, uid);
    return m ? std::optional<int>(m->flags) : std::nullopt;
}

// Changes the flags of a message whose header is cached and returns false for any other, so
// flagsTable gains no row here for a message the folder does not list.
bool JTMailCore2Database::setLocalFlags(const std::string& folderPath, std::uint32_t uid, int flags)
{
    const WriteScope wrote(*this);
    auto id = folderID(folderPath, false);
    if (!id)
        return false;
    {
        JTDatabaseUse use(db_->database());
        std::array<Value, 1> args { Value(uid) };
        auto rows = db_->database().executeQueryWithArgumentsInArray(
            "SELECT 1 FROM " + mailTable(*id) + " WHERE UID = ? AND messageHeaderData IS NOT NULL",
            args);
        if (!rows.next())
            return false;
    }
    JTDatabaseUse use(db_->database());
    // The upsert covers both a first change and a later one. The encoded header keeps its old
    // flags, so every reader of flags has to prefer this table.
    return exec(db_->database(),
        "INSERT INTO flagsTable (folderId, UID, flags) VALUES (?, ?, ?) ON CONFLICT(folderId, "
        "UID) DO UPDATE SET flags = excluded.flags",
        { Value(static_cast<long long>(*id)), Value(uid), Value(flags) });
}

// Stores headers and their flags in one transaction, which spares a disk sync per row on a large
// page. The folder is created if needed, even when the list turns out to be empty.
void JTMailCore2Database::insertMessages(
    const std::string& folderPath, const std::vector<mail::ImapMessage>& list)
{
    const WriteScope wrote(*this);
    auto id = folderID(folderPath, true);
    if (!id || list.empty())
        return;
    JTDatabaseUse use(db_->database());
    JTDatabase& db = db_->database();
    // An upsert that sets the header column alone: INSERT OR REPLACE would delete the old row
    // first and lose the bodies already cached for that UID.
    const std::string insert = "INSERT INTO " + mailTable(*id)
        + " (UID, messageHeaderData) VALUES (?, ?) ON CONFLICT(UID) DO UPDATE SET "
          "messageHeaderData = excluded.messageHeaderData";
    const std::string insertFlags
        = "INSERT INTO flagsTable (folderId, UID, flags) VALUES (?, ?, ?) ON CONFLICT(folderId, "
          "UID) DO UPDATE SET flags = excluded.flags";
    // If no transaction could be started, the rows are still written, each on its own, and the
    // commit below is skipped.
    bool began = db.beginTransaction();
    for (const mail::ImapMessage& m : list) {
        auto data = mailcache::encodeMessage(m);
        if (!data)
            continue;
        std::array<Value, 2> args { Value(m.uid), Value(std::move(*data)) };
        // Flags are written only for a header that was stored. They overwrite a local value from
        // setLocalFlags(), so the list passed in has the last word.
        if (db.executeCachedUpdate(insert, args)) {
            std::array<Value, 3> flags { Value(static_cast<long long>(*id)), Value(m.uid),
                Value(m.flags) };
            (void)db.executeCachedUpdate(insertFlags, flags);
        }
    }
    if (began && !db.commit())
        foundation::logWarning(kLogTag, "mail headers not cached");
}

// Removes everything held for each UID, from memory, tables and disk. UIDs that are not cached do
// no harm, as the deletes then match nothing.
void JTMailCore2Database::deleteMessages(
    const std::string& folderPath, const std::vector<std::uint32_t>& uids)
{
    const WriteScope wrote(*this);
    auto id = folderID(folderPath, false);
    if (!id)
        return;
    noteDrop();
    auto& files = foundation::FileManager::defaultManager();
    for (std::uint32_t uid : uids) {
        for (BodyKind kind : { BodyKind::Html, BodyKind::PlainText, BodyKind::Message })
            memory_.erase({ kind, *id, uid });
        // Collected before the attachment rows are deleted, since the folder names on disk contain
        // the validity and it is read from those rows.
        std::vector<std::uint32_t> validities;
        {
            JTDatabaseUse use(db_->database());
            JTDatabase& db = db_->database();
            (void)exec(db, "DELETE FROM " + mailTable(*id) + " WHERE UID = ?", { Value(uid) });
            (void)exec(db, "DELETE FROM flagsTable WHERE folderId = ? AND UID = ?",
                { Value(static_cast<long long>(*id)), Value(uid) });
            (void)exec(db, "DELETE FROM flagChangesTable WHERE folderId = ? AND UID = ?",
                { Value(static_cast<long long>(*id)), Value(uid) });
            (void)exec(db, "DELETE FROM bodyPiecesTable WHERE folderId = ? AND UID = ?",
                { Value(static_cast<long long>(*id)), Value(uid) });
            std::array<Value, 2> args { Value(static_cast<long long>(*id)), Value(uid) };
            auto rows = db.executeQueryWithArgumentsInArray(
                "SELECT DISTINCT uidValidity FROM attachmentTable WHERE folderId = ? AND UID = ?",
                args);
            while (rows.next())
                validities.push_back(static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(0)));
            rows.close();
            (void)exec(db, "DELETE FROM attachmentTable WHERE folderId = ? AND UID = ?",
                { Value(static_cast<long long>(*id)), Value(uid) });
        }
        // One message can have files under several validities: folder 3, UID 42 with 7 and 9
        // removes "3-7-42" and "3-9-42".
        for (std::uint32_t validity : validities)
            (void)files.removeItem(attachmentFolder(*id, validity, uid));
    }
}

// Attachments ------------------------------------------------------------------------------

std::string JTMailCore2Database::attachmentFolder(
    std::int64_t id, std::uint32_t uidValidity, std::uint32_t uid) const
{
    // The validity is part of the name because a server may give the same UID to another message
    // under a new one; the old file is then not found for the new message. dropFolderContents()
    // depends on the id coming first, followed by a dash.
    return (fs::path(directory_) / "attachment"
        / (std::to_string(id) + "-" + std::to_string(uidValidity) + "-" + std::to_string(uid)))
        .string();
}

std::string JTMailCore2Database::attachmentFilePath(const std::string& folderPath,
    std::uint32_t uidValidity, std::uint32_t uid, const std::string& partID,
    const std::string& fileName)
{
    // Asking for a path creates the folder's row if there is none, because the path needs the id.
    // The directory itself is not made here; saveAttachment() does that.
    auto id = folderID(folderPath, true);
    if (!id)
        return {};
    // The part ID in the prefix keeps apart two parts of one message that carry the same file
    // name.
    return (
        fs::path(attachmentFolder(*id, uidValidity, uid)) / safeFileName(partID + "-", fileName))
        .string();
}

std::optional<std::string> JTMailCore2Database::attachment(const std::string& folderPath,
    std::uint32_t uidValidity, std::uint32_t uid, const std::string& partID,
    const std::string& fileName)
{
    // Looked up without creating, so that a mere question does not add a folder through
    // attachmentFilePath().
    if (!folderID(folderPath, false))
        return std::nullopt;
    std::string path = attachmentFilePath(folderPath, uidValidity, uid, partID, fileName);
    // The file on disk decides, not attachmentTable: saveAttachment() called without data leaves a
    // row but no file, and that still counts as not downloaded.
    if (path.empty() || !foundation::FileManager::defaultManager().fileExists(path))
        return std::nullopt;
    return path;
}

bool JTMailCore2Database::saveAttachment(const std::string& folderPath, std::uint32_t uidValidity,
    std::uint32_t uid, const std::string& partID, const std::string& fileName,
    const std::optional<std::string>& data)
{
    const WriteScope wrote(*this);
    auto id = folderID(folderPath, true);
    if (!id)
        return false;
    {
        // The row is written before the file because deleteMessages() finds attachment folders
        // through it; a file without a row would be left behind when its message is deleted.
        JTDatabaseUse use(db_->database());
        (void)exec(db_->database(),
            "INSERT OR REPLACE INTO attachmentTable (folderId, uidValidity, UID, partID, "
            "attachmentName) VALUES (?, ?, ?, ?, ?)",
            { Value(static_cast<long long>(*id)), Value(uidValidity), Value(uid), Value(partID),
                Value(fileName) });
    }
    // Without data the call just records the attachment's name and succeeds. Empty data is
    // different: it writes an empty file.
    if (!data)
        return true;
    auto& files = foundation::FileManager::defaultManager();
    std::string folder = attachmentFolder(*id, uidValidity, uid);
    if (!files.createDirectory(folder).ok())
        return false;
    // Written atomically because attachment() takes the file's existence as proof that it is
    // whole; an interrupted plain write could pass for a finished download.
    return files
        .writeAtomically(attachmentFilePath(folderPath, uidValidity, uid, partID, fileName), *data)
        .ok();
}

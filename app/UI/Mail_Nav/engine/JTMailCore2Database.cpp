// The per-account mail cache. Workload: header pages of up to a few thousand rows written in
// one transaction, single bodies read and written as a message is opened, attachment files
// written once. Everything runs on the engine's main thread through one JTDBHelper.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/Categories/CrypoUtil.h"
#include "app/UI/Mail_Nav/engine/internal/MailMessageCodec.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"
#include "app/storage/UserFolders.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <array>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <utility>

using foundation::Value;
using mailcache::BodyKind;

namespace {

constexpr const char* kLogTag = "mail";
namespace fs = std::filesystem;

std::string mailTable(std::int64_t folderID)
{
    return "mail_" + std::to_string(folderID);
}

const char* bodyColumn(BodyKind kind)
{
    switch (kind) {
    case BodyKind::Html:
        return "htmlText";
    case BodyKind::PlainText:
        return "plainText";
    case BodyKind::Message:
        return "messageParserData";
    }
    return "htmlText";
}

bool exec(JTDatabase& db, std::string_view sql, std::initializer_list<Value> args = {})
{
    std::vector<Value> list(args);
    return db.executeUpdateWithArgumentsInArray(sql, list);
}

// Bodies the writer stores in pieces: each piece its own short transaction, so the file's write
// lock is never held for long (a 20 MB body in one transaction held it for a fifth of a second,
// and the main thread's next flag write waited that long; a piece of this size holds it about a
// millisecond, SQLite's first wait before it tries again).
constexpr std::size_t kBodyPieceBytes = 64 * 1024;
// The main thread's writes reach the disk with the writer's checkpoints: after every body it
// writes, after each write the user made (a kept message, a flag change), and after this many
// others. A checkpoint's sync slows the main thread's writes while it runs, so not after each.
constexpr unsigned kWritesPerCheckpoint = 32;

// A body of the cache, between an open and a close: its column, else its pieces once all are
// written (the row of seq -1 says how many).
std::optional<std::string> readBody(
    JTDatabase& db, BodyKind kind, std::int64_t folderID, std::uint32_t uid)
{
    {
        std::array<Value, 1> args { Value(uid) };
        auto rows = db.executeQueryWithArgumentsInArray(std::string("SELECT ") + bodyColumn(kind)
                + " FROM " + mailTable(folderID) + " WHERE UID = ?",
            args);
        if (rows.next()) {
            Value v = rows.objectForColumnName(bodyColumn(kind));
            if (v.isString())
                return v.string();
            if (v.isData())
                return std::string(v.data().begin(), v.data().end());
        }
    }
    std::array<Value, 3> key { Value(static_cast<long long>(folderID)), Value(uid),
        Value(static_cast<int>(kind)) };
    long long pieces = -1;
    {
        auto rows = db.executeQueryWithArgumentsInArray(
            "SELECT total FROM bodyPiecesTable WHERE folderId = ? AND UID = ? AND kind = ? AND "
            "seq = -1",
            key);
        if (!rows.next())
            return std::nullopt;
        pieces = rows.longLongIntForColumnIndex(0);
    }
    std::string out;
    long long read = 0;
    auto rows = db.executeQueryWithArgumentsInArray(
        "SELECT data FROM bodyPiecesTable WHERE folderId = ? AND UID = ? AND kind = ? AND seq >= "
        "0 ORDER BY seq",
        key);
    while (rows.next()) {
        const foundation::Data data = rows.dataForColumn("data");
        out.append(data.begin(), data.end());
        ++read;
    }
    if (read != pieces)
        return std::nullopt;
    return out;
}

}  // namespace

struct JTMailCore2Database::KeptReader::Shared {
    std::mutex lock;
    std::shared_ptr<JTDBHelper> db;  // none once the store deleted its folder
};

struct JTMailCore2Database::BodyReader::Shared {
    std::mutex lock;
    std::shared_ptr<JTDBHelper> db;  // none once the store deleted its folder
};

struct JTMailCore2Database::BodyWriter {
    std::mutex lock;
    // Keeps the file open: the log lives on while the main thread's connection opens and
    // closes, which never checkpoints (the writer does, after its writes and the main thread's).
    // None once the store deleted its folder.
    std::shared_ptr<JTDBHelper> db;
    std::shared_ptr<foundation::DispatchQueue> queue;
    std::atomic<bool> checkpointQueued { false };
    // Writes of the main thread under way: the writer lets them go first between two pieces of
    // a body, so the main thread waits for one piece at most, never a whole body.
    std::mutex mainLock;
    std::condition_variable mainDone;
    int mainWrites = 0;
    // Drops of cached bodies so far (the store's bodyDrops_): a write made before a drop and
    // run after it is of a message the UID may no longer name. Raised before the drop's own
    // statements, read by the writer inside its transaction, so one of the two comes after the
    // other whole.
    std::atomic<std::uint64_t> drops { 0 };
};

// Names ------------------------------------------------------------------------------------

std::string JTMailCore2Database::accountFolderName(std::string_view userName)
{
    if (NSUtil::isSafePathComponent(userName) && userName.find('\\') == std::string_view::npos
        && userName.size() <= kMaxFolderNameBytes)
        return std::string(userName);
    // Escaped so the digest covers every byte (it stops at a NUL otherwise).
    std::string escaped;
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
    return NSUtil::storedFileName(prefix, name, kMaxFileNameBytes).value_or("attachment");
}

bool JTMailCore2Database::deleteAccountFolder(
    const std::string& mailCacheDir, std::string_view userName)
{
    if (mailCacheDir.empty())
        return false;
    fs::path folder = fs::path(mailCacheDir) / accountFolderName(userName);
    auto& files = foundation::FileManager::defaultManager();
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
    if (!store->prepareSchema())
        return nullptr;
    store->startWriter();
    return store;
}

namespace {

// The layout's steps, in order: version N is reached by running the statements of every step
// up to N on a file of version N - 1 (a new file runs them all). A step is never changed once
// released; a change of layout is a new step.
struct Migration {
    int version;
    std::vector<const char*> statements;
};

const std::vector<Migration>& migrations()
{
    static const std::vector<Migration> steps = {
        { 1,
            { "CREATE TABLE IF NOT EXISTS folderTable (folderId INTEGER PRIMARY KEY "
              "AUTOINCREMENT, path TEXT NOT NULL UNIQUE, shortPath TEXT, flags INTEGER, "
              "delimiter INTEGER, uidValidity INTEGER, position INTEGER)",
                "CREATE TABLE IF NOT EXISTS attachmentTable (folderId INTEGER NOT NULL, "
                "uidValidity INTEGER NOT NULL, UID INTEGER NOT NULL, partID TEXT NOT NULL, "
                "attachmentName TEXT, PRIMARY KEY (folderId, uidValidity, UID, partID))" } },
        // Drafts and Sent copies kept until the server took them.
        { 2,
            { "CREATE TABLE IF NOT EXISTS keptTable (id INTEGER PRIMARY KEY AUTOINCREMENT, "
              "kind INTEGER NOT NULL, folder TEXT NOT NULL, flags INTEGER NOT NULL, "
              "messageData BLOB NOT NULL, replacesFolder TEXT, replacesData BLOB, "
              "keptAt REAL NOT NULL, failed INTEGER NOT NULL DEFAULT 0)" } },
        // The messages' latest flags, read and changed without their header archives (a
        // hostile structure makes one megabytes).
        { 3,
            { "CREATE TABLE IF NOT EXISTS flagsTable (folderId INTEGER NOT NULL, "
              "UID INTEGER NOT NULL, flags INTEGER NOT NULL, PRIMARY KEY (folderId, UID))" } },
    };
    return steps;
}

}  // namespace

namespace {

// The tables and columns this build reads and writes, by layout version 3. A later layout only
// adds to them, so a file that has them all serves this build as it is.
struct KnownTable {
    const char* name;
    std::vector<const char*> columns;
};

const std::vector<KnownTable>& knownTables()
{
    static const std::vector<KnownTable> tables = {
        { "folderTable",
            { "folderId", "path", "shortPath", "flags", "delimiter", "uidValidity", "position" } },
        { "attachmentTable", { "folderId", "uidValidity", "UID", "partID", "attachmentName" } },
        { "keptTable",
            { "id", "kind", "folder", "flags", "messageData", "replacesFolder", "replacesData",
                "keptAt", "failed" } },
        { "flagsTable", { "folderId", "UID", "flags" } },
    };
    return tables;
}

const std::vector<const char*>& mailTableColumns()
{
    static const std::vector<const char*> columns
        = { "UID", "messageHeaderData", "messageParserData", "plainText", "htmlText" };
    return columns;
}

bool hasColumns(JTDatabase& db, std::string_view table, const std::vector<const char*>& columns)
{
    if (!db.tableExists(table))
        return false;
    return std::all_of(columns.begin(), columns.end(),
        [&](const char* column) { return db.columnExists(column, table); });
}

// Whether the file (of a later layout) has every table and column this build uses.
bool readsAsItIs(JTDatabase& db)
{
    for (const KnownTable& table : knownTables())
        if (!hasColumns(db, table.name, table.columns))
            return false;
    std::vector<std::string> mailTables;
    {
        auto rows = db.executeQuery(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'mail\\_%' "
            "ESCAPE '\\'");
        while (rows.next())
            mailTables.push_back(rows.stringForColumnIndex(0));
    }
    return std::all_of(mailTables.begin(), mailTables.end(),
        [&](const std::string& table) { return hasColumns(db, table, mailTableColumns()); });
}

// The kept drafts and Sent copies of a file about to be rebuilt, as far as this build can read
// them; nullopt when it keeps some that cannot be read.
std::optional<std::vector<JTMailKeptMessage>> readableKept(JTDatabase& db);

}  // namespace

bool JTMailCore2Database::prepareSchema()
{
    int version = 0;
    bool hasTables = false;
    bool readable = false;
    std::optional<std::vector<JTMailKeptMessage>> kept;
    {
        JTDatabaseUse use(db_->database());
        if (!use.ok())
            return false;
        auto rows = db_->database().executeQuery("PRAGMA user_version");
        if (rows.next())
            version = static_cast<int>(rows.longLongIntForColumnIndex(0));
        rows.close();
        auto tables
            = db_->database().executeQuery("SELECT count(*) FROM sqlite_master WHERE type='table'");
        if (tables.next())
            hasTables = tables.longLongIntForColumnIndex(0) > 0;
        tables.close();
        if (version > kSchemaVersion)
            readable = readsAsItIs(db_->database());
        if (!readable && (version > kSchemaVersion || (version == 0 && hasTables)))
            kept = readableKept(db_->database());
        // Readers go on reading while a body is stored off the main thread (the setting stays
        // with the file).
        auto mode = db_->database().executeQuery("PRAGMA journal_mode = WAL");
        wal_ = mode.next() && mode.stringForColumnIndex(0) == "wal";
    }
    if (readable) {
        // A later build's layout, which only added to this one's: read as it is and left at its
        // version, so going back a version loses nothing that build keeps.
        foundation::logInfo(kLogTag, "mail cache of a later layout read as it is");
        return prepareUnversionedTables();
    }
    if (version > kSchemaVersion || (version == 0 && hasTables)) {
        auto& files = foundation::FileManager::defaultManager();
        if (!kept) {
            // What the user kept cannot be read here: the file is left for a build that can,
            // and this one starts a file of its own beside it (a name of its own: a file left
            // aside before is not overwritten).
            std::string aside = databasePath_ + ".v" + std::to_string(version);
            for (int n = 1; files.fileExists(aside); ++n)
                aside = databasePath_ + ".v" + std::to_string(version) + "." + std::to_string(n);
            foundation::logWarning(kLogTag, "mail cache of an unknown layout left aside");
            db_.reset();
            if (!files.moveItem(databasePath_, aside).ok())
                return false;
            kept = std::vector<JTMailKeptMessage> {};
        }
        // A layout this build does not know: start over, files included (their paths belong
        // to the old ids); the kept drafts and Sent copies come along.
        foundation::logInfo(kLogTag, "mail cache of an unknown layout rebuilt");
        db_.reset();
        for (const char* suffix : { "", "-journal", "-wal", "-shm" })
            (void)files.removeItem(databasePath_ + suffix);
        (void)files.removeItem(fs::path(directory_) / "attachment");
        (void)files.createDirectory(fs::path(directory_) / "attachment");
        db_ = JTDBHelper::create(databasePath_);
        if (!db_)
            return false;
        {
            JTDatabaseUse use(db_->database());
            auto mode = db_->database().executeQuery("PRAGMA journal_mode = WAL");
            wal_ = mode.next() && mode.stringForColumnIndex(0) == "wal";
        }
        if (!migrate(0) || !prepareUnversionedTables())
            return false;
        return carryKept(*kept);
    }
    return migrate(version) && prepareUnversionedTables();
}

bool JTMailCore2Database::prepareUnversionedTables()
{
    JTDatabaseUse use(db_->database());
    return use.ok()
        && exec(db_->database(),
            "CREATE TABLE IF NOT EXISTS flagChangesTable (id INTEGER PRIMARY KEY "
            "AUTOINCREMENT, folderId INTEGER NOT NULL, UID INTEGER NOT NULL, uidValidity "
            "INTEGER NOT NULL, kind INTEGER NOT NULL, flags INTEGER NOT NULL)")
        && exec(db_->database(),
            "CREATE TABLE IF NOT EXISTS bodyPiecesTable (folderId INTEGER NOT NULL, UID INTEGER "
            "NOT NULL, kind INTEGER NOT NULL, seq INTEGER NOT NULL, data BLOB, total INTEGER, "
            "PRIMARY KEY (folderId, UID, kind, seq))");
}

bool JTMailCore2Database::migrate(int version)
{
    assert(migrations().back().version == kSchemaVersion && "the last step is the schema version");
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return false;
    JTDatabase& db = db_->database();
    for (const Migration& step : migrations()) {
        if (step.version <= version)
            continue;
        if (!db.beginTransaction())
            return false;
        bool ok = true;
        for (const char* statement : step.statements)
            ok = ok && exec(db, statement);
        ok = ok && exec(db, "PRAGMA user_version = " + std::to_string(step.version));
        if (!ok || !db.commit()) {
            (void)db.rollback();
            foundation::logError(
                kLogTag, "mail cache not brought to version " + std::to_string(step.version));
            return false;
        }
    }
    return true;
}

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
    deleted_ = true;
    memory_.clear();
    db_.reset();
    auto& files = foundation::FileManager::defaultManager();
    if (files.fileExists(directory_))
        (void)files.removeItem(directory_);
}

void JTMailCore2Database::deleteAllButKept()
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
    if (keptIDs().empty()) {
        deleteDatabase();
        return;
    }
    std::vector<std::int64_t> folders;
    {
        JTDatabaseUse use(db_->database());
        if (!use.ok())
            return;
        auto rows = db_->database().executeQuery("SELECT folderId FROM folderTable");
        while (rows.next())
            folders.push_back(rows.longLongIntForColumnIndex(0));
    }
    for (std::int64_t id : folders)
        dropFolderContents(id, true);
    {
        JTDatabaseUse use(db_->database());
        if (!use.ok())
            return;
        (void)exec(db_->database(), "DELETE FROM folderTable");
        (void)exec(db_->database(), "DELETE FROM attachmentTable");
    }
    memory_.clear();
    // Files of folders the table no longer named.
    auto& files = foundation::FileManager::defaultManager();
    const fs::path attachments = fs::path(directory_) / "attachment";
    if (files.fileExists(attachments) && files.removeItem(attachments).ok())
        (void)files.createDirectory(attachments);
}

// Folders ----------------------------------------------------------------------------------

std::optional<std::int64_t> JTMailCore2Database::folderID(
    const std::string& folderPath, bool create)
{
    if (deleted_ || !db_)
        return std::nullopt;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return std::nullopt;
    JTDatabase& db = db_->database();
    std::array<Value, 1> args { Value(folderPath) };
    {
        auto rows = db.executeCachedQuery("SELECT folderId FROM folderTable WHERE path = ?", args);
        if (rows.next())
            return rows.longLongIntForColumnIndex(0);
    }
    if (!create)
        return std::nullopt;
    const WriteScope wrote(*this);
    if (!exec(db, "INSERT INTO folderTable (path, position) VALUES (?, -1)", { Value(folderPath) }))
        return std::nullopt;
    auto rows = db.executeCachedQuery("SELECT folderId FROM folderTable WHERE path = ?", args);
    if (!rows.next())
        return std::nullopt;
    std::int64_t id = rows.longLongIntForColumnIndex(0);
    rows.close();
    exec(db,
        "CREATE TABLE IF NOT EXISTS " + mailTable(id)
            + " (UID INTEGER PRIMARY KEY, messageHeaderData BLOB, messageParserData BLOB, "
              "plainText TEXT, htmlText TEXT)");
    return id;
}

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
        folder.delimiter = static_cast<char>(rows.longLongIntForColumnIndex(3));
        out.push_back(std::move(folder));
    }
    return out;
}

void JTMailCore2Database::updateLocalFolders(const std::vector<mail::ImapFolder>& folders)
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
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
        dropFolderContents(id, true);
        JTDatabaseUse use(db_->database());
        (void)exec(db_->database(), "DELETE FROM folderTable WHERE folderId = ?",
            { Value(static_cast<long long>(id)) });
    }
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

bool JTMailCore2Database::updateUidValidity(
    const std::string& folderPath, std::uint32_t uidValidity)
{
    const WriteScope wrote(*this);
    auto id = folderID(folderPath, true);
    if (!id)
        return false;
    std::optional<std::uint32_t> known = this->uidValidity(folderPath);
    bool reset = known && *known != uidValidity;
    if (!known) {
        // Rows stored before the first SELECT carry the validity they were fetched under.
        JTDatabaseUse use(db_->database());
        auto rows = db_->database().executeQuery("SELECT messageHeaderData FROM " + mailTable(*id)
            + " WHERE messageHeaderData "
              "IS NOT NULL LIMIT 1");
        if (rows.next()) {
            auto m = mailcache::decodeMessage(rows.dataForColumn("messageHeaderData"));
            reset = m && m->uidValidity != 0 && m->uidValidity != uidValidity;
        }
    }
    if (reset)
        dropFolderContents(*id, false);
    JTDatabaseUse use(db_->database());
    (void)exec(db_->database(), "UPDATE folderTable SET uidValidity = ? WHERE folderId = ?",
        { Value(uidValidity), Value(static_cast<long long>(*id)) });
    return reset;
}

void JTMailCore2Database::dropFolderContents(std::int64_t id, bool dropTable)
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
    const std::string prefix = std::to_string(id) + "-";
    for (const std::string& name : names.value()) {
        if (name.starts_with(prefix))
            (void)files.removeItem(root / name);
    }
}

// Headers ----------------------------------------------------------------------------------

std::uint32_t JTMailCore2Database::localMaxUid(const std::string& folderPath)
{
    auto id = folderID(folderPath, false);
    if (!id)
        return 0;
    JTDatabaseUse use(db_->database());
    auto rows = db_->database().executeQuery(
        "SELECT max(UID) FROM " + mailTable(*id) + " WHERE messageHeaderData IS NOT NULL");
    if (!rows.next())
        return 0;
    return static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(0));
}

std::vector<mail::ImapMessage> JTMailCore2Database::localMessages(
    const std::string& folderPath, std::uint32_t uid, std::uint64_t count)
{
    std::vector<mail::ImapMessage> out;
    auto id = folderID(folderPath, false);
    if (!id || count == 0)
        return out;
    JTDatabaseUse use(db_->database());
    std::array<Value, 3> args { Value(static_cast<long long>(*id)), Value(uid),
        Value(static_cast<long long>(std::min<std::uint64_t>(count, INT64_MAX))) };
    auto rows = db_->database().executeQueryWithArgumentsInArray(
        "SELECT m.messageHeaderData AS header, f.flags AS flags FROM " + mailTable(*id)
            + " m LEFT JOIN flagsTable f ON f.folderId = ? AND f.UID = m.UID"
              " WHERE m.UID < ? AND m.messageHeaderData IS NOT NULL ORDER BY m.UID DESC LIMIT ?",
        args);
    while (rows.next()) {
        if (auto m = mailcache::decodeMessage(rows.dataForColumn("header"))) {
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
    return exec(db_->database(),
        "INSERT INTO flagsTable (folderId, UID, flags) VALUES (?, ?, ?) ON CONFLICT(folderId, "
        "UID) DO UPDATE SET flags = excluded.flags",
        { Value(static_cast<long long>(*id)), Value(uid), Value(flags) });
}

void JTMailCore2Database::insertMessages(
    const std::string& folderPath, const std::vector<mail::ImapMessage>& list)
{
    const WriteScope wrote(*this);
    auto id = folderID(folderPath, true);
    if (!id || list.empty())
        return;
    JTDatabaseUse use(db_->database());
    JTDatabase& db = db_->database();
    const std::string insert = "INSERT INTO " + mailTable(*id)
        + " (UID, messageHeaderData) VALUES (?, ?) ON CONFLICT(UID) DO UPDATE SET "
          "messageHeaderData = excluded.messageHeaderData";
    const std::string insertFlags
        = "INSERT INTO flagsTable (folderId, UID, flags) VALUES (?, ?, ?) ON CONFLICT(folderId, "
          "UID) DO UPDATE SET flags = excluded.flags";
    bool began = db.beginTransaction();
    for (const mail::ImapMessage& m : list) {
        auto data = mailcache::encodeMessage(m);
        if (!data)
            continue;
        std::array<Value, 2> args { Value(m.uid), Value(std::move(*data)) };
        if (db.executeCachedUpdate(insert, args)) {
            std::array<Value, 3> flags { Value(static_cast<long long>(*id)), Value(m.uid),
                Value(m.flags) };
            (void)db.executeCachedUpdate(insertFlags, flags);
        }
    }
    if (began && !db.commit())
        foundation::logWarning(kLogTag, "mail headers not cached");
}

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
        for (std::uint32_t validity : validities)
            (void)files.removeItem(attachmentFolder(*id, validity, uid));
    }
}

// Flag changes the server has not taken ----------------------------------------------------

std::optional<std::int64_t> JTMailCore2Database::keepFlagChange(const FlagChange& change)
{
    // What the user made reaches the disk at once.
    const WriteScope wrote(*this, true);
    auto id = folderID(change.folder, true);
    if (!id)
        return std::nullopt;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return std::nullopt;
    JTDatabase& db = db_->database();
    if (!exec(db,
            "INSERT INTO flagChangesTable (folderId, UID, uidValidity, kind, flags) VALUES (?, "
            "?, ?, ?, ?)",
            { Value(static_cast<long long>(*id)), Value(change.uid), Value(change.uidValidity),
                Value(static_cast<int>(change.kind)), Value(change.flags) }))
        return std::nullopt;
    auto rows = db.executeQuery("SELECT last_insert_rowid()");
    if (!rows.next())
        return std::nullopt;
    return rows.longLongIntForColumnIndex(0);
}

void JTMailCore2Database::removeFlagChange(std::int64_t id)
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
    JTDatabaseUse use(db_->database());
    (void)exec(db_->database(), "DELETE FROM flagChangesTable WHERE id = ?",
        { Value(static_cast<long long>(id)) });
}

std::vector<JTMailCore2Database::FlagChange> JTMailCore2Database::flagChanges()
{
    std::vector<FlagChange> out;
    if (deleted_ || !db_)
        return out;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return out;
    auto rows = db_->database().executeQuery(
        "SELECT c.id, f.path, c.UID, c.uidValidity, c.kind, c.flags FROM flagChangesTable c "
        "JOIN folderTable f ON f.folderId = c.folderId ORDER BY c.id");
    while (rows.next()) {
        FlagChange change;
        change.id = rows.longLongIntForColumnIndex(0);
        change.folder = rows.stringForColumnIndex(1);
        change.uid = static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(2));
        change.uidValidity = static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(3));
        const long long kind = rows.longLongIntForColumnIndex(4);
        change.kind = kind == 1 ? mail::StoreFlagsKind::Remove
            : kind == 2         ? mail::StoreFlagsKind::Set
                                : mail::StoreFlagsKind::Add;
        change.flags = static_cast<int>(rows.longLongIntForColumnIndex(5));
        out.push_back(std::move(change));
    }
    return out;
}

// Bodies -----------------------------------------------------------------------------------

void JTMailCore2Database::insertBody(
    BodyKind kind, const std::string& folderPath, std::uint32_t uid, const std::string& body)
{
    const WriteScope wrote(*this);
    auto id = folderID(folderPath, true);
    if (!id)
        return;
    memory_.put({ kind, *id, uid }, body);
    JTDatabaseUse use(db_->database());
    std::string column = bodyColumn(kind);
    Value value = kind == BodyKind::Message ? Value(foundation::Data(body.begin(), body.end()))
                                            : Value(body);
    (void)exec(db_->database(),
        "INSERT INTO " + mailTable(*id) + " (UID, " + column + ") VALUES (?, ?) ON CONFLICT(UID) "
            + "DO UPDATE SET " + column + " = excluded." + column,
        { Value(uid), std::move(value) });
}

std::optional<std::string> JTMailCore2Database::body(
    BodyKind kind, const std::string& folderPath, std::uint32_t uid)
{
    auto id = folderID(folderPath, false);
    if (!id)
        return std::nullopt;
    if (auto hit = memory_.get({ kind, *id, uid }))
        return hit;
    if (auto it = storing_.find({ kind, *id, uid }); it != storing_.end())
        return *it->second;
    JTDatabaseUse use(db_->database());
    std::optional<std::string> out = readBody(db_->database(), kind, *id, uid);
    if (out)
        memory_.put({ kind, *id, uid }, *out);
    return out;
}

std::optional<JTMailCore2Database::BodyPlace> JTMailCore2Database::bodyPlace(
    BodyKind kind, const std::string& folderPath, std::uint32_t uid)
{
    auto id = folderID(folderPath, false);
    if (!id)
        return std::nullopt;
    const mailcache::MailMemoryCache::Key key { kind, *id, uid };
    std::shared_ptr<const std::string> inMemory = memory_.share(key);
    if (!inMemory) {
        if (auto it = storing_.find(key); it != storing_.end())
            inMemory = it->second;
    }
    return BodyPlace { std::move(inMemory), *id, bodyDrops_ };
}

void JTMailCore2Database::startWriter()
{
    if (bodyWriter_ || deleted_)
        return;
    bodyWriter_ = std::make_shared<BodyWriter>();
    bodyWriter_->queue = foundation::DispatchQueue::createSerial("orbalt.mail.cache.writer");
    bodyWriter_->drops.store(bodyDrops_);
    bodyWriter_->db = JTDBHelper::create(databasePath_);
    if (!bodyWriter_->db)
        return;
    if (wal_) {
        bodyWriter_->db->database().setKeepsFileOpen(true);
        // Its commits do not wait for the disk either, so it holds the file's write lock no
        // longer than the write itself takes; its checkpoints, which lock no writer out, do.
        bodyWriter_->db->database().setLeavesCheckpoints(true);
        // The main thread's commits leave the disk and the checkpoints to the writer, and its
        // connection stays open: each of its many short uses would open the file and its log
        // again otherwise.
        db_->database().setLeavesCheckpoints(true);
        db_->database().setKeepsFileOpen(true);
        // Opened now, so the main thread's connection is never the last one to close.
        requestCheckpoint();
    }
}

void JTMailCore2Database::checkpoint(BodyWriter& writer)
{
    if (!writer.db)
        return;
    JTDatabase& db = writer.db->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return;
    auto rows = db.executeQuery("PRAGMA wal_checkpoint(PASSIVE)");
    (void)rows.next();
}

void JTMailCore2Database::mainWriteStarts()
{
    if (!bodyWriter_)
        return;
    std::lock_guard lock(bodyWriter_->mainLock);
    ++bodyWriter_->mainWrites;
}

void JTMailCore2Database::mainWriteEnded()
{
    if (!bodyWriter_)
        return;
    {
        std::lock_guard lock(bodyWriter_->mainLock);
        --bodyWriter_->mainWrites;
    }
    bodyWriter_->mainDone.notify_all();
    if (++writesSinceCheckpoint_ >= kWritesPerCheckpoint)
        requestCheckpoint();
}

void JTMailCore2Database::requestCheckpoint()
{
    writesSinceCheckpoint_ = 0;
    if (!wal_ || !bodyWriter_ || deleted_ || bodyWriter_->checkpointQueued.exchange(true))
        return;
    bodyWriter_->queue->async([writer = bodyWriter_] {
        writer->checkpointQueued.store(false);
        std::lock_guard lock(writer->lock);
        checkpoint(*writer);
    });
}

void JTMailCore2Database::noteDrop()
{
    ++bodyDrops_;
    storing_.clear();
    if (bodyWriter_)
        bodyWriter_->drops.store(bodyDrops_);
}

bool JTMailCore2Database::writeBody(BodyWriter& writer, BodyKind kind, std::int64_t folderID,
    std::uint32_t uid, const std::string& body, std::uint64_t generation)
{
    const std::string column = bodyColumn(kind);
    const Value folder(static_cast<long long>(folderID));
    const Value kindValue(static_cast<int>(kind));
    // One short transaction after the main thread's writes under way: it takes the file's write
    // lock first, so a drop raised before it is seen here, and one after it waits for it and
    // drops what it wrote. Between two of them the store may be deleted (no connection then).
    auto step = [&](const std::function<bool(JTDatabase&)>& statements) {
        {
            // Bounded: a main-thread write is a few statements.
            std::unique_lock waiting(writer.mainLock);
            writer.mainDone.wait_for(
                waiting, std::chrono::milliseconds(100), [&] { return writer.mainWrites == 0; });
        }
        std::lock_guard lock(writer.lock);
        if (!writer.db)
            return false;
        JTDatabase& db = writer.db->database();
        JTDatabaseUse use(db);
        if (!use.ok() || !db.beginTransaction())
            return false;
        const bool ok = writer.drops.load() == generation && statements(db);
        if (!ok || !db.commit()) {
            (void)db.rollback();
            return false;
        }
        return true;
    };
    if (body.size() <= kBodyPieceBytes) {
        return step([&](JTDatabase& db) {
            Value value = kind == BodyKind::Message
                ? Value(foundation::Data(body.begin(), body.end()))
                : Value(body);
            return exec(db,
                       "INSERT INTO " + mailTable(folderID) + " (UID, " + column
                           + ") VALUES (?, ?) ON CONFLICT(UID) DO UPDATE SET " + column
                           + " = excluded." + column,
                       { Value(uid), std::move(value) })
                && exec(db,
                    "DELETE FROM bodyPiecesTable WHERE folderId = ? AND UID = ? AND kind = ?",
                    { folder, Value(uid), kindValue });
        });
    }
    // In pieces: the column emptied and the old pieces gone first, the count last, so no reader
    // takes a body half written.
    const std::size_t pieces = (body.size() + kBodyPieceBytes - 1) / kBodyPieceBytes;
    bool ok = step([&](JTDatabase& db) {
        return exec(db,
                   "INSERT INTO " + mailTable(folderID) + " (UID, " + column
                       + ") VALUES (?, NULL) ON CONFLICT(UID) DO UPDATE SET " + column + " = NULL",
                   { Value(uid) })
            && exec(db, "DELETE FROM bodyPiecesTable WHERE folderId = ? AND UID = ? AND kind = ?",
                { folder, Value(uid), kindValue });
    });
    for (std::size_t i = 0; ok && i < pieces; ++i) {
        ok = step([&](JTDatabase& db) {
            const std::size_t from = i * kBodyPieceBytes;
            const std::size_t size = std::min(kBodyPieceBytes, body.size() - from);
            return exec(db,
                "INSERT INTO bodyPiecesTable (folderId, UID, kind, seq, data) VALUES (?, ?, ?, ?, "
                "?)",
                { folder, Value(uid), kindValue, Value(static_cast<long long>(i)),
                    Value(foundation::Data(body.begin() + static_cast<std::ptrdiff_t>(from),
                        body.begin() + static_cast<std::ptrdiff_t>(from + size))) });
        });
    }
    if (ok) {
        ok = step([&](JTDatabase& db) {
            return exec(db,
                "INSERT INTO bodyPiecesTable (folderId, UID, kind, seq, total) VALUES (?, ?, ?, "
                "-1, "
                "?)",
                { folder, Value(uid), kindValue, Value(static_cast<long long>(pieces)) });
        });
    }
    if (!ok && writer.drops.load() == generation) {
        // Failed on the way (not dropped meanwhile): no pieces stay without their count.
        (void)step([&](JTDatabase& db) {
            return exec(db,
                "DELETE FROM bodyPiecesTable WHERE folderId = ? AND UID = ? AND kind = ?",
                { folder, Value(uid), kindValue });
        });
    }
    return ok;
}

void JTMailCore2Database::storeBody(BodyKind kind, const std::string& folderPath, std::uint32_t uid,
    std::shared_ptr<const std::string> body, std::function<void()> written)
{
    auto answer = [written = std::move(written)] {
        if (written)
            foundation::DispatchQueue::main()->async(written);
    };
    auto id = folderID(folderPath, true);
    if (!id || !body) {
        answer();
        return;
    }
    startWriter();
    const mailcache::MailMemoryCache::Key key { kind, *id, uid };
    memory_.put(key, body);
    storing_[key] = body;
    const std::uint64_t generation = bodyDrops_;
    // The entry ends with the write, unless a later body of the same key took its place.
    auto ended = [alive = std::weak_ptr<int>(life_), this, key, body, answer = std::move(answer)] {
        if (alive.lock()) {
            if (auto it = storing_.find(key); it != storing_.end() && it->second == body)
                storing_.erase(it);
        }
        answer();
    };
    bodyWriter_->queue->async([writer = bodyWriter_, kind, folderID = *id, uid, body, generation,
                                  ended = std::move(ended)]() mutable {
        writeBody(*writer, kind, folderID, uid, *body, generation);
        {
            std::lock_guard lock(writer->lock);
            checkpoint(*writer);
        }
        foundation::DispatchQueue::main()->async(std::move(ended));
    });
}

void JTMailCore2Database::rememberBody(BodyKind kind, const BodyPlace& place, std::uint32_t uid,
    std::shared_ptr<const std::string> body)
{
    // Read before a drop, the body may be of a message the UID no longer names.
    if (deleted_ || place.generation != bodyDrops_ || !body)
        return;
    memory_.put({ kind, place.folderID, uid }, std::move(body));
}

JTMailCore2Database::BodyReader JTMailCore2Database::bodyReader()
{
    if (!bodyReaders_) {
        bodyReaders_ = std::make_shared<BodyReader::Shared>();
        // A connection of its own: the store's reads need not wait for its.
        if (!deleted_ && db_)
            bodyReaders_->db = JTDBHelper::create(databasePath_);
        if (bodyReaders_->db)
            bodyReaders_->db->database().setLeavesCheckpoints(wal_);
    }
    BodyReader reader;
    reader.shared_ = bodyReaders_;
    return reader;
}

std::optional<std::string> JTMailCore2Database::BodyReader::body(
    BodyKind kind, std::int64_t folderID, std::uint32_t uid) const
{
    if (!shared_)
        return std::nullopt;
    std::lock_guard lock(shared_->lock);
    if (!shared_->db)
        return std::nullopt;
    JTDatabase& db = shared_->db->database();
    JTDatabaseUse use(db);
    if (!use.ok())
        return std::nullopt;
    return readBody(db, kind, folderID, uid);
}

// Attachments ------------------------------------------------------------------------------

std::string JTMailCore2Database::attachmentFolder(
    std::int64_t id, std::uint32_t uidValidity, std::uint32_t uid) const
{
    return (fs::path(directory_) / "attachment"
        / (std::to_string(id) + "-" + std::to_string(uidValidity) + "-" + std::to_string(uid)))
        .string();
}

std::string JTMailCore2Database::attachmentFilePath(const std::string& folderPath,
    std::uint32_t uidValidity, std::uint32_t uid, const std::string& partID,
    const std::string& fileName)
{
    auto id = folderID(folderPath, true);
    if (!id)
        return {};
    return (
        fs::path(attachmentFolder(*id, uidValidity, uid)) / safeFileName(partID + "-", fileName))
        .string();
}

std::optional<std::string> JTMailCore2Database::attachment(const std::string& folderPath,
    std::uint32_t uidValidity, std::uint32_t uid, const std::string& partID,
    const std::string& fileName)
{
    if (!folderID(folderPath, false))
        return std::nullopt;
    std::string path = attachmentFilePath(folderPath, uidValidity, uid, partID, fileName);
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
        JTDatabaseUse use(db_->database());
        (void)exec(db_->database(),
            "INSERT OR REPLACE INTO attachmentTable (folderId, uidValidity, UID, partID, "
            "attachmentName) VALUES (?, ?, ?, ?, ?)",
            { Value(static_cast<long long>(*id)), Value(uidValidity), Value(uid), Value(partID),
                Value(fileName) });
    }
    if (!data)
        return true;
    auto& files = foundation::FileManager::defaultManager();
    std::string folder = attachmentFolder(*id, uidValidity, uid);
    if (!files.createDirectory(folder).ok())
        return false;
    return files
        .writeAtomically(attachmentFilePath(folderPath, uidValidity, uid, partID, fileName), *data)
        .ok();
}

// Kept drafts and Sent copies --------------------------------------------------------------

namespace {

Value optionalText(const std::optional<std::string>& text)
{
    return text ? Value(*text) : Value::null();
}

Value replacesData(const JTMailKeptMessage& m)
{
    if (!m.replaces)
        return Value::null();
    auto data = mailcache::encodeMessage(*m.replaces);
    return data ? Value(std::move(*data)) : Value::null();
}

}  // namespace

std::optional<std::int64_t> JTMailCore2Database::keepMessage(const JTMailKeptMessage& m)
{
    // What the user made reaches the disk at once.
    const WriteScope wrote(*this, true);
    if (deleted_ || !db_)
        return std::nullopt;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return std::nullopt;
    JTDatabase& db = db_->database();
    if (!exec(db,
            "INSERT INTO keptTable (kind, folder, flags, messageData, replacesFolder, "
            "replacesData, keptAt, failed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            { Value(static_cast<int>(m.kind)), Value(m.folder), Value(m.flags),
                Value(foundation::Data(m.data.begin(), m.data.end())),
                optionalText(m.replacesFolder), replacesData(m), Value(m.keptAt),
                Value(m.failed ? 1 : 0) }))
        return std::nullopt;
    auto rows = db.executeQuery("SELECT last_insert_rowid()");
    if (!rows.next())
        return std::nullopt;
    return rows.longLongIntForColumnIndex(0);
}

bool JTMailCore2Database::updateKeptMessage(const JTMailKeptMessage& m)
{
    // What the user made reaches the disk at once.
    const WriteScope wrote(*this, true);
    if (deleted_ || !db_)
        return false;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return false;
    JTDatabase& db = db_->database();
    return exec(db,
               "UPDATE keptTable SET kind = ?, folder = ?, flags = ?, messageData = ?, "
               "replacesFolder = ?, replacesData = ?, keptAt = ?, failed = 0 WHERE id = ?",
               { Value(static_cast<int>(m.kind)), Value(m.folder), Value(m.flags),
                   Value(foundation::Data(m.data.begin(), m.data.end())),
                   optionalText(m.replacesFolder), replacesData(m), Value(m.keptAt),
                   Value(static_cast<long long>(m.id)) })
        && db.changes() == 1;
}

void JTMailCore2Database::setKeptFailed(std::int64_t id, bool failed)
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
    JTDatabaseUse use(db_->database());
    (void)exec(db_->database(), "UPDATE keptTable SET failed = ? WHERE id = ?",
        { Value(failed ? 1 : 0), Value(static_cast<long long>(id)) });
}

void JTMailCore2Database::removeKeptMessage(std::int64_t id)
{
    // What the user made reaches the disk at once.
    const WriteScope wrote(*this, true);
    if (deleted_ || !db_)
        return;
    JTDatabaseUse use(db_->database());
    (void)exec(db_->database(), "DELETE FROM keptTable WHERE id = ?",
        { Value(static_cast<long long>(id)) });
}

namespace {

constexpr const char* kKeptColumns = "SELECT id, kind, folder, flags, messageData, replacesFolder, "
                                     "replacesData, keptAt, failed FROM keptTable";

JTMailKeptMessage keptFromRow(JTDBResultSet& rows)
{
    JTMailKeptMessage m;
    m.id = rows.longLongIntForColumnIndex(0);
    m.kind = rows.longLongIntForColumnIndex(1) == 1 ? JTMailKeptMessage::Kind::SentCopy
                                                    : JTMailKeptMessage::Kind::Draft;
    m.folder = rows.stringForColumnIndex(2);
    m.flags = static_cast<int>(rows.longLongIntForColumnIndex(3));
    const foundation::Data data = rows.dataForColumn("messageData");
    m.data.assign(data.begin(), data.end());
    Value replacesFolder = rows.objectForColumnName("replacesFolder");
    if (replacesFolder.isString())
        m.replacesFolder = replacesFolder.string();
    Value replaces = rows.objectForColumnName("replacesData");
    if (replaces.isData())
        m.replaces = mailcache::decodeMessage(replaces.data());
    m.keptAt = rows.objectForColumnName("keptAt").doubleValue();
    m.failed = rows.longLongIntForColumnIndex(8) != 0;
    return m;
}

std::optional<JTMailKeptMessage> readKept(JTDatabase& db, std::int64_t id)
{
    JTDatabaseUse use(db);
    if (!use.ok())
        return std::nullopt;
    std::array<Value, 1> args { Value(static_cast<long long>(id)) };
    auto rows
        = db.executeQueryWithArgumentsInArray(std::string(kKeptColumns) + " WHERE id = ?", args);
    if (!rows.next())
        return std::nullopt;
    return keptFromRow(rows);
}

std::vector<JTMailCore2Database::KeptID> readKeptIDs(JTDatabase& db)
{
    std::vector<JTMailCore2Database::KeptID> out;
    JTDatabaseUse use(db);
    if (!use.ok())
        return out;
    auto rows = db.executeQuery("SELECT id, kind FROM keptTable ORDER BY id");
    while (rows.next()) {
        out.emplace_back(rows.longLongIntForColumnIndex(0),
            rows.longLongIntForColumnIndex(1) == 1 ? JTMailKeptMessage::Kind::SentCopy
                                                   : JTMailKeptMessage::Kind::Draft);
    }
    return out;
}

std::optional<std::vector<JTMailKeptMessage>> readableKept(JTDatabase& db)
{
    std::vector<JTMailKeptMessage> out;
    if (!db.tableExists("keptTable"))
        return out;
    const KnownTable& kept = knownTables()[2];
    if (!hasColumns(db, kept.name, kept.columns)) {
        auto rows = db.executeQuery("SELECT count(*) FROM keptTable");
        if (rows.next() && rows.longLongIntForColumnIndex(0) == 0)
            return out;
        return std::nullopt;
    }
    auto rows = db.executeQuery(std::string(kKeptColumns) + " ORDER BY id");
    while (rows.next())
        out.push_back(keptFromRow(rows));
    return out;
}

}  // namespace

bool JTMailCore2Database::carryKept(const std::vector<JTMailKeptMessage>& kept)
{
    if (kept.empty())
        return true;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return false;
    JTDatabase& db = db_->database();
    bool ok = db.beginTransaction();
    for (const JTMailKeptMessage& m : kept) {
        ok = ok
            && exec(db,
                "INSERT INTO keptTable (id, kind, folder, flags, messageData, replacesFolder, "
                "replacesData, keptAt, failed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                { Value(static_cast<long long>(m.id)), Value(static_cast<int>(m.kind)),
                    Value(m.folder), Value(m.flags),
                    Value(foundation::Data(m.data.begin(), m.data.end())),
                    optionalText(m.replacesFolder), replacesData(m), Value(m.keptAt),
                    Value(m.failed ? 1 : 0) });
    }
    if (!ok || !db.commit()) {
        (void)db.rollback();
        foundation::logError(kLogTag, "kept mail not carried into the rebuilt cache");
        return false;
    }
    foundation::logInfo(kLogTag,
        std::to_string(kept.size()) + " kept messages carried into the rebuilt mail cache");
    return true;
}

std::optional<JTMailKeptMessage> JTMailCore2Database::keptMessage(std::int64_t id)
{
    if (deleted_ || !db_)
        return std::nullopt;
    return readKept(db_->database(), id);
}

std::vector<JTMailCore2Database::KeptID> JTMailCore2Database::keptIDs()
{
    if (deleted_ || !db_)
        return {};
    return readKeptIDs(db_->database());
}

JTMailCore2Database::KeptReader JTMailCore2Database::keptReader()
{
    if (!readers_) {
        readers_ = std::make_shared<KeptReader::Shared>();
        // A connection of their own: the store's reads need not wait for theirs.
        if (!deleted_ && db_)
            readers_->db = JTDBHelper::create(databasePath_);
        if (readers_->db)
            readers_->db->database().setLeavesCheckpoints(wal_);
    }
    KeptReader reader;
    reader.shared_ = readers_;
    return reader;
}

std::vector<JTMailCore2Database::KeptID> JTMailCore2Database::KeptReader::ids() const
{
    if (!shared_)
        return {};
    std::lock_guard lock(shared_->lock);
    return shared_->db ? readKeptIDs(shared_->db->database()) : std::vector<KeptID> {};
}

std::optional<JTMailKeptMessage> JTMailCore2Database::KeptReader::message(std::int64_t id) const
{
    if (!shared_)
        return std::nullopt;
    std::lock_guard lock(shared_->lock);
    return shared_->db ? readKept(shared_->db->database(), id) : std::nullopt;
}

std::vector<JTMailKeptMessage> JTMailCore2Database::keptMessages()
{
    std::vector<JTMailKeptMessage> out;
    if (deleted_ || !db_)
        return out;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return out;
    auto rows = db_->database().executeQuery(std::string(kKeptColumns) + " ORDER BY id");
    while (rows.next())
        out.push_back(keptFromRow(rows));
    return out;
}

// The cache's layout: the ordered migrations, the tables this build knows, and the rebuild of a
// file of a layout it does not know, which carries the kept drafts and Sent copies over. Runs
// once per open, before the store is handed out.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/UI/Mail_Nav/engine/internal/MailCacheShared.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <utility>

using foundation::Value;
using mailcache::exec;
using mailcache::keptFromRow;
using mailcache::kKeptColumns;
using mailcache::optionalText;
using mailcache::replacesData;

namespace {

constexpr const char* kLogTag = "mail";
namespace fs = std::filesystem;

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

// The cache's layout: the ordered migrations, the tables this build knows, and the rebuild of a
// file of a layout it does not know, which carries what the server lacks (kept drafts and Sent
// copies, flag changes) into a new file built beside the old one. Runs once per open, on the
// opening thread, before the store is handed out.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/UI/Mail_Nav/engine/internal/MailCacheShared.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

using foundation::Value;
using mailcache::exec;
using mailcache::keptFromRow;
using mailcache::kKeptColumns;
using mailcache::optionalText;
using mailcache::replacesData;
using RebuildStep = JTMailCore2Database::RebuildStep;
using StepFault = JTMailCore2Database::StepFault;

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

// The tables and columns this build reads and writes, by layout version 3 with the tables added
// without a version. A later layout only adds to them, so a file that has them all serves this
// build as it is.
struct KnownTable {
    const char* name;
    std::vector<const char*> columns;
};

enum KnownTableIndex { kFolderTable, kAttachmentTable, kKeptTable, kFlagsTable, kFlagChangesTable };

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
        { "flagChangesTable", { "id", "folderId", "UID", "uidValidity", "kind", "flags" } },
        { "bodyPiecesTable", { "folderId", "UID", "kind", "seq", "data", "total", "uidValidity" } },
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

bool hasRows(JTDatabase& db, const char* table)
{
    auto rows = db.executeQuery(std::string("SELECT 1 FROM ") + table + " LIMIT 1");
    return rows.next();
}

bool hasKnownTables(JTDatabase& db)
{
    return std::all_of(knownTables().begin(), knownTables().end(),
        [&](const KnownTable& table) { return hasColumns(db, table.name, table.columns); });
}

// Whether the file (of a later layout) has every table and column this build uses.
bool readsAsItIs(JTDatabase& db)
{
    if (!hasKnownTables(db))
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

// What a rebuild carries into the new file: what the server lacks, as far as this build can
// read it.
struct Carry {
    std::vector<JTMailKeptMessage> kept;
    std::vector<JTMailCore2Database::FlagChange> flagChanges;
    // False when some rows could not be read: the old file is set aside for a build that can.
    bool whole = true;
};

Carry readCarry(JTDatabase& db)
{
    Carry carry;
    if (db.tableExists("keptTable")) {
        const KnownTable& kept = knownTables()[kKeptTable];
        if (!hasColumns(db, kept.name, kept.columns)) {
            carry.whole = !hasRows(db, "keptTable");
        } else {
            auto rows = db.executeQuery(std::string(kKeptColumns) + " ORDER BY id");
            while (rows.next()) {
                // A row without its message is not one this build can carry; the others are.
                const Value data = rows.objectForColumnName("messageData");
                if (!data.isData() && !data.isString()) {
                    carry.whole = false;
                    continue;
                }
                carry.kept.push_back(keptFromRow(rows));
            }
        }
    }
    if (db.tableExists("flagChangesTable")) {
        const KnownTable& changes = knownTables()[kFlagChangesTable];
        if (!hasColumns(db, changes.name, changes.columns)
            || !hasColumns(db, "folderTable", { "folderId", "path" })) {
            carry.whole = carry.whole && !hasRows(db, "flagChangesTable");
        } else {
            auto rows = db.executeQuery(
                "SELECT c.id, f.path, c.UID, c.uidValidity, c.kind, c.flags FROM "
                "flagChangesTable c JOIN folderTable f ON f.folderId = c.folderId ORDER BY c.id");
            while (rows.next()) {
                JTMailCore2Database::FlagChange change;
                change.id = rows.longLongIntForColumnIndex(0);
                change.folder = rows.stringForColumnIndex(1);
                change.uid = static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(2));
                change.uidValidity = static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(3));
                const long long kind = rows.longLongIntForColumnIndex(4);
                change.kind = kind == 1 ? mail::StoreFlagsKind::Remove
                    : kind == 2         ? mail::StoreFlagsKind::Set
                                        : mail::StoreFlagsKind::Add;
                change.flags = static_cast<int>(rows.longLongIntForColumnIndex(5));
                carry.flagChanges.push_back(std::move(change));
            }
        }
    }
    return carry;
}

std::function<StepFault(RebuildStep)>& faultHook()
{
    static std::function<StepFault(RebuildStep)> hook;
    return hook;
}

StepFault faultAt(RebuildStep step)
{
    const auto& hook = faultHook();
    return hook ? hook(step) : StepFault::None;
}

// Makes a file's bytes, or the names in a folder, durable.
bool syncToDisk(const fs::path& path, bool folder)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void removeDatabaseFiles(const std::string& path)
{
    auto& files = foundation::FileManager::defaultManager();
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        if (files.fileExists(path + suffix))
            (void)files.removeItem(path + suffix);
    }
}

constexpr const char* kRebuildSuffix = ".rebuild";
constexpr const char* kOldAttachments = "attachment.old";
constexpr const char* kPartSuffix = ".part";

}  // namespace

void JTMailCore2Database::setRebuildFaultForTesting(std::function<StepFault(RebuildStep)> hook)
{
    faultHook() = std::move(hook);
}

bool JTMailCore2Database::prepareSchema()
{
    removeRebuildLeftovers();
    int version = 0;
    bool hasTables = false;
    bool readable = false;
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
    }
    if (!readable && (version > kSchemaVersion || (version == 0 && hasTables))) {
        if (!rebuild(version))
            return false;
    } else if (readable) {
        // A later build's layout, which only added to this one's: read as it is and left at its
        // version, so going back a version loses nothing that build keeps.
        foundation::logInfo(kLogTag, "mail cache of a later layout read as it is");
    } else if (!migrate(version)) {
        return false;
    }
    if (!prepareUnversionedTables())
        return false;
    bool known = true;
    {
        JTDatabaseUse use(db_->database());
        if (!use.ok())
            return false;
        known = hasKnownTables(db_->database());
    }
    // A table or column of its own version missing: no build wrote the file so (it was damaged
    // or made by hand), and every write to that table would fail for good.
    if (!known && (!rebuild(version) || !prepareUnversionedTables()))
        return false;
    // Readers go on reading while a body is stored off the main thread (the setting stays with
    // the file).
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return false;
    auto mode = db_->database().executeQuery("PRAGMA journal_mode = WAL");
    wal_ = mode.next() && mode.stringForColumnIndex(0) == "wal";
    return true;
}

bool JTMailCore2Database::prepareUnversionedTables()
{
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return false;
    JTDatabase& db = db_->database();
    if (!exec(db,
            "CREATE TABLE IF NOT EXISTS flagChangesTable (id INTEGER PRIMARY KEY "
            "AUTOINCREMENT, folderId INTEGER NOT NULL, UID INTEGER NOT NULL, uidValidity "
            "INTEGER NOT NULL, kind INTEGER NOT NULL, flags INTEGER NOT NULL)"))
        return false;
    // uidValidity: the folder's when the body was stored. A build that knows no pieces leaves
    // them behind when it drops a folder for a new UIDVALIDITY; only pieces of the folder's
    // current one are read.
    if (!db.tableExists("bodyPiecesTable"))
        return exec(db,
            "CREATE TABLE bodyPiecesTable (folderId INTEGER NOT NULL, UID INTEGER NOT NULL, "
            "kind INTEGER NOT NULL, seq INTEGER NOT NULL, data BLOB, total INTEGER, "
            "uidValidity INTEGER, PRIMARY KEY (folderId, UID, kind, seq))");
    if (db.columnExists("uidValidity", "bodyPiecesTable"))
        return true;
    // Pieces of a build that did not key them: whose message they are is not known.
    if (!db.beginTransaction())
        return false;
    if (!exec(db, "ALTER TABLE bodyPiecesTable ADD COLUMN uidValidity INTEGER")
        || !exec(db, "DELETE FROM bodyPiecesTable") || !db.commit()) {
        (void)db.rollback();
        return false;
    }
    return true;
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

// Rebuild -----------------------------------------------------------------------------------

void JTMailCore2Database::removeRebuildLeftovers()
{
    // What a rebuild cut short by a kill leaves: the new file half built (the old one is whole
    // under the store's name), a partial copy set aside, or the old file's attachment files
    // (the new file is in place).
    removeDatabaseFiles(databasePath_ + kRebuildSuffix);
    auto& files = foundation::FileManager::defaultManager();
    auto names = files.contentsOfDirectory(directory_);
    if (!names.ok())
        return;
    const std::string aside = fs::path(databasePath_).filename().string() + ".v";
    for (const std::string& name : names.value()) {
        if (name == kOldAttachments || (name.starts_with(aside) && name.ends_with(kPartSuffix)))
            (void)files.removeItem(fs::path(directory_) / name);
    }
}

// A layout this build does not know: a new file is built beside the old one with what the user
// kept and the server lacks, and takes the old one's place in one rename, so at every moment
// one of the two, whole, is under the store's name. Rows that cannot be carried keep the old
// file, set aside under a name of its own. Headers, bodies and attachment files start over.
bool JTMailCore2Database::rebuild(int version)
{
    auto& files = foundation::FileManager::defaultManager();
    foundation::logInfo(kLogTag, "mail cache of an unknown layout rebuilt");
    // A Stop answers at once, as a kill there would end the rebuild.
    auto stops = [](RebuildStep step, bool& failed) {
        const StepFault fault = faultAt(step);
        failed = fault == StepFault::Fail;
        return fault == StepFault::Stop;
    };
    bool failed = false;

    // The old file in one piece, its log written into it, so that a rename moves all of it.
    if (stops(RebuildStep::ReadOld, failed) || failed)
        return false;
    Carry carry;
    {
        JTDatabaseUse use(db_->database());
        if (!use.ok())
            return false;
        auto mode = db_->database().executeQuery("PRAGMA journal_mode = DELETE");
        if (!mode.next() || mode.stringForColumnIndex(0) != "delete")
            return false;  // another connection has it open
        mode.close();
        carry = readCarry(db_->database());
    }
    db_.reset();
    for (const char* suffix : { "-journal", "-wal" }) {
        if (files.fileExists(databasePath_ + suffix))
            return false;  // written meanwhile: a rename would part it from its journal
    }

    const std::string fresh = databasePath_ + kRebuildSuffix;
    const fs::path attachments = fs::path(directory_) / "attachment";
    const fs::path oldAttachments = fs::path(directory_) / kOldAttachments;
    auto giveUp = [&] {
        db_.reset();
        removeDatabaseFiles(fresh);
        if (!files.fileExists(attachments) && files.fileExists(oldAttachments))
            (void)::rename(oldAttachments.c_str(), attachments.c_str());
        foundation::logError(kLogTag, "mail cache not rebuilt: the old file stays as it was");
        return false;
    };

    // The new file, beside the old one.
    removeDatabaseFiles(fresh);
    if (stops(RebuildStep::Build, failed))
        return false;
    if (failed)
        return giveUp();
    db_ = JTDBHelper::create(fresh);
    if (!db_ || !migrate(0) || !prepareUnversionedTables())
        return giveUp();
    std::size_t notCarried = 0;
    switch (carryRows(carry.kept, carry.flagChanges, notCarried)) {
    case CarryResult::Carried:
        break;
    case CarryResult::Failed:
        return giveUp();
    case CarryResult::Stopped:
        return false;
    }
    db_.reset();  // its journal goes with its last commit
    if (!syncToDisk(fresh, false))
        return giveUp();

    // What could not be carried stays in the old file, under a name of its own.
    if (!carry.whole || notCarried > 0) {
        if (stops(RebuildStep::SetAside, failed))
            return false;
        if (failed || !setAside(version))
            return giveUp();
        foundation::logWarning(kLogTag, "mail cache of an unknown layout left aside");
    }

    // Attachment files are named by the old file's folder ids: they go with it.
    if (stops(RebuildStep::MoveFiles, failed))
        return false;
    if (failed
        || (files.fileExists(attachments)
            && ::rename(attachments.c_str(), oldAttachments.c_str()) != 0)
        || !files.createDirectory(attachments).ok())
        return giveUp();

    if (stops(RebuildStep::SwapIn, failed))
        return false;
    if (failed || ::rename(fresh.c_str(), databasePath_.c_str()) != 0) {
        (void)files.removeItem(attachments);
        return giveUp();
    }
    (void)syncToDisk(directory_, true);
    foundation::logInfo(kLogTag,
        std::to_string(carry.kept.size() + carry.flagChanges.size() - notCarried)
            + " kept rows carried into the rebuilt mail cache");

    if (stops(RebuildStep::ClearFiles, failed))
        return false;
    if (!failed)
        (void)files.removeItem(oldAttachments);
    db_ = JTDBHelper::create(databasePath_);
    return db_ != nullptr;
}

JTMailCore2Database::CarryResult JTMailCore2Database::carryRows(
    const std::vector<JTMailKeptMessage>& kept, const std::vector<FlagChange>& flagChanges,
    std::size_t& notCarried)
{
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return CarryResult::Failed;
    JTDatabase& db = db_->database();
    if (!db.beginTransaction())
        return CarryResult::Failed;
    // Each row in a savepoint of its own: one that cannot be written costs no other.
    for (const JTMailKeptMessage& m : kept) {
        const StepFault fault = faultAt(RebuildStep::CarryRow);
        if (fault == StepFault::Stop)
            return CarryResult::Stopped;
        bool ok = fault == StepFault::None && exec(db, "SAVEPOINT keptRow");
        // messageData: an empty message binds as NULL, which the column refuses.
        ok = ok
            && exec(db,
                "INSERT INTO keptTable (id, kind, folder, flags, messageData, replacesFolder, "
                "replacesData, keptAt, failed) VALUES (?, ?, ?, ?, ifnull(?, X''), ?, ?, ?, ?)",
                { Value(static_cast<long long>(m.id)), Value(static_cast<int>(m.kind)),
                    Value(m.folder), Value(m.flags),
                    Value(foundation::Data(m.data.begin(), m.data.end())),
                    optionalText(m.replacesFolder), replacesData(m), Value(m.keptAt),
                    Value(m.failed ? 1 : 0) });
        if (ok) {
            ok = exec(db, "RELEASE keptRow");
        } else {
            ++notCarried;
            if (fault == StepFault::None)
                (void)(exec(db, "ROLLBACK TO keptRow") && exec(db, "RELEASE keptRow"));
        }
    }
    for (const FlagChange& change : flagChanges) {
        const StepFault fault = faultAt(RebuildStep::CarryRow);
        if (fault == StepFault::Stop)
            return CarryResult::Stopped;
        bool ok = fault == StepFault::None && exec(db, "SAVEPOINT changeRow");
        const auto folder = ok ? folderID(change.folder, true) : std::nullopt;
        ok = folder
            && exec(db,
                "INSERT INTO flagChangesTable (id, folderId, UID, uidValidity, kind, flags) "
                "VALUES (?, ?, ?, ?, ?, ?)",
                { Value(static_cast<long long>(change.id)), Value(static_cast<long long>(*folder)),
                    Value(change.uid), Value(change.uidValidity),
                    Value(static_cast<int>(change.kind)), Value(change.flags) });
        if (ok) {
            ok = exec(db, "RELEASE changeRow");
        } else {
            ++notCarried;
            if (fault == StepFault::None)
                (void)(exec(db, "ROLLBACK TO changeRow") && exec(db, "RELEASE changeRow"));
        }
    }
    if (!db.commit()) {
        (void)db.rollback();
        return CarryResult::Failed;
    }
    return CarryResult::Carried;
}

bool JTMailCore2Database::setAside(int version)
{
    // Linked, not moved: the old file keeps the store's name until the new one takes it.
    const std::string base = databasePath_ + ".v" + std::to_string(version);
    std::string aside = base;
    for (int n = 1;; ++n) {
        std::error_code error;
        if (!fs::exists(aside, error))
            break;
        if (fs::equivalent(aside, databasePath_, error))
            return true;  // a rebuild cut short linked it already
        aside = base + "." + std::to_string(n);
    }
    if (::link(databasePath_.c_str(), aside.c_str()) != 0) {
        // A file system without hard links: a synced copy, named only once whole.
        const std::string part = aside + kPartSuffix;
        std::error_code error;
        fs::remove(part, error);
        if (!fs::copy_file(databasePath_, part, error) || !syncToDisk(part, false)
            || ::rename(part.c_str(), aside.c_str()) != 0) {
            fs::remove(part, error);
            return false;
        }
    }
    return syncToDisk(directory_, true);
}

// What the server lacks: kept drafts and Sent copies, and flag changes it has not answered.
// Written on the main thread; a draft or a Sent copy is on the disk when its call returns, a
// flag change with the writer's next checkpoint. Kept messages are read there or through a
// reader of any thread.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/UI/Mail_Nav/engine/internal/MailCacheShared.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using foundation::Value;
using mailcache::exec;
using mailcache::keptFromRow;
using mailcache::kKeptColumns;
using mailcache::optionalText;
using mailcache::replacesData;

namespace {

// A draft or a Sent copy is on the disk before the user is told it is kept on this machine. The
// store's connection otherwise commits without waiting for the disk (write-ahead log,
// synchronous NORMAL: a power cut before the writer's next checkpoint takes the commit back),
// so the statements of this scope's life commit with synchronous FULL, which syncs the log.
class DurableCommits {
public:
    // Must be made before any transaction begins, since SQLite refuses to change synchronous
    // inside one. With the store at NORMAL (1) the level goes to FULL (2) here and back to 1 at
    // the end of the scope; a connection already at FULL or above is not touched.
    explicit DurableCommits(JTDatabase& db)
        : db_(db)
    {
        auto rows = db.executeQuery("PRAGMA synchronous");
        before_ = rows.next() ? rows.longLongIntForColumnIndex(0) : kFull;
        rows.close();
        if (before_ < kFull)
            (void)exec(db, "PRAGMA synchronous = FULL");
    }
    // Callers declare this object after their JTDatabaseUse, so it is destroyed first and the
    // level is put back while the connection is still in use.
    ~DurableCommits()
    {
        if (before_ < kFull)
            (void)exec(db_, "PRAGMA synchronous = " + std::to_string(before_));
    }
    // A copy would put the old level back a second time, possibly while another scope still counts
    // on FULL.
    DurableCommits(const DurableCommits&) = delete;
    DurableCommits& operator=(const DurableCommits&) = delete;

private:
    // SQLite's number for FULL; NORMAL is 1 and OFF is 0.
    static constexpr long long kFull = 2;
    JTDatabase& db_;
    long long before_ = kFull;
};

}  // namespace

// Ignores m.id and returns the id the table gives the row, which the update, failed mark and
// removal below take. The insert is a transaction of its own, so it has been committed at FULL
// before the id is read. An empty result means the caller must not report the message as kept.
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
    const DurableCommits durable(db);
    if (!exec(db,
            "INSERT INTO keptTable (kind, folder, flags, messageData, replacesFolder, "
            "replacesData, keptAt, failed) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            { Value(static_cast<int>(m.kind)), Value(m.folder), Value(m.flags),
                Value(foundation::Data(m.data.begin(), m.data.end())),
                optionalText(m.replacesFolder), replacesData(m), Value(m.keptAt),
                Value(m.failed ? 1 : 0) }))
        return std::nullopt;
    // SQLite keeps this number for each connection, so it has to be asked on the one that
    // inserted, before another insert there replaces it.
    auto rows = db.executeQuery("SELECT last_insert_rowid()");
    if (!rows.next())
        return std::nullopt;
    return rows.longLongIntForColumnIndex(0);
}

// Overwrites the whole row, so m must carry every field and not just the changed ones. The failed
// mark is cleared whatever m.failed says: new content has not failed yet.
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
    const DurableCommits durable(db);
    // An UPDATE that matches no row still succeeds, so the count of changed rows is what tells the
    // caller that the message was removed meanwhile. It is read only after the statement ran, as
    // it describes the latest one.
    return exec(db,
               "UPDATE keptTable SET kind = ?, folder = ?, flags = ?, messageData = ?, "
               "replacesFolder = ?, replacesData = ?, keptAt = ?, failed = 0 WHERE id = ?",
               { Value(static_cast<int>(m.kind)), Value(m.folder), Value(m.flags),
                   Value(foundation::Data(m.data.begin(), m.data.end())),
                   optionalText(m.replacesFolder), replacesData(m), Value(m.keptAt),
                   Value(static_cast<long long>(m.id)) })
        && db.changes() == 1;
}

// Changes the mark alone and commits at the connection's usual level, without DurableCommits. An
// id that is no longer there changes nothing and is not reported.
void JTMailCore2Database::setKeptFailed(std::int64_t id, bool failed)
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
    JTDatabaseUse use(db_->database());
    (void)exec(db_->database(), "UPDATE keptTable SET failed = ? WHERE id = ?",
        { Value(failed ? 1 : 0), Value(static_cast<long long>(id)) });
}

// Ids come from an AUTOINCREMENT key, so a removed message's id is not given to a later one, and a
// caller still holding it cannot reach a different message.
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

// Takes the connection as an argument and touches no member of the store, so keptMessage can run
// it on the store's connection and KeptReader::message on the readers' own.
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

// Reads only id and kind, leaving the message bytes on the disk. A connection that cannot be used
// gives an empty list, which looks the same as nothing kept.
std::vector<JTMailCore2Database::KeptID> readKeptIDs(JTDatabase& db)
{
    std::vector<JTMailCore2Database::KeptID> out;
    JTDatabaseUse use(db);
    if (!use.ok())
        return out;
    auto rows = db.executeQuery("SELECT id, kind FROM keptTable ORDER BY id");
    while (rows.next()) {
        // Only 1 is read as a Sent copy; any other number becomes a draft.
        out.emplace_back(rows.longLongIntForColumnIndex(0),
            rows.longLongIntForColumnIndex(1) == 1 ? JTMailKeptMessage::Kind::SentCopy
                                                   : JTMailKeptMessage::Kind::Draft);
    }
    return out;
}

}  // namespace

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

// The first call makes the shared state and later calls hand out the same one, even if it was made
// without a connection; its readers then find nothing. The first call must come after
// prepareSchema, which sets wal_.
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
    // The reader becomes an owner of the shared state, so the lock and the connection last as long
    // as any reader does, even past the store.
    reader.shared_ = readers_;
    return reader;
}

std::vector<JTMailCore2Database::KeptID> JTMailCore2Database::KeptReader::ids() const
{
    if (!shared_)
        return {};
    // All readers share one connection, so the lock is held for the whole read, and the pointer to
    // the connection is also looked at only under it.
    std::lock_guard lock(shared_->lock);
    return shared_->db ? readKeptIDs(shared_->db->database()) : std::vector<KeptID> {};
}

// The lock is released between ids() and this call, so a listed message may be gone by now.
// Callers must take an empty result as normal.
std::optional<JTMailKeptMessage> JTMailCore2Database::KeptReader::message(std::int64_t id) const
{
    if (!shared_)
        return std::nullopt;
    std::lock_guard lock(shared_->lock);
    return shared_->db ? readKept(shared_->db->database(), id) : std::nullopt;
}

// Loads the bytes of every kept message at once, in the order of their ids; keptIDs with
// keptMessage holds one at a time.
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

// Flag changes the server has not answered ------------------------------------------------

namespace {

// Rows store the enum's own number, so Remove must stay 1 and Set 2 for existing rows to keep
// their meaning.
mail::StoreFlagsKind flagKind(long long stored)
{
    return stored == 1 ? mail::StoreFlagsKind::Remove
        : stored == 2  ? mail::StoreFlagsKind::Set
                       : mail::StoreFlagsKind::Add;
}

// The net effect of a mail's changes in the order made: the flags set, else those added and
// those removed (no bit in both).
struct NetFlags {
    // While this holds a value, add and remove are 0: later changes go into the value itself.
    std::optional<int> set;
    int add = 0;
    int remove = 0;

    // Must be called from oldest to newest, as the later change wins on a shared bit. Add 5 then
    // Remove 4 leaves add 1 and remove 4; a Set 2 after that leaves only set 2, and a further Add
    // 1 makes it 3.
    void fold(mail::StoreFlagsKind kind, int flags)
    {
        switch (kind) {
        case mail::StoreFlagsKind::Set:
            set = flags;
            add = remove = 0;
            return;
        case mail::StoreFlagsKind::Add:
            if (set) {
                *set |= flags;
            } else {
                add |= flags;
                remove &= ~flags;
            }
            return;
        case mail::StoreFlagsKind::Remove:
            if (set) {
                *set &= ~flags;
            } else {
                remove |= flags;
                add &= ~flags;
            }
            return;
        }
    }
};

}  // namespace

// Reduces a mail's pending changes to one Set row, or at most one Add and one Remove row, in a
// single transaction. With Add 1 in row 7, a new Remove 1 nets to Remove 1 alone: row 8 is
// inserted, row 7 deleted and 8 returned. An id of 0 means that there was nothing to store, such
// as an Add of no bits.
std::optional<std::int64_t> JTMailCore2Database::keepFlagChange(const FlagChange& change)
{
    // What the user made reaches the disk at once.
    const WriteScope wrote(*this, true);
    auto folder = folderID(change.folder, true);
    if (!folder)
        return std::nullopt;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return std::nullopt;
    JTDatabase& db = db_->database();
    if (!db.beginTransaction())
        return std::nullopt;
    struct Row {
        std::int64_t id;
        mail::StoreFlagsKind kind;
        // Set once a wanted row has taken this one over; rows left unmarked are deleted at the
        // end.
        bool used = false;
    };
    std::vector<Row> rows;
    NetFlags net;
    {
        // A UID names a mail only under its folder's UIDVALIDITY, so rows of another value belong
        // to other mail and are not merged.
        std::array<Value, 3> key { Value(static_cast<long long>(*folder)), Value(change.uid),
            Value(change.uidValidity) };
        auto found = db.executeQueryWithArgumentsInArray(
            "SELECT id, kind, flags FROM flagChangesTable WHERE folderId = ? AND UID = ? AND "
            "uidValidity = ? ORDER BY id",
            key);
        while (found.next()) {
            const auto kind = flagKind(found.longLongIntForColumnIndex(1));
            rows.push_back({ found.longLongIntForColumnIndex(0), kind });
            net.fold(kind, static_cast<int>(found.longLongIntForColumnIndex(2)));
        }
    }
    net.fold(change.kind, change.flags);
    std::vector<std::pair<mail::StoreFlagsKind, int>> wanted;
    // A Set of 0 is kept, since it tells the server to clear the flags, while an Add or Remove of
    // 0 asks for nothing and gets no row.
    if (net.set) {
        wanted.emplace_back(mail::StoreFlagsKind::Set, *net.set);
    } else {
        if (net.add != 0)
            wanted.emplace_back(mail::StoreFlagsKind::Add, net.add);
        if (net.remove != 0)
            wanted.emplace_back(mail::StoreFlagsKind::Remove, net.remove);
    }
    // Each row wanted reuses the newest row of its kind, so a STORE under way for it still
    // finds it when the server answers.
    bool ok = true;
    std::int64_t carrier = 0;
    // Once a Set is pending, an Add or Remove is absorbed by it. With Set 1 in row 3, a new Add 4
    // turns row 3 into Set 5, and 3 is returned although the change was an Add.
    const auto changeKind = net.set ? mail::StoreFlagsKind::Set : change.kind;
    for (const auto& want : wanted) {
        const mail::StoreFlagsKind kind = want.first;
        const int flags = want.second;
        auto reused = std::find_if(
            rows.rbegin(), rows.rend(), [kind](const Row& r) { return r.kind == kind; });
        std::int64_t id = 0;
        if (reused != rows.rend()) {
            reused->used = true;
            id = reused->id;
            ok = ok
                && exec(db, "UPDATE flagChangesTable SET flags = ? WHERE id = ?",
                    { Value(flags), Value(static_cast<long long>(id)) });
        } else {
            ok = ok
                && exec(db,
                    "INSERT INTO flagChangesTable (folderId, UID, uidValidity, kind, flags) "
                    "VALUES (?, ?, ?, ?, ?)",
                    { Value(static_cast<long long>(*folder)), Value(change.uid),
                        Value(change.uidValidity), Value(static_cast<int>(kind)), Value(flags) });
            if (ok) {
                auto last = db.executeQuery("SELECT last_insert_rowid()");
                ok = last.next();
                id = ok ? last.longLongIntForColumnIndex(0) : 0;
            }
        }
        if (kind == changeKind)
            carrier = id;
    }
    // What these rows held is already in the net effect; left behind, an old Add could undo a
    // newer Remove.
    for (const Row& row : rows) {
        if (!row.used)
            ok = ok
                && exec(db, "DELETE FROM flagChangesTable WHERE id = ?",
                    { Value(static_cast<long long>(row.id)) });
    }
    // The rollback brings back the earlier rows as they were, so a failure loses only the new
    // change, and the caller learns of it.
    if (!ok || !db.commit()) {
        (void)db.rollback();
        return std::nullopt;
    }
    return carrier;
}

// Takes the change as it was sent and drops from its row only what the server has now answered. If
// Add 1 was sent and the row has since grown to Add 5, the row stays with 4; if Add 5 was sent and
// the row shrank to Add 4, nothing is left and the row goes.
void JTMailCore2Database::settleFlagChange(const FlagChange& sent)
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_ || sent.id == 0)
        return;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return;
    JTDatabase& db = db_->database();
    std::array<Value, 1> id { Value(static_cast<long long>(sent.id)) };
    auto row = db.executeQueryWithArgumentsInArray(
        "SELECT kind, flags FROM flagChangesTable WHERE id = ?", id);
    if (!row.next())
        return;  // replaced meanwhile by a newer change of the same bits
    const auto kind = flagKind(row.longLongIntForColumnIndex(0));
    const int flags = static_cast<int>(row.longLongIntForColumnIndex(1));
    row.close();
    // A row a newer change turned into another kind, or a setting row it changed, carries what
    // the server was not sent yet.
    if (kind != sent.kind || (kind == mail::StoreFlagsKind::Set && flags != sent.flags))
        return;
    // A Set cannot be split by bits because its clear bits count too, so it gets here only when
    // unchanged and is settled whole.
    const int rest = kind == mail::StoreFlagsKind::Set ? 0 : flags & ~sent.flags;
    if (rest == 0)
        (void)exec(db, "DELETE FROM flagChangesTable WHERE id = ?", { id[0] });
    else
        (void)exec(
            db, "UPDATE flagChangesTable SET flags = ? WHERE id = ?", { Value(rest), id[0] });
}

// Drops the row with whatever it holds now, including bits merged in after it was sent;
// settleFlagChange is the one that spares those.
void JTMailCore2Database::removeFlagChange(std::int64_t id)
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
    JTDatabaseUse use(db_->database());
    (void)exec(db_->database(), "DELETE FROM flagChangesTable WHERE id = ?",
        { Value(static_cast<long long>(id)) });
}

// Gives the mask of flags that pending changes decide, not their values: Add 1 and Remove 4 give
// 5. It is 0 when nothing is pending, when the folder path is unknown and when the store cannot be
// read.
int JTMailCore2Database::keptFlagBits(
    const std::string& folder, std::uint32_t uid, std::uint32_t uidValidity)
{
    if (deleted_ || !db_)
        return 0;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return 0;
    std::array<Value, 3> key { Value(folder), Value(uid), Value(uidValidity) };
    auto rows = db_->database().executeQueryWithArgumentsInArray(
        "SELECT c.kind, c.flags FROM flagChangesTable c JOIN folderTable f ON f.folderId = "
        "c.folderId WHERE f.path = ? AND c.UID = ? AND c.uidValidity = ?",
        key);
    int bits = 0;
    while (rows.next()) {
        const bool sets = flagKind(rows.longLongIntForColumnIndex(0)) == mail::StoreFlagsKind::Set;
        // A Set decides each flag, the ones it clears included, so it covers the full mask.
        bits |= sets ? ~0 : static_cast<int>(rows.longLongIntForColumnIndex(1));
    }
    return bits;
}

void JTMailCore2Database::removeAllFlagChanges()
{
    const WriteScope wrote(*this);
    if (deleted_ || !db_)
        return;
    JTDatabaseUse use(db_->database());
    (void)exec(db_->database(), "DELETE FROM flagChangesTable");
}

std::vector<JTMailCore2Database::FlagChange> JTMailCore2Database::flagChanges()
{
    std::vector<FlagChange> out;
    if (deleted_ || !db_)
        return out;
    JTDatabaseUse use(db_->database());
    if (!use.ok())
        return out;
    // A change whose folder has no row is left out by the join. A reused row keeps its old id, so
    // this order is not that of the latest edits; within one mail that does no harm, as its Add
    // and Remove rows share no bit.
    auto rows = db_->database().executeQuery(
        "SELECT c.id, f.path, c.UID, c.uidValidity, c.kind, c.flags FROM flagChangesTable c "
        "JOIN folderTable f ON f.folderId = c.folderId ORDER BY c.id");
    while (rows.next()) {
        FlagChange change;
        // The id goes along so that settleFlagChange or removeFlagChange can find the row again
        // after the server's answer.
        change.id = rows.longLongIntForColumnIndex(0);
        change.folder = rows.stringForColumnIndex(1);
        change.uid = static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(2));
        change.uidValidity = static_cast<std::uint32_t>(rows.longLongIntForColumnIndex(3));
        change.kind = flagKind(rows.longLongIntForColumnIndex(4));
        change.flags = static_cast<int>(rows.longLongIntForColumnIndex(5));
        out.push_back(std::move(change));
    }
    return out;
}

// Kept drafts and Sent copies: the only rows of the cache that the server lacks. Written on the
// main thread, each reaching the disk at once; read there or through a reader of any thread.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/UI/Mail_Nav/engine/internal/MailCacheShared.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"

#include <array>
#include <mutex>
#include <utility>

using foundation::Value;
using mailcache::exec;
using mailcache::keptFromRow;
using mailcache::kKeptColumns;
using mailcache::optionalText;
using mailcache::replacesData;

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

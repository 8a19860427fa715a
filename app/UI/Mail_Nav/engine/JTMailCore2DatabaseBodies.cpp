// Bodies of the cache: read on the main thread or through a reader of any thread, written on
// the main thread or by the store's writer, which keeps the file open on a queue of its own,
// stores large bodies in pieces and runs the checkpoints.
#include "app/UI/Mail_Nav/engine/JTMailCore2Database.h"

#include "app/UI/Mail_Nav/engine/internal/MailCacheShared.h"
#include "app/storage/JTDBHelper.h"
#include "app/storage/JTDatabase.h"
#include "platform/foundation/DispatchQueue.h"

#include <array>
#include <chrono>
#include <mutex>
#include <utility>

using foundation::Value;
using mailcache::BodyKind;
using mailcache::exec;
using mailcache::mailTable;

namespace {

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
// written (the row of seq -1 says how many) under the folder's current UIDVALIDITY (pieces a
// build that knows none left behind when it dropped the folder's messages are another's).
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
            "SELECT p.total FROM bodyPiecesTable p JOIN folderTable f ON f.folderId = p.folderId "
            "WHERE p.folderId = ? AND p.UID = ? AND p.kind = ? AND p.seq = -1 AND p.uidValidity "
            "IS f.uidValidity",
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
                       "INSERT INTO bodyPiecesTable (folderId, UID, kind, seq, total, uidValidity) "
                       "SELECT ?, ?, ?, -1, ?, uidValidity FROM folderTable WHERE folderId = ?",
                       { folder, Value(uid), kindValue, Value(static_cast<long long>(pieces)),
                           folder })
                && db.changes() == 1;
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

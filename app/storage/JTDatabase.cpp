// The locked SQLite connection. Workload: every store's statements, from the main thread and
// from background threads; one outermost open/close per JTDBHelper operation or transaction, so
// the open path stays lean (no pragmas beyond the busy time-out). Call order: open, statements,
// close, all on one thread.
#include "app/storage/JTDatabase.h"

#include "app/storage/internal/Statement.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <sqlite3.h>

#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

using storage::internal::Statement;

namespace {

// Runs SQL on one SQLite file for whichever thread holds the lock. The outermost open() locks and
// opens the file, nested ones just count, and the matching close() ends statements and transaction
// before it unlocks. In between, each execute call goes through prepare, which reuses a cached
// statement or compiles one, and then bind. Updates are stepped to the end at once, while queries
// hand the bound statement to a JTDBResultSet that steps it later. The handle, the depth and both
// statement lists have no guard but that lock.
constexpr std::string_view kTag = "JTDatabase";

void logSqliteError(sqlite3* db, std::string_view what, std::string_view sql)
{
    std::string line(what);
    line += ": ";
    // SQLite keeps the message on the handle, so log before the handle is closed or used for
    // another call.
    line += db ? sqlite3_errmsg(db) : "no connection";
    line += " [";
    // Caps long statements at 200 bytes; a shorter text is taken whole.
    line += sql.substr(0, 200);
    line += "]";
    foundation::logWarning(kTag, line);
}

}  // namespace

std::unique_ptr<JTDatabase> JTDatabase::create(std::string path)
{
    std::size_t slash = path.rfind('/');
    // A NUL would end the C string given to SQLite early and so open a file of another name.
    if (slash == std::string::npos || path.find('\0') != std::string::npos) {
        foundation::logError(kTag, "BadInitCall: Initialize JTDatabase with initWithDBPath:");
        return nullptr;
    }
    // "/a/b/x.db" creates "/a/b"; for "/x.db" the slash is at 0 and the parent is the root, so
    // there is nothing to create.
    if (slash > 0)
        (void)foundation::FileManager::defaultManager().createDirectory(path.substr(0, slash));
    return std::unique_ptr<JTDatabase>(new JTDatabase(std::move(path)));
}

JTDatabase::JTDatabase(std::string path)
    : path_(std::move(path))
{
}

JTDatabase::~JTDatabase()
{
    // Closes the file even when it was kept open between uses. dbLock_ is not unlocked here, so
    // the connection must be destroyed only after the last close(), with no thread inside or
    // waiting.
    closeHandle();
    entryCount_ = 0;
    threadOfOwner_.store(std::thread::id {}, std::memory_order_release);
}

bool JTDatabase::open()
{
    // Must come before the lock: std::mutex is not recursive, so an owner that locked it again
    // would hang or worse.
    if (isOwnedByCurrentThread()) {
        ++entryCount_;
        return true;
    }
    dbLock_.lock();
    // Depth and owner are written only once the lock is held. Two nested uses count 1, 2, 1, 0,
    // and just the last step closes.
    entryCount_ = 1;
    threadOfOwner_.store(std::this_thread::get_id(), std::memory_order_release);
    // A false result leaves the lock held and the depth at 1, so the caller still owes a close().
    return openHandle();
}

bool JTDatabase::close()
{
    assert(isOwnedByCurrentThread() && "close() on a thread that does not hold the connection");
    if (--entryCount_ > 0)
        return true;
    entryCount_ = 0;
    // Cleared while the lock is still held; after the unlock it could wipe out the id of the next
    // owner.
    threadOfOwner_.store(std::thread::id {}, std::memory_order_release);
    if (keepsFileOpen_ && db_) {
        // Kept open for the next use; the use's statements and a transaction it left open end
        // here all the same.
        finalizeStatements();
        // Autocommit is off exactly while a transaction is open. Without the rollback, the next
        // use of the kept handle would start inside this one's transaction and its file locks
        // would stay.
        if (!sqlite3_get_autocommit(db_))
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        closeHandle();
    }
    // Comes last, so a waiting thread finds the handle either closed or cleaned up for its own
    // use.
    dbLock_.unlock();
    return true;
}

bool JTDatabase::openHandle()
{
    // A connection that keeps its file open returns here on later uses, without setting the handle
    // up again.
    if (db_)
        return true;
    // NOMUTEX turns off SQLite's own lock on the connection, which is sound only because dbLock_
    // admits one thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    if (rc == SQLITE_CANTOPEN) {
        // The folder may have gone with a cleared cache: make it again and retry once.
        sqlite3_close(db_);
        db_ = nullptr;
        std::size_t slash = path_.rfind('/');
        if (slash > 0)
            (void)foundation::FileManager::defaultManager().createDirectory(path_.substr(0, slash));
        rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    }
    if (rc != SQLITE_OK) {
        logSqliteError(db_, "open failed", path_);
        // SQLite usually hands out a handle even when the open fails, and it must be closed too.
        // Setting db_ to null then makes prepare() refuse statements.
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    // Other connections (the contacts store makes one per call) write the same file.
    sqlite3_busy_timeout(db_, busyTimeoutMilliseconds_.load());
    // These settings belong to the handle and not to the file, so each new handle needs them
    // again.
    if (leavesCheckpoints_.load()) {
        sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_wal_autocheckpoint(db_, 0);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    return true;
}

void JTDatabase::finalizeStatements()
{
    // Finalises the SQLite statements themselves instead of just dropping references, because a
    // result set may still share the Statement object.
    for (auto& [sql, statement] : cache_)
        statement->finalize();
    cache_.clear();
    for (auto& weak : loose_) {
        // An expired entry belongs to a cursor that has already gone.
        if (auto statement = weak.lock())
            statement->finalize();
    }
    loose_.clear();
}

void JTDatabase::closeHandle()
{
    // Must come before sqlite3_close, which refuses with SQLITE_BUSY while a statement is left
    // unfinalised.
    finalizeStatements();
    if (db_) {
        // Ends any unfinished transaction: SQLite rolls it back.
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

std::shared_ptr<Statement> JTDatabase::prepare(std::string_view sql, bool cache)
{
    assert(isOwnedByCurrentThread() && "statement outside open/close");
    // The open failed. The null goes on to runUpdate, which answers false, or runQuery, which
    // answers an empty result set.
    if (!db_)
        return nullptr;
    if (cache) {
        auto it = cache_.find(sql);
        // A statement holds one set of bindings and one position, so a text whose cached statement
        // is still being read is compiled anew for the nested use.
        if (it != cache_.end() && !it->second->inUse) {
            it->second->inUse = true;
            return it->second;
        }
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Passing the length lets `sql` be a view without a closing NUL. Only the first statement of
    // the text is compiled.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    // An empty text or a lone comment gives SQLITE_OK with no statement; that counts as failure
    // too, but is not logged.
    if (rc != SQLITE_OK || !raw) {
        if (rc != SQLITE_OK)
            logSqliteError(db_, "prepare failed", sql);
        sqlite3_finalize(raw);
        return nullptr;
    }
    auto statement = std::make_shared<Statement>();
    statement->stmt = raw;
    statement->inUse = true;
    // The contains test covers the busy case above: the second statement for that text goes to the
    // loose list and the cached one stays in place.
    if (cache && cache_.size() < kMaxCachedStatements && !cache_.contains(sql)) {
        statement->cached = true;
        cache_.emplace(std::string(sql), statement);
    } else {
        // Clears out the entries of finished cursors, so that the list does not grow with each
        // uncached statement of a long use.
        loose_.erase(
            std::remove_if(loose_.begin(), loose_.end(), [](const auto& w) { return w.expired(); }),
            loose_.end());
        // Held weakly: the result set owns the statement, and the list serves just to finalise it
        // if it is still alive at the outermost close.
        loose_.push_back(statement);
    }
    return statement;
}

bool JTDatabase::bind(
    Statement& statement, std::span<const foundation::Value> args, bool argsOutliveSteps)
{
    using foundation::ValueKind;
    sqlite3_stmt* stmt = statement.stmt;
    // Texts and blobs are copied only when the statement is stepped after `args` may be gone.
    sqlite3_destructor_type keep = argsOutliveSteps ? SQLITE_STATIC : SQLITE_TRANSIENT;
    // SQLite would read a missing argument as NULL without complaint, so two placeholders with one
    // value are refused here.
    if (static_cast<int>(args.size()) != sqlite3_bind_parameter_count(stmt)) {
        foundation::logWarning(kTag, "argument count does not match the placeholders");
        return false;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const foundation::Value& v = args[i];
        // SQLite numbers placeholders from 1, so args[0] binds to index 1.
        int index = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        switch (v.kind()) {
        case ValueKind::Absent:
        case ValueKind::Null:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case ValueKind::Bool:
        case ValueKind::Int32:
        case ValueKind::UInt32:
        case ValueKind::Int64:
            rc = sqlite3_bind_int64(stmt, index, v.longLongValue());
            break;
        case ValueKind::UInt64:
            // Same bits as the platform's long long binding of an unsigned number.
            rc = sqlite3_bind_int64(
                stmt, index, static_cast<sqlite3_int64>(v.unsignedLongLongValue()));
            break;
        case ValueKind::Float:
        case ValueKind::Double:
            rc = sqlite3_bind_double(stmt, index, v.doubleValue());
            break;
        case ValueKind::Date:
            rc = sqlite3_bind_double(stmt, index, v.date().secondsSince1970);
            break;
        case ValueKind::Data: {
            const foundation::Data& d = v.data();
            rc = sqlite3_bind_blob64(stmt, index, d.data(), d.size(), keep);
            break;
        }
        case ValueKind::String: {
            const std::string& s = v.string();
            rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), keep, SQLITE_UTF8);
            break;
        }
        default: {
            std::string text = v.description();
            // `text` dies at the end of this block, before any step, so SQLite must copy it
            // whatever `keep` says.
            rc = sqlite3_bind_text64(
                stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            logSqliteError(db_, "bind failed", sqlite3_sql(stmt));
            return false;
        }
    }
    return true;
}

bool JTDatabase::runUpdate(
    std::shared_ptr<Statement> statement, std::span<const foundation::Value> args)
{
    if (!statement)
        return false;
    // Stepped and reset (bindings cleared) below, while `args` is alive.
    bool ok = bind(*statement, args, true);
    if (ok) {
        int rc = sqlite3_step(statement->stmt);
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement->stmt);
        ok = rc == SQLITE_DONE;
        if (!ok)
            logSqliteError(db_, "statement failed", sqlite3_sql(statement->stmt));
    }
    // Reached after a failed bind or step as well, so the statement is let go in each case.
    statement->release();
    return ok;
}

JTDBResultSet JTDatabase::runQuery(
    std::shared_ptr<Statement> statement, std::span<const foundation::Value> args)
{
    if (!statement)
        return JTDBResultSet(nullptr);
    // The cursor steps the statement after this call has returned, when `args` may be gone, so
    // texts and blobs are copied.
    if (!bind(*statement, args, false)) {
        statement->release();
        return JTDBResultSet(nullptr);
    }
    return JTDBResultSet(std::move(statement));
}

bool JTDatabase::executeUpdate(std::string_view sql)
{
    // No values are passed, so a text with a "?" in it fails the count check in bind.
    return runUpdate(prepare(sql, false), {});
}

bool JTDatabase::executeUpdateWithArgumentsInArray(
    std::string_view sql, std::span<const foundation::Value> args)
{
    return runUpdate(prepare(sql, false), args);
}

JTDBResultSet JTDatabase::executeQuery(std::string_view sql)
{
    return runQuery(prepare(sql, false), {});
}

JTDBResultSet JTDatabase::executeQueryWithArgumentsInArray(
    std::string_view sql, std::span<const foundation::Value> args)
{
    return runQuery(prepare(sql, false), args);
}

bool JTDatabase::executeCachedUpdate(std::string_view sql, std::span<const foundation::Value> args)
{
    return runUpdate(prepare(sql, true), args);
}

JTDBResultSet JTDatabase::executeCachedQuery(
    std::string_view sql, std::span<const foundation::Value> args)
{
    return runQuery(prepare(sql, true), args);
}

std::int64_t JTDatabase::changes() const
{
    return db_ ? sqlite3_changes64(db_) : 0;
}

bool JTDatabase::tableExists(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    foundation::Value arg(lower);
    // The name is lowered on both sides: "Users" is bound as "users" and compared with
    // lower(name). The span covers the single local value, which may go away early because queries
    // copy their texts.
    JTDBResultSet rs = executeQueryWithArgumentsInArray(
        "select [sql] from sqlite_master where [type] = 'table' and lower(name) = ?", { &arg, 1 });
    bool found = rs.next();
    rs.close();
    return found;
}

bool JTDatabase::columnExists(std::string_view column, std::string_view inTableWithName)
{
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::string wanted = lower(column);
    foundation::Value table(lower(inTableWithName));
    JTDBResultSet rs
        = executeQueryWithArgumentsInArray("select name from pragma_table_info(?)", { &table, 1 });
    while (rs.next()) {
        if (lower(rs.stringForColumn("name")) == wanted) {
            rs.close();
            return true;
        }
    }
    return false;
}

bool JTDatabase::inTransaction() const
{
    // SQLite switches autocommit off at BEGIN and on again at COMMIT or ROLLBACK.
    return db_ && !sqlite3_get_autocommit(db_);
}

bool JTDatabase::beginDeferredTransaction()
{
    // Takes no lock on the file until the first read or write, so a busy file shows up in a later
    // statement and not here.
    return executeUpdate("begin deferred transaction");
}

bool JTDatabase::beginTransaction()
{
    // Takes the write lock at once, waiting up to the busy time-out. SQLite does not nest
    // transactions, so it fails inside an open one.
    return executeUpdate("begin exclusive transaction");
}

bool JTDatabase::rollback()
{
    return executeUpdate("rollback transaction");
}

bool JTDatabase::commit()
{
    // A commit refused because the file is busy leaves the transaction open; it can be tried again
    // or rolled back.
    return executeUpdate("commit transaction");
}

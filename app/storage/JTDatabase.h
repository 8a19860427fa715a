// One SQLite connection on one database file, with a lock that makes every use of the file
// exclusive to one thread at a time while the owning thread nests further uses freely. The file
// is opened by the outermost open() and closed by the matching close(); nothing stays open
// between uses, unless the connection keeps its file open (setKeepsFileOpen: one such
// connection holds a write-ahead log alive for the others). Only open() and close() touch the
// lock: every other call must come from the
// thread that holds it, between an open() and its close(). JTDBHelper is the only caller.
#pragma once

#include "app/storage/JTDBResultSet.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;

class JTDatabase {
public:
    // How long a statement waits for another connection's lock on the file before it fails.
    static constexpr int kDefaultBusyTimeoutMilliseconds = 5000;
    // Distinct statement texts kept per lock span (a span that builds many texts, such as
    // updates with "in" lists of varying length, must not hold them all).
    static constexpr std::size_t kMaxCachedStatements = 64;

    // The connection for `path` (not opened yet); the folder part of the path is created with
    // its parents, errors ignored. nullptr, with "Initialize JTDatabase with initWithDBPath:"
    // in the log, when the path holds no "/" or a NUL.
    [[nodiscard]] static std::unique_ptr<JTDatabase> create(std::string path);

    JTDatabase() = delete;  // made only by create(path)
    ~JTDatabase();
    JTDatabase(const JTDatabase&) = delete;
    JTDatabase& operator=(const JTDatabase&) = delete;

    // Lock ---------------------------------------------------------------------------------
    // The owner thread only counts one deeper. Any other thread waits for the lock, then opens
    // the file (created when missing); false when that open failed, but the lock is held all
    // the same and close() must still be called.
    bool open();
    // One shallower; the close that reaches depth 0 closes the file (rolling back an unfinished
    // transaction) and frees the lock. Call it on the thread that called the matching open().
    bool close();

    // Statements (owner thread, between open and close) ---------------------------------------
    // Table and column names compare without regard to case; names are bound, never written
    // into the statement.
    [[nodiscard]] bool tableExists(std::string_view name);
    [[nodiscard]] bool columnExists(std::string_view column, std::string_view inTableWithName);
    // One statement; true on success. Values bind to the "?" placeholders in order: Null and
    // absent as NULL, Data as a blob, Date as seconds (real), integral numbers as 64-bit
    // integers, floating numbers as reals, anything else as its text.
    [[nodiscard]] bool executeUpdate(std::string_view sql);
    [[nodiscard]] bool executeUpdateWithArgumentsInArray(
        std::string_view sql, std::span<const foundation::Value> args);
    // The rows of one query; an empty result set when the statement did not prepare or bind.
    [[nodiscard]] JTDBResultSet executeQuery(std::string_view sql);
    [[nodiscard]] JTDBResultSet executeQueryWithArgumentsInArray(
        std::string_view sql, std::span<const foundation::Value> args);

    // As above, but the prepared statement is kept by its SQL text until the outermost close,
    // so a loop of identical statements prepares once. At most kMaxCachedStatements are kept;
    // further texts are prepared each time.
    [[nodiscard]] bool executeCachedUpdate(
        std::string_view sql, std::span<const foundation::Value> args);
    [[nodiscard]] JTDBResultSet executeCachedQuery(
        std::string_view sql, std::span<const foundation::Value> args);
    // Rows inserted, changed or deleted by the last such statement that completed on this
    // connection (rows a trigger touched do not count); 0 when no file is open.
    [[nodiscard]] std::int64_t changes() const;

    // Transactions -------------------------------------------------------------------------
    // Whether the connection is inside a transaction (SQLite's own view, so it stays right
    // after a failed COMMIT or a ROLLBACK SQLite made by itself).
    [[nodiscard]] bool inTransaction() const;
    [[nodiscard]] bool beginDeferredTransaction();  // "begin deferred transaction"
    [[nodiscard]] bool beginTransaction();  // "begin exclusive transaction"
    [[nodiscard]] bool rollback();  // "rollback transaction"
    [[nodiscard]] bool commit();  // "commit transaction"

    // Settings and state -------------------------------------------------------------------
    // Applies from the next outermost open.
    void setBusyTimeout(int milliseconds) { busyTimeoutMilliseconds_.store(milliseconds); }
    // For a file in write-ahead-log mode that one connection of the process keeps open and
    // checkpoints (keepsFileOpen): this connection's commits do not wait for the disk
    // (synchronous NORMAL: the file stays whole, and a power cut before the next checkpoint may
    // take the last commits back) and it never checkpoints, neither when its commits grow the
    // log nor when it closes, so a thread that must not wait for the disk can write. Applies
    // from the next outermost open.
    void setLeavesCheckpoints(bool leaves) { leavesCheckpoints_.store(leaves); }
    // The file stays open between uses (until the connection goes), so the log and its index
    // live on while other connections open and close, and a connection of many short uses
    // does not open the file each time. Takes effect at the next close of an outermost use;
    // call it where no use is under way.
    void setKeepsFileOpen(bool keeps) { keepsFileOpen_ = keeps; }
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] bool isOpen() const { return db_ != nullptr; }
    // Depth of the owner's nesting; 0 when nobody owns the connection. Owner thread only.
    [[nodiscard]] std::int64_t entryCount() const { return entryCount_; }
    [[nodiscard]] bool isOwnedByCurrentThread() const
    {
        return threadOfOwner_.load(std::memory_order_acquire) == std::this_thread::get_id();
    }

private:
    explicit JTDatabase(std::string path);
    bool openHandle();
    void closeHandle();
    void finalizeStatements();
    std::shared_ptr<storage::internal::Statement> prepare(std::string_view sql, bool cache);
    bool bind(storage::internal::Statement& statement, std::span<const foundation::Value> args,
        bool argsOutliveSteps);
    bool runUpdate(std::shared_ptr<storage::internal::Statement> statement,
        std::span<const foundation::Value> args);
    JTDBResultSet runQuery(std::shared_ptr<storage::internal::Statement> statement,
        std::span<const foundation::Value> args);

    const std::string path_;
    std::mutex dbLock_;
    // Read by other threads without the lock; it can equal the current thread only for the
    // owner, so the comparison is safe.
    std::atomic<std::thread::id> threadOfOwner_ {};
    std::int64_t entryCount_ = 0;
    sqlite3* db_ = nullptr;
    std::atomic<int> busyTimeoutMilliseconds_ { kDefaultBusyTimeoutMilliseconds };
    std::atomic<bool> leavesCheckpoints_ { false };
    bool keepsFileOpen_ = false;

    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const
        {
            return std::hash<std::string_view> {}(s);
        }
    };
    std::unordered_map<std::string, std::shared_ptr<storage::internal::Statement>, StringHash,
        std::equal_to<>>
        cache_;
    // Uncached statements handed to result sets, finalised at the outermost close.
    std::vector<std::weak_ptr<storage::internal::Statement>> loose_;
};

// One outermost-or-nested use of a connection: open() in the constructor, close() in the
// destructor. The lock is held, and let go at the end of the scope, even when the file failed
// to open; ok() says whether statements may run.
class JTDatabaseUse {
public:
    explicit JTDatabaseUse(JTDatabase& db)
        : db_(db)
        , ok_(db.open())
    {
    }
    ~JTDatabaseUse() { db_.close(); }
    JTDatabaseUse(const JTDatabaseUse&) = delete;
    JTDatabaseUse& operator=(const JTDatabaseUse&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }

private:
    JTDatabase& db_;
    bool ok_;
};

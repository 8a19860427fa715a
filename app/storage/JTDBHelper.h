// The SQL builder every store talks to its database file through. It turns table names, column
// lists and insertion-ordered dictionaries of values and conditions into SQL, binds the values,
// runs the statements on its JTDatabase and hands rows back as dictionaries; it also runs a
// caller's body of operations as one transaction.
//
// Each operation is one span of the connection's lock (one outermost open/close), so it is
// atomic against other threads, and operations called from a transaction body on the same
// thread nest without waiting. Nothing throws and no error text comes back: writes answer
// false, reads nullopt (bad arguments) or an empty list (failed statement).
//
// Names written into the SQL (tables, columns, condition keys without their operator) must be
// plain identifiers, [A-Za-z_][A-Za-z0-9_]*; anything else is refused without touching the file.
// Values are always bound.
#pragma once

#include "app/storage/JTDatabase.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JTDBHelper {
public:
    using Rows = std::vector<foundation::Dictionary>;
    // The body of a transaction: gets the helper and a rollback flag (initially false) and
    // returns the value handed to success.
    using Body = std::function<foundation::Value(JTDBHelper& helper, bool& rollback)>;
    using Success = std::function<void(const foundation::Value& result)>;
    using Failure = std::function<void()>;

    // Transaction modes.
    static constexpr std::uint64_t kModeDeferred = 0;
    static constexpr std::uint64_t kModeExclusive = 1;
    static constexpr std::uint64_t kModeExclusiveToo = 2;
    // The largest signed 64-bit value: the start index that means "no limit".
    static constexpr std::int64_t kNoLimit = INT64_MAX;

    // A helper on the file at `path` (its folder is created; the file on first use). nullptr,
    // with "Initialize JTDBHelper with initWithDBPath:" in the log, when no connection can be
    // made for the path (no "/" in it).
    [[nodiscard]] static std::shared_ptr<JTDBHelper> create(std::string path);
    [[nodiscard]] static std::shared_ptr<JTDBHelper> create(
        std::string path, foundation::Dictionary userInfo);

    JTDBHelper() = delete;  // made only by create(path)
    JTDBHelper(const JTDBHelper&) = delete;
    JTDBHelper& operator=(const JTDBHelper&) = delete;
    ~JTDBHelper();

    // Schema -------------------------------------------------------------------------------
    // True when the table exists (then nothing is created) or when the table and every index
    // were created. A column definition is one name, one type and constraints from fixed lists
    // (internal/ColumnDefinition.h); false, without touching the file, for any other. Each gets
    // a default by its ending ("text": NOT NULL DEFAULT '', "integer"/"real"/"numeric": NOT NULL
    // DEFAULT 0, else DEFAULT 0) unless it sets its own.
    [[nodiscard]] bool createTable(std::string_view table, const std::vector<std::string>& columns,
        const std::vector<std::string>& indexes = {});
    [[nodiscard]] bool tableExists(std::string_view table);
    [[nodiscard]] bool columnExists(std::string_view column, std::string_view inTableWithName);
    // "alter table T add <definition> <default>", the definition read as for createTable.
    [[nodiscard]] bool addColumn(std::string_view definition, std::string_view toTable);

    // Writes -------------------------------------------------------------------------------
    [[nodiscard]] bool insertData(const foundation::Dictionary& data, std::string_view toTable);
    // One insert per row, in order, inside one lock span and no transaction of its own; false
    // when any row failed (the rows that did go in stay).
    [[nodiscard]] bool bulkInsertData(
        const std::vector<foundation::Dictionary>& rows, std::string_view toTable);
    // Upsert of `data` by its primary-key column: a key-only row is inserted when missing, then
    // every column is updated. True only when the update changed the row; false, with the file
    // as it was, when it did not (the key alone could not be inserted: a NOT NULL column without
    // a default, a CHECK, a trigger) or a statement failed, and when `data` holds no value for
    // the key.
    [[nodiscard]] bool mergeData(const foundation::Dictionary& data, std::string_view withTable,
        std::string_view name4PrimaryKey);
    // Updates the rows matching `conditions` (conditionFunc non-zero: "and", zero: "or").
    // Empty conditions are refused (false); use no whole-table update through this call.
    [[nodiscard]] bool updateData(const foundation::Dictionary& data, std::string_view toTable,
        const foundation::Dictionary& withConditions, std::int64_t conditionFunc);
    // One update per index of `rows`, with the conditions at the same index, inside one lock
    // span; false when any update failed or had no conditions.
    [[nodiscard]] bool bulkUpdateData(const std::vector<foundation::Dictionary>& rows,
        std::string_view toTable, const std::vector<foundation::Dictionary>& withConditions,
        std::int64_t conditionFunc);
    // Deletes the rows matching `conditions`; empty conditions are refused (false).
    [[nodiscard]] bool deleteDataFromTable(std::string_view table,
        const foundation::Dictionary& withCondition, std::int64_t conditionFunc);
    // Deletes every row of the table.
    [[nodiscard]] bool deleteAllDataFromTable(std::string_view table);

    // Reads --------------------------------------------------------------------------------
    // Condition keys: "col" (=), "col <", "col >", "col <=", "col >=", "col <>", "col =",
    // "col like" (value bound as the pattern) and "col in" (value an array; an empty array
    // matches nothing). Columns empty means "*". nullopt for a bad table, column or key; an
    // empty list when the statement failed.
    [[nodiscard]] std::optional<Rows> selectDataFromTable(std::string_view table,
        std::string_view withColumns, const foundation::Dictionary& conditions);
    [[nodiscard]] std::optional<Rows> selectDataFromTable(std::string_view table,
        std::string_view withColumns, const foundation::Dictionary& conditions,
        std::string_view groupBy, std::string_view orderBy, std::int64_t orderByFunc);
    [[nodiscard]] std::optional<Rows> selectDataFromTable(std::string_view table,
        std::string_view withColumns, const foundation::Dictionary& conditions,
        std::string_view groupBy, std::string_view orderBy, std::int64_t orderByFunc,
        std::int64_t startIndex, std::int64_t count);
    [[nodiscard]] std::optional<Rows> selectDataFromTable(std::string_view table,
        std::string_view withColumns, const foundation::Dictionary& conditions,
        std::int64_t conditionFunc, std::string_view groupBy, std::string_view orderBy,
        std::int64_t orderByFunc, std::int64_t startIndex, std::int64_t count);
    // Rows where any condition column contains its value as text, literally ("%", "_" and "\"
    // match only themselves). Letters match without regard to case for ASCII only (SQLite's
    // LIKE): "li" finds "LI", but "ä" does not find "Ä". The corp form keeps the rows whose
    // corpID equals `corpID`, with or without conditions. nullopt, with the reason in the log,
    // for a bad name, a value holding NUL (LIKE would read it as the end of the pattern) or a
    // value longer than SQLite's pattern limit once its wildcards are escaped (50,000 bytes
    // with the two "%" around it; storage::internal::kMaxLikePatternBytes).
    [[nodiscard]] std::optional<Rows> searchDataFromTable(std::string_view table,
        std::string_view withColumns, const foundation::Dictionary& conditions);
    [[nodiscard]] std::optional<Rows> searchDataFromTable(std::string_view table,
        std::string_view withColumns, std::string_view corpID,
        const foundation::Dictionary& conditions);

    // A statement written by the app itself (never by outside input): text beginning with
    // "select" or "SELECT" answers its rows as an Array of Dictionaries, any other a Bool.
    // Empty text answers false without opening the file.
    [[nodiscard]] foundation::Value executeSql(std::string_view sql);

    // Transactions -------------------------------------------------------------------------
    // Runs `body` inside one transaction: mode 0 "begin deferred transaction", modes 1 and 2
    // "begin exclusive transaction"; any other mode, or no body, calls failure without running
    // anything. Inside an outer runner's body (same thread) no BEGIN/COMMIT is issued: the body
    // runs and success or failure is called by the flag, and the outer runner decides. A set
    // rollback flag, an exception from the body or a failed BEGIN or COMMIT rolls back and
    // calls failure. Success and failure run on this thread before the lock is released, so
    // they may use this helper without waiting.
    void executeEventWithMode(std::uint64_t mode, const Body& executeBody, const Success& success,
        const Failure& failure);

    // Tag and settings ---------------------------------------------------------------------
    [[nodiscard]] const foundation::Dictionary& userInfo() const { return userInfo_; }
    void setUserInfo(foundation::Dictionary userInfo) { userInfo_ = std::move(userInfo); }
    [[nodiscard]] const std::string& path() const { return db_->path(); }
    // Busy time-out of the connection, from its next outermost open.
    void setBusyTimeout(int milliseconds) { db_->setBusyTimeout(milliseconds); }
    [[nodiscard]] JTDatabase& database() { return *db_; }

private:
    explicit JTDBHelper(std::unique_ptr<JTDatabase> db);
    Rows collectRows(std::string_view sql, const std::vector<foundation::Value>& args);
    std::optional<Rows> search(std::string_view table, std::string_view withColumns,
        const foundation::Dictionary& conditions, const std::optional<std::string>& corpID);

    std::unique_ptr<JTDatabase> db_;
    foundation::Dictionary userInfo_;
};

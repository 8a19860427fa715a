// The SQL builder on one connection. Workload: every store of the app, from the main thread and
// background threads; bulk writes run thousands of identical statements inside one transaction,
// so statements are prepared once per lock span and kept by their SQL text. Every public
// operation is one open/close span of the JTDatabase lock.
#include "app/storage/JTDBHelper.h"

#include "app/storage/internal/SqlBuilder.h"
#include "platform/foundation/Log.h"

#include <utility>

namespace sql = storage::internal;

namespace {

// Turns each request into SQL text and bound values, then runs it on the one connection. The
// builders in storage::internal come first; when one answers nullopt the call is logged and
// refused, and in most operations the JTDatabaseUse span is not opened until that is settled.
// Selects and searches end in collectRows, which copies the rows out under the lock.
// executeEventWithMode keeps its span open around the caller's body, so operations the body calls
// on this helper join its transaction.
constexpr std::string_view kTag = "JTDBHelper";

void logRefused(std::string_view what, std::string_view table)
{
    // Cuts the name to 64 bytes, since a refused name can be of any length and content.
    foundation::logWarning(kTag,
        std::string(what)
            + " refused: a name is not a plain "
              "identifier or an argument is missing (table "
            + std::string(table.substr(0, 64)) + ")");
}

}  // namespace

std::shared_ptr<JTDBHelper> JTDBHelper::create(std::string path)
{
    return create(std::move(path), {});
}

std::shared_ptr<JTDBHelper> JTDBHelper::create(std::string path, foundation::Dictionary userInfo)
{
    auto db = JTDatabase::create(std::move(path));
    if (!db) {
        foundation::logError(kTag, "BadInitCall: Initialize JTDBHelper with initWithDBPath:");
        return nullptr;
    }
    // The constructor is private, so make_shared could not reach it; the shared_ptr takes the new
    // object directly.
    auto helper = std::shared_ptr<JTDBHelper>(new JTDBHelper(std::move(db)));
    helper->userInfo_ = std::move(userInfo);
    return helper;
}

JTDBHelper::JTDBHelper(std::unique_ptr<JTDatabase> db)
    : db_(std::move(db))
{
}

JTDBHelper::~JTDBHelper() = default;

// Schema ----------------------------------------------------------------------------------------

bool JTDBHelper::createTable(std::string_view table, const std::vector<std::string>& columns,
    const std::vector<std::string>& indexes)
{
    // Every statement, indexes included, is built before anything runs, so one bad index column
    // refuses the whole call and no table is made without it.
    auto countSql = sql::tableCountSql(table);
    auto createSql = sql::createTableSql(table, columns);
    std::vector<std::string> indexSqls;
    for (const std::string& column : indexes) {
        auto indexSql = sql::createIndexSql(table, column);
        if (!indexSql) {
            logRefused("create index", table);
            return false;
        }
        indexSqls.push_back(std::move(*indexSql));
    }
    if (!countSql || !createSql) {
        logRefused("create table", table);
        return false;
    }
    JTDatabaseUse use(*db_);
    JTDBResultSet count = db_->executeQuery(*countSql);
    // A count query that fails gives no row and reads as "missing"; the create statement then runs
    // and its own result decides the answer.
    bool exists = count.next() && count.longLongIntForColumnIndex(0) > 0;
    count.close();
    // The lists describe a new table only. A column added to them later does not reach a table
    // already on disk; that takes addColumn.
    if (exists)
        return true;
    bool ok = db_->executeUpdate(*createSql);
    // Stops at the first failure, so a later index that succeeds cannot hide an earlier one that
    // did not.
    for (const std::string& indexSql : indexSqls) {
        if (!ok)
            break;
        ok = db_->executeUpdate(indexSql);
    }
    return ok;
}

bool JTDBHelper::tableExists(std::string_view table)
{
    JTDatabaseUse use(*db_);
    return db_->tableExists(table);
}

bool JTDBHelper::columnExists(std::string_view column, std::string_view inTableWithName)
{
    if (!sql::isIdentifier(inTableWithName)) {
        logRefused("column check", inTableWithName);
        return false;
    }
    JTDatabaseUse use(*db_);
    return db_->columnExists(column, inTableWithName);
}

bool JTDBHelper::addColumn(std::string_view definition, std::string_view toTable)
{
    // The answer is nullopt for a bad definition as well as a bad table, though the log line names
    // only the table.
    auto text = sql::addColumnSql(definition, toTable);
    if (!text) {
        logRefused("add column", toTable);
        return false;
    }
    JTDatabaseUse use(*db_);
    return db_->executeUpdate(*text);
}

// Writes ----------------------------------------------------------------------------------------

bool JTDBHelper::insertData(const foundation::Dictionary& data, std::string_view toTable)
{
    auto statement = sql::insertSql(data, toTable);
    if (!statement) {
        logRefused("insert", toTable);
        return false;
    }
    JTDatabaseUse use(*db_);
    return db_->executeCachedUpdate(statement->text, statement->args);
}

bool JTDBHelper::bulkInsertData(
    const std::vector<foundation::Dictionary>& rows, std::string_view toTable)
{
    if (!sql::isIdentifier(toTable)) {
        logRefused("bulk insert", toTable);
        return false;
    }
    JTDatabaseUse use(*db_);
    bool allOk = true;
    // Rows of one batch nearly always have the same columns in the same order: their text is
    // built once and only the values change.
    const foundation::Dictionary* shapeOf = nullptr;
    // Holds the text built for the row shapeOf points to, so the two must change together. The
    // pointer stays good because rows belongs to the caller and is not changed during the loop.
    sql::Sql statement;
    for (const foundation::Dictionary& row : rows) {
        // Compares keys in order, not as a set, because values are bound by position. After a row
        // {id, name}, another {id, name} reuses the text, while {name, id} has the same size but
        // differs at its first key and gets a text of its own.
        auto sameShape = [&] {
            if (!shapeOf || shapeOf->size() != row.size())
                return false;
            // The sizes are equal by now, so this iterator cannot run past the end while the loop
            // walks row.
            auto it = shapeOf->begin();
            for (const auto& [key, value] : row) {
                if (key != (it++)->first)
                    return false;
            }
            return true;
        };
        if (sameShape()) {
            statement.args.clear();
            for (const auto& [key, value] : row)
                statement.args.push_back(value);
        } else {
            auto built = sql::insertSql(row, toTable);
            if (!built) {
                // Makes the next row build its own text. The refused row only turns the answer
                // false; the rows after it are still inserted.
                shapeOf = nullptr;
                allOk = false;
                continue;
            }
            statement = std::move(*built);
            shapeOf = &row;
        }
        if (!db_->executeCachedUpdate(statement.text, statement.args))
            allOk = false;
    }
    return allOk;
}

bool JTDBHelper::mergeData(const foundation::Dictionary& data, std::string_view withTable,
    std::string_view name4PrimaryKey)
{
    // The key is read from data itself, so a nil value is refused below: without a key value there
    // is no row to insert or find.
    const foundation::Value& keyValue = data.get(name4PrimaryKey);
    auto insert = sql::mergeInsertSql(withTable, name4PrimaryKey, keyValue);
    auto update = sql::mergeUpdateSql(data, withTable, name4PrimaryKey);
    if (keyValue.isNil() || !insert || !update) {
        logRefused("merge", withTable);
        return false;
    }
    JTDatabaseUse use(*db_);
    // A savepoint makes the key-only insert and the update one unit, inside or outside a
    // caller's transaction: a failed update must not leave a row holding only its key.
    if (!db_->executeUpdate("savepoint jt_merge"))
        return false;
    // The key-only insert fails when the row exists, but also on a NOT NULL column without a
    // default, a CHECK or a trigger: its answer cannot tell, so the update's changed-row count
    // decides whether the row is there.
    bool inserted = db_->executeCachedUpdate(insert->text, insert->args);
    // Starts as false so that skipping the update counts as failure and leads to the undo below.
    bool ok = false;
    // An error that ended the whole transaction (a full disk, a trigger's ROLLBACK) took the
    // savepoint with it: an update now would run on its own and could not be undone.
    if (inserted || db_->inTransaction()) {
        ok = db_->executeCachedUpdate(update->text, update->args);
        // An update that matches no row still succeeds in SQLite, so success alone proves nothing.
        // If the row exists, the insert fails on its key, the update changes 1 row and the merge
        // holds. If a NOT NULL column blocked the insert of a new key, the update changes 0 rows
        // and the merge fails.
        if (ok && db_->changes() == 0) {
            foundation::logWarning(kTag,
                "merge into " + std::string(withTable)
                    + " wrote nothing: the row is missing and its key alone could not be inserted");
            ok = false;
        }
    }
    // Outside a caller's transaction, releasing the outermost savepoint is the commit and can fail
    // like one, so its result replaces ok and a failure falls through to the undo.
    if (ok)
        ok = db_->executeUpdate("release jt_merge");
    // "rollback to" undoes the work but leaves the savepoint open, so the release must follow or
    // the transaction would stay open. Both results are ignored because the savepoint may already
    // be gone.
    if (!ok) {
        (void)db_->executeUpdate("rollback to jt_merge");
        (void)db_->executeUpdate("release jt_merge");
    }
    return ok;
}

bool JTDBHelper::updateData(const foundation::Dictionary& data, std::string_view toTable,
    const foundation::Dictionary& withConditions, std::int64_t conditionFunc)
{
    // Empty conditions never reach the builder, so the refusal does not depend on how updateSql
    // would treat them.
    auto statement = withConditions.empty()
        ? std::nullopt
        : sql::updateSql(data, toTable, withConditions, conditionFunc);
    if (!statement) {
        logRefused("update", toTable);
        return false;
    }
    JTDatabaseUse use(*db_);
    return db_->executeCachedUpdate(statement->text, statement->args);
}

bool JTDBHelper::bulkUpdateData(const std::vector<foundation::Dictionary>& rows,
    std::string_view toTable, const std::vector<foundation::Dictionary>& withConditions,
    std::int64_t conditionFunc)
{
    if (!sql::isIdentifier(toTable)) {
        logRefused("bulk update", toTable);
        return false;
    }
    JTDatabaseUse use(*db_);
    bool allOk = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows and conditions pair up by index. With three rows and two conditions, rows 0 and 1
        // are updated, row 2 is skipped and the answer is false; conditions beyond the last row
        // are ignored.
        if (i >= withConditions.size() || withConditions[i].empty()) {
            allOk = false;  // a whole-table update is never implied by a missing condition
            continue;
        }
        auto statement = sql::updateSql(rows[i], toTable, withConditions[i], conditionFunc);
        if (!statement || !db_->executeCachedUpdate(statement->text, statement->args))
            allOk = false;
    }
    // One line for the whole batch, written also when a statement failed on the database and not
    // only when a name was refused.
    if (!allOk)
        logRefused("bulk update (some rows)", toTable);
    return allOk;
}

bool JTDBHelper::deleteDataFromTable(
    std::string_view table, const foundation::Dictionary& withCondition, std::int64_t conditionFunc)
{
    // Logged before the checks, so a refused delete leaves a trace too. The conditions go through
    // redactedDescription and not straight into the log.
    foundation::logInfo(kTag,
        ">>>>>>>>>>表" + std::string(table) + "删除"
            + foundation::redactedDescription(foundation::Value(withCondition)));
    // deleteSql accepts empty conditions, as deleteAllDataFromTable relies on, so this test is
    // what keeps a missing condition from emptying the table.
    auto statement = withCondition.empty() ? std::nullopt
                                           : sql::deleteSql(table, withCondition, conditionFunc);
    if (!statement) {
        logRefused("delete", table);
        return false;
    }
    JTDatabaseUse use(*db_);
    return db_->executeCachedUpdate(statement->text, statement->args);
}

bool JTDBHelper::deleteAllDataFromTable(std::string_view table)
{
    auto statement = sql::deleteSql(table, {}, 1);
    if (!statement) {
        logRefused("delete all", table);
        return false;
    }
    JTDatabaseUse use(*db_);
    return db_->executeUpdate(statement->text);
}

// Reads -----------------------------------------------------------------------------------------

JTDBHelper::Rows JTDBHelper::collectRows(
    std::string_view text, const std::vector<foundation::Value>& args)
{
    Rows rows;
    JTDatabaseUse use(*db_);
    // Declared after the span object, so it is destroyed first and the statement ends while the
    // lock is still held.
    JTDBResultSet rs = db_->executeCachedQuery(text, args);
    while (rs.next())
        rows.push_back(rs.resultDictionary());
    if (rs.failed())
        rows.clear();  // part of an answer would read as the whole of it
    return rows;
}

std::optional<JTDBHelper::Rows> JTDBHelper::selectDataFromTable(
    std::string_view table, std::string_view withColumns, const foundation::Dictionary& conditions)
{
    // The 1 joins conditions with "and". kNoLimit as the start index turns limiting off, so the 0
    // after it does not mean zero rows.
    return selectDataFromTable(table, withColumns, conditions, 1, {}, {}, 0, kNoLimit, 0);
}

std::optional<JTDBHelper::Rows> JTDBHelper::selectDataFromTable(std::string_view table,
    std::string_view withColumns, const foundation::Dictionary& conditions,
    std::string_view groupBy, std::string_view orderBy, std::int64_t orderByFunc)
{
    return selectDataFromTable(
        table, withColumns, conditions, 1, groupBy, orderBy, orderByFunc, kNoLimit, 0);
}

std::optional<JTDBHelper::Rows> JTDBHelper::selectDataFromTable(std::string_view table,
    std::string_view withColumns, const foundation::Dictionary& conditions,
    std::string_view groupBy, std::string_view orderBy, std::int64_t orderByFunc,
    std::int64_t startIndex, std::int64_t count)
{
    return selectDataFromTable(
        table, withColumns, conditions, 1, groupBy, orderBy, orderByFunc, startIndex, count);
}

std::optional<JTDBHelper::Rows> JTDBHelper::selectDataFromTable(std::string_view table,
    std::string_view withColumns, const foundation::Dictionary& conditions,
    std::int64_t conditionFunc, std::string_view groupBy, std::string_view orderBy,
    std::int64_t orderByFunc, std::int64_t startIndex, std::int64_t count)
{
    auto statement = sql::selectSql(table, withColumns, conditions, conditionFunc, groupBy, orderBy,
        orderByFunc, startIndex, count);
    if (!statement) {
        logRefused("select", table);
        return std::nullopt;
    }
    // A failed statement and a query with no matches both give an empty list here; only a refused
    // argument gives nullopt.
    return collectRows(statement->text, statement->args);
}

std::optional<JTDBHelper::Rows> JTDBHelper::searchDataFromTable(
    std::string_view table, std::string_view withColumns, const foundation::Dictionary& conditions)
{
    return search(table, withColumns, conditions, std::nullopt);
}

std::optional<JTDBHelper::Rows> JTDBHelper::searchDataFromTable(std::string_view table,
    std::string_view withColumns, std::string_view corpID, const foundation::Dictionary& conditions)
{
    // Always passes a value, even for an empty corpID, so this form never turns into the search
    // without a corp.
    return search(table, withColumns, conditions, std::string(corpID));
}

std::optional<JTDBHelper::Rows> JTDBHelper::search(std::string_view table,
    std::string_view withColumns, const foundation::Dictionary& conditions,
    const std::optional<std::string>& corpID)
{
    // Checked ahead of the builder so that the log can give the exact reason; logRefused has only
    // its general text.
    if (auto why = sql::searchValueRefusal(conditions)) {
        foundation::logWarning(
            kTag, "search refused (table " + std::string(table.substr(0, 64)) + "): " + *why);
        return std::nullopt;
    }
    auto statement = sql::searchSql(table, withColumns, conditions, corpID);
    if (!statement) {
        logRefused("search", table);
        return std::nullopt;
    }
    return collectRows(statement->text, statement->args);
}

foundation::Value JTDBHelper::executeSql(std::string_view text)
{
    if (text.empty())
        return foundation::Value(false);
    // The test is on the first bytes and knows two spellings. "Select ...", " select ..." and
    // "with ..." go to the update path below and answer a Bool, not rows.
    if (text.starts_with("select") || text.starts_with("SELECT")) {
        foundation::Array rows;
        JTDatabaseUse use(*db_);
        JTDBResultSet rs = db_->executeQuery(text);
        while (rs.next())
            rows.emplace_back(rs.resultDictionary());
        // A failed select answers an empty Array, not false, so the type of the answer depends
        // only on the text.
        if (rs.failed())
            rows.clear();
        return foundation::Value(std::move(rows));
    }
    JTDatabaseUse use(*db_);
    return foundation::Value(db_->executeUpdate(text));
}

// Transactions ----------------------------------------------------------------------------------

void JTDBHelper::executeEventWithMode(
    std::uint64_t mode, const Body& executeBody, const Success& success, const Failure& failure)
{
    auto fail = [&failure] {
        if (failure)
            failure();
    };
    if (!executeBody) {
        fail();
        return;
    }
    if (mode != kModeDeferred && mode != kModeExclusive && mode != kModeExclusiveToo) {
        // Without a BEGIN the body's writes would land one by one and could not be undone.
        foundation::logWarning(kTag, "unknown transaction mode " + std::to_string(mode));
        fail();
        return;
    }
    JTDatabaseUse use(*db_);
    bool rollback = false;
    foundation::Value result;
    // Asked only once the lock is held; before that, the open transaction could be another
    // thread's.
    if (db_->inTransaction()) {
        // An outer runner's body on this thread: it begins and ends the transaction.
        try {
            result = executeBody(*this, rollback);
        } catch (...) {
            rollback = true;
        }
        // Failure here undoes nothing by itself. If an inner body inserts a row and sets its flag,
        // that row is still committed unless the outer body sets its own flag as well. An inner
        // exception also stops here, so the outer body learns of it only through the failure
        // callback.
        if (rollback)
            fail();
        else if (success)
            success(result);
        return;
    }
    bool begun = mode == kModeDeferred ? db_->beginDeferredTransaction() : db_->beginTransaction();
    if (!begun) {
        fail();
        return;
    }
    // Kept apart from rollback only to choose the log text; both lead to the same undo. The
    // exception must not leave this function before the transaction is ended.
    bool threw = false;
    try {
        result = executeBody(*this, rollback);
    } catch (...) {
        threw = true;
    }
    if (rollback || threw) {
        foundation::logWarning(
            kTag, threw ? "事物执行失败: 执行体抛出异常" : "事物执行失败: 执行体执行失败");
        if (db_->inTransaction())
            (void)db_->rollback();
        fail();
        return;
    }
    if (!db_->commit()) {
        // A failed COMMIT leaves the transaction open; end it rather than hold the file.
        if (db_->inTransaction())
            (void)db_->rollback();
        fail();
        return;
    }
    // Runs after the commit, so a runner started from this callback begins a transaction of its
    // own. In the nested case above, success comes before the outer commit, and its writes can
    // still be undone. An exception from the callback is not caught here and passes to the caller.
    if (success)
        success(result);
}

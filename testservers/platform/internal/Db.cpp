// SQLite access for the stand-in platform server. Every value is bound; statements are
// prepared per call (the server's workload is small; the 50,000-contact generator uses one
// transaction so its inserts stay fast).
#include "testservers/platform/internal/Db.h"

#include <sqlite3.h>

#include <cassert>
#include <charconv>
#include <cstdio>

namespace platformserver::internal {

// Runs SQL on one SQLite connection and hands results back as rows whose cells are found by column
// name. The calls with bound values all go through run, which prepares, binds, steps and finalizes
// within the call, so no statement outlives it. Rows hold copies of names and values and stay
// usable afterwards. Failures come back as false or as missing rows, with the message kept in
// lastError_.
const Cell& Row::cell(std::string_view column) const
{
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == column)
            return cells_[i];
    assert(false && "column not selected by the query");
    // Reached when the assert is compiled out by NDEBUG. It is static because the function returns
    // a reference, which must outlive the call.
    static const Cell kNull = nullptr;
    return kNull;
}

int64_t Row::i(std::string_view column) const
{
    const Cell& c = cell(column);
    if (auto v = std::get_if<int64_t>(&c))
        return *v;
    // The cast drops the fraction: 2.9 reads as 2 and -2.9 as -2.
    if (auto v = std::get_if<double>(&c))
        return int64_t(*v);
    if (auto v = std::get_if<std::string>(&c)) {
        // Text that does not start with a number reads as 0, like SQLite's own cast.
        int64_t n = 0;
        // Parsing stops at the first non-digit, so "12abc" gives 12; a number too large for
        // int64_t leaves n at 0.
        std::from_chars(v->data(), v->data() + v->size(), n);
        return n;
    }
    return 0;
}

std::string Row::s(std::string_view column) const
{
    const Cell& c = cell(column);
    if (auto v = std::get_if<std::string>(&c))
        return *v;
    if (auto v = std::get_if<int64_t>(&c))
        return std::to_string(*v);
    // std::to_string prints six decimals, so 1.5 becomes "1.500000".
    if (auto v = std::get_if<double>(&c))
        return std::to_string(*v);
    return {};
}

bool Row::isNull(std::string_view column) const
{
    return std::holds_alternative<std::nullptr_t>(cell(column));
}

std::unique_ptr<Db> Db::open(const std::string& path, std::string* error)
{
    sqlite3* raw = nullptr;
    // SQLite usually hands out a handle even when opening fails, so the message is read from it
    // first and the handle is then closed.
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) {
        if (error)
            *error = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        return nullptr;
    }
    sqlite3_busy_timeout(raw, 5000);
    auto db = std::unique_ptr<Db>(new Db(raw));
    // SQLite keeps this switch per connection, so it has to be set again on each open.
    db->exec("PRAGMA foreign_keys = ON");
    return db;
}

Db::~Db()
{
    sqlite3_close(db_);
}

bool Db::run(std::string_view sql, const std::vector<Cell>& binds, std::vector<Row>* rows)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(db_);
        std::fprintf(stderr, "platformserver: SQL error %s in %.*s\n", lastError_.c_str(),
            int(sql.size()), sql.data());
        return false;
    }
    // SQLite numbers parameters from 1, so binds[0] fills ?1, and a statement that repeats ?1
    // still needs one value. SQLITE_TRANSIENT makes SQLite copy the text.
    for (size_t i = 0; i < binds.size(); ++i) {
        int index = int(i) + 1;
        const Cell& b = binds[i];
        if (auto v = std::get_if<int64_t>(&b))
            sqlite3_bind_int64(stmt, index, *v);
        else if (auto v = std::get_if<double>(&b))
            sqlite3_bind_double(stmt, index, *v);
        else if (auto v = std::get_if<std::string>(&b))
            sqlite3_bind_text(stmt, index, v->data(), int(v->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(stmt, index);
    }
    std::vector<std::string> names;
    int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c)
        names.emplace_back(sqlite3_column_name(stmt, c));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Without a row list the statement is still stepped to its end, which is how exec runs it.
        if (!rows)
            continue;
        std::vector<Cell> cells;
        cells.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                cells.emplace_back(int64_t(sqlite3_column_int64(stmt, c)));
                break;
            case SQLITE_FLOAT:
                cells.emplace_back(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_NULL:
                cells.emplace_back(nullptr);
                break;
            default: {
                // Text and blobs both land here as raw bytes. A zero-length blob yields a null
                // pointer, hence the "" fallback.
                auto data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                cells.emplace_back(
                    std::string(data ? data : "", size_t(sqlite3_column_bytes(stmt, c))));
            }
            }
        }
        rows->emplace_back(names, std::move(cells));
    }
    bool ok = rc == SQLITE_DONE;
    if (!ok) {
        // The message must be copied before the finalize below, while it still belongs to this
        // failure.
        lastError_ = sqlite3_errmsg(db_);
        std::fprintf(stderr, "platformserver: SQL step error %s\n", lastError_.c_str());
    }
    sqlite3_finalize(stmt);
    return ok;
}

bool Db::exec(std::string_view sql, const std::vector<Cell>& binds)
{
    return run(sql, binds, nullptr);
}

bool Db::script(const std::string& sql)
{
    char* message = nullptr;
    // Statements run in order up to the first failure; the ones before it stay applied unless the
    // script opens its own transaction.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        lastError_ = message ? message : "unknown error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::vector<Row> Db::query(std::string_view sql, const std::vector<Cell>& binds)
{
    std::vector<Row> rows;
    run(sql, binds, &rows);
    return rows;
}

std::optional<Row> Db::one(std::string_view sql, const std::vector<Cell>& binds)
{
    // Fetches the full result and keeps its first row, so the query's ORDER BY decides which one
    // wins.
    auto rows = query(sql, binds);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

int64_t Db::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}
int Db::changes() const
{
    return sqlite3_changes(db_);
}

}  // namespace platformserver::internal

// A thin SQLite wrapper for the stand-in platform server: one connection, bound values only,
// rows as named cells. Not thread-safe: the server holds its state lock around every use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace platformserver::internal {

using Cell = std::variant<std::nullptr_t, int64_t, double, std::string>;

class Row {
public:
    Row(std::vector<std::string> names, std::vector<Cell> cells)
        : names_(std::move(names))
        , cells_(std::move(cells))
    {
    }

    // Look-ups by column name; a missing column or NULL answers 0 or "". Asserts on a name
    // the query did not select (a programmer error).
    [[nodiscard]] int64_t i(std::string_view column) const;
    [[nodiscard]] std::string s(std::string_view column) const;
    [[nodiscard]] bool isNull(std::string_view column) const;

private:
    [[nodiscard]] const Cell& cell(std::string_view column) const;

    std::vector<std::string> names_;
    std::vector<Cell> cells_;
};

class Db {
public:
    // Opens `path` (":memory:" for a private in-memory database); nullptr and `error` set on
    // failure.
    [[nodiscard]] static std::unique_ptr<Db> open(const std::string& path, std::string* error);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Runs one statement with bound values; false on an SQL error (logged to stderr).
    bool exec(std::string_view sql, const std::vector<Cell>& binds = {});
    // Runs a script of statements without binds (schema creation); false on error.
    bool script(const std::string& sql);
    [[nodiscard]] std::vector<Row> query(std::string_view sql, const std::vector<Cell>& binds = {});
    [[nodiscard]] std::optional<Row> one(std::string_view sql, const std::vector<Cell>& binds = {});
    [[nodiscard]] int64_t lastInsertId() const;
    [[nodiscard]] int changes() const;
    [[nodiscard]] const std::string& lastError() const { return lastError_; }

private:
    explicit Db(sqlite3* db)
        : db_(db)
    {
    }
    bool run(std::string_view sql, const std::vector<Cell>& binds, std::vector<Row>* rows);

    sqlite3* db_;
    std::string lastError_;
};

}  // namespace platformserver::internal

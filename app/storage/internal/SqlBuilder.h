// The SQL texts of JTDBHelper, built apart from any connection so that they can be checked
// word for word. Values never enter a text: they travel in `args`, bound in the order the
// placeholders appear, which is the insertion order of the dictionaries. Names (tables,
// columns, condition keys) do enter the text, so every builder checks them first and answers
// nullopt for a name that is not a plain identifier.
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage::internal {

struct Sql {
    std::string text;
    std::vector<foundation::Value> args;
};

// The largest signed 64-bit value: a select start index that means "no limit".
inline constexpr std::int64_t kNoLimitStart = INT64_MAX;

// [A-Za-z_][A-Za-z0-9_]*
[[nodiscard]] bool isIdentifier(std::string_view name);
// "*", or identifiers (each may be a one-argument function such as count(*), and may carry
// "as alias") separated by commas; blanks around items are allowed.
[[nodiscard]] bool isColumnList(std::string_view columns);
// A column definition such as "'ID' text primary key" or "'n' integer default(0)": one column
// name, one type and constraints from the fixed lists of ColumnDefinition.h.
[[nodiscard]] bool isColumnDefinition(std::string_view definition);

// What createTable (forCreate) or addColumn appends to a column definition: a default by its
// exact lower-case ending ("text": NOT NULL DEFAULT '', "integer", "real", "numeric": NOT NULL
// DEFAULT 0, else DEFAULT 0 for create and nothing for add), and nothing when the definition
// sets its own DEFAULT.
[[nodiscard]] std::string_view definitionSuffix(std::string_view definition, bool forCreate);

[[nodiscard]] std::optional<std::string> tableCountSql(std::string_view table);
[[nodiscard]] std::optional<std::string> createTableSql(
    std::string_view table, const std::vector<std::string>& columns);
[[nodiscard]] std::optional<std::string> createIndexSql(
    std::string_view table, std::string_view column);
[[nodiscard]] std::optional<std::string> addColumnSql(
    std::string_view definition, std::string_view table);
[[nodiscard]] std::optional<Sql> insertSql(
    const foundation::Dictionary& data, std::string_view table);
// Appends the WHERE clause of `conditions` (nothing for none); false for a bad key.
[[nodiscard]] bool appendWhere(
    Sql& sql, const foundation::Dictionary& conditions, std::int64_t conditionFunc);
[[nodiscard]] std::optional<Sql> selectSql(std::string_view table, std::string_view columns,
    const foundation::Dictionary& conditions, std::int64_t conditionFunc, std::string_view groupBy,
    std::string_view orderBy, std::int64_t orderByFunc, std::int64_t startIndex,
    std::int64_t count);
// SQLite's limit on a LIKE pattern, in bytes (SQLITE_MAX_LIKE_PATTERN_LENGTH): a longer one
// fails the whole statement.
inline constexpr std::size_t kMaxLikePatternBytes = 50000;

// Why the condition values cannot be searched for, or nullopt when they can: a value holding NUL
// (LIKE stops reading the pattern there, so it would match every row) or one whose pattern
// ("%", the escaped value, "%") is longer than kMaxLikePatternBytes.
[[nodiscard]] std::optional<std::string> searchValueRefusal(
    const foundation::Dictionary& conditions);
// Every condition value is searched for literally as a part of its column; with a corp id, the
// rows of that corp only (with or without conditions). nullopt for a bad name or a value that
// searchValueRefusal refuses.
[[nodiscard]] std::optional<Sql> searchSql(std::string_view table, std::string_view columns,
    const foundation::Dictionary& conditions, const std::optional<std::string>& corpID);
[[nodiscard]] std::optional<Sql> updateSql(const foundation::Dictionary& data,
    std::string_view table, const foundation::Dictionary& conditions, std::int64_t conditionFunc);
[[nodiscard]] std::optional<Sql> deleteSql(
    std::string_view table, const foundation::Dictionary& conditions, std::int64_t conditionFunc);
// The two statements of an upsert: the key-only insert and the update of every column.
[[nodiscard]] std::optional<Sql> mergeInsertSql(
    std::string_view table, std::string_view key, const foundation::Value& keyValue);
[[nodiscard]] std::optional<Sql> mergeUpdateSql(
    const foundation::Dictionary& data, std::string_view table, std::string_view key);

// `text` with "\", "%" and "_" escaped by "\" for a LIKE ... ESCAPE '\' pattern.
[[nodiscard]] std::string escapeLike(std::string_view text);

}  // namespace storage::internal

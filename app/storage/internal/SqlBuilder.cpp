// SQL texts of the builder. The texts keep the exact spacing the stores were written against
// (golden tests pin them); names are checked before they are written into a text.
#include "app/storage/internal/SqlBuilder.h"

#include "app/storage/internal/ColumnDefinition.h"

#include <array>
#include <cctype>

namespace storage::internal {
namespace {

bool isIdentStart(char c)
{
    // The cast is needed because std::isalpha takes an int that must be EOF or fit an unsigned
    // char; a negative char passed straight in would be undefined behaviour.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Narrows the view without copying, so the result points into the caller's characters and lives
// only as long as they do. A text of blanks alone comes back empty.
std::string_view trim(std::string_view s)
{
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    // The size test must come first: for a text shorter than the suffix the subtraction would wrap
    // around and substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// One item of a column list: "*", name, name(*), name(name), each with an optional "as name".
bool isColumnItem(std::string_view item)
{
    item = trim(item);
    // Only the all-lower and all-upper spellings split off an alias; "n As m" stays whole and then
    // fails as an identifier. In "count(*) as n" the match is at 8, so the alias starts at 8 + 4 =
    // 12.
    std::size_t as = item.find(" as ");
    if (as == std::string_view::npos)
        as = item.find(" AS ");
    if (as != std::string_view::npos) {
        if (!isIdentifier(trim(item.substr(as + 4))))
            return false;
        item = trim(item.substr(0, as));
    }
    if (item == "*")
        return true;
    std::size_t open = item.find('(');
    if (open == std::string_view::npos)
        return isIdentifier(item);
    // back() is defined here because the item holds at least the "(" just found.
    if (item.back() != ')')
        return false;
    // With "(" at open and ")" at the end, the size is at least open + 2, so the length cannot
    // wrap. "count(*)" has size 8 and open 5, which leaves 8 - 5 - 2 = 1 character, "*". A nested
    // call fails, since its inner text is no identifier.
    std::string_view inner = trim(item.substr(open + 1, item.size() - open - 2));
    return isIdentifier(trim(item.substr(0, open))) && (inner == "*" || isIdentifier(inner));
}

// The text a search value is matched as.
std::string searchText(const foundation::Value& value)
{
    return value.isString() ? value.string() : value.description();
}

std::string_view conjunction(std::int64_t conditionFunc)
{
    // Any non-zero value joins with "and"; only 0 gives "or".
    return conditionFunc ? "and" : "or";
}

}  // namespace

bool isIdentifier(std::string_view name)
{
    // The empty test guards front(), which is undefined on an empty view.
    if (name.empty() || !isIdentStart(name.front()))
        return false;
    for (char c : name) {
        if (!isIdentChar(c))
            return false;
    }
    return true;
}

bool isColumnList(std::string_view columns)
{
    // Without a comma, substr(0, npos) takes the whole rest, which is then the last item. An empty
    // item is refused, so "a,,b", "a," and an empty list all fail. Commas inside parentheses split
    // too, which is why "f(a,b)" is refused at "f(a".
    while (true) {
        std::size_t comma = columns.find(',');
        if (!isColumnItem(columns.substr(0, comma)))
            return false;
        if (comma == std::string_view::npos)
            return true;
        columns.remove_prefix(comma + 1);
    }
}

bool isColumnDefinition(std::string_view definition)
{
    return parseColumnDefinition(definition).has_value();
}

// The returned views point at string literals, so they stay valid after the definition is gone.
std::string_view definitionSuffix(std::string_view definition, bool forCreate)
{
    // A second DEFAULT would replace the caller's own.
    if (auto parsed = parseColumnDefinition(definition); parsed && parsed->hasDefault)
        return "";
    // Only the very end of the definition counts: "'name' text" matches here, while "'ID' text
    // primary key" does not and falls through to the last line.
    if (endsWith(definition, "text"))
        return " NOT NULL DEFAULT ''";
    for (std::string_view ending :
        { "integer", "real", "numeric", "integer primary key autoincrement" }) {
        if (endsWith(definition, ending))
            return " NOT NULL DEFAULT 0";
    }
    return forCreate ? " DEFAULT 0" : "";
}

std::optional<std::string> tableCountSql(std::string_view table)
{
    // The name is written as a quoted literal, not bound, because this text travels without an
    // argument list. The identifier check admits no quote that could end the literal early.
    if (!isIdentifier(table))
        return std::nullopt;
    std::string sql = "select count(*)            from sqlite_master            where type "
                      "='table' and name = '";
    sql += table;
    sql += "'";
    return sql;
}

std::optional<std::string> createTableSql(
    std::string_view table, const std::vector<std::string>& columns)
{
    if (!isIdentifier(table))
        return std::nullopt;
    std::string definitions;
    // One refused definition refuses the whole table. The columns "'a' text" and "'b' integer"
    // become "'a' text NOT NULL DEFAULT '', 'b' integer NOT NULL DEFAULT 0".
    for (const std::string& column : columns) {
        if (!isColumnDefinition(column))
            return std::nullopt;
        if (!definitions.empty())
            definitions += ", ";
        definitions += column;
        definitions += definitionSuffix(column, true);
    }
    std::string sql = "CREATE TABLE ";
    sql += table;
    sql += "(" + definitions + ")";
    return sql;
}

std::optional<std::string> createIndexSql(std::string_view table, std::string_view column)
{
    if (!isIdentifier(table) || !isIdentifier(column))
        return std::nullopt;
    // For table "task" and column "corpID" the text is "CREATE INDEX task_corpID_idx ON
    // task(corpID)".
    std::string t(table), c(column);
    return "CREATE INDEX " + t + "_" + c + "_idx ON " + t + "(" + c + ")";
}

std::optional<std::string> addColumnSql(std::string_view definition, std::string_view table)
{
    if (!isIdentifier(table) || !isColumnDefinition(definition))
        return std::nullopt;
    std::string sql = "alter table ";
    sql += table;
    sql += " add ";
    sql += definition;
    // This blank is written whatever follows. The suffixes begin with a blank of their own, so a
    // text column gets two spaces before NOT NULL, and a definition without a suffix ends in one
    // trailing space.
    sql += " ";
    sql += definitionSuffix(definition, false);
    return sql;
}

std::optional<Sql> insertSql(const foundation::Dictionary& data, std::string_view table)
{
    // Empty data must be refused here: the closing step below overwrites the last character of
    // both lists, which would then be the opening parenthesis.
    if (!isIdentifier(table) || data.empty())
        return std::nullopt;
    Sql sql;
    sql.args.reserve(data.size());
    std::string columns = " (";
    std::string values = " (";
    // Columns, placeholders and arguments grow in the same pass, which keeps the nth "?" matched
    // to the nth column.
    for (const auto& [key, value] : data) {
        if (!isIdentifier(key))
            return std::nullopt;
        columns += key;
        columns += ',';
        values += "?,";
        sql.args.push_back(value);
    }
    // Each pass left a trailing comma, which now becomes the closing parenthesis. Columns a and b
    // give " (a,b)" and " (?,?)", so the final text has two spaces after "values".
    columns.back() = ')';
    values.back() = ')';
    sql.text.reserve(16 + table.size() + columns.size() + values.size());
    sql.text = "insert into ";
    sql.text += table;
    sql.text += columns;
    sql.text += " values ";
    sql.text += values;
    return sql;
}

// On false the text and arguments may already hold part of the clause, so the caller must drop the
// whole Sql, as the builders here do by answering nullopt.
bool appendWhere(Sql& sql, const foundation::Dictionary& conditions, std::int64_t conditionFunc)
{
    // Without conditions the statement stays unrestricted, so an update or delete built on it
    // covers every row of the table.
    if (conditions.empty())
        return true;
    std::string_view c = conjunction(conditionFunc);
    sql.text += " where ";
    for (const auto& [rawKey, value] : conditions) {
        std::string_view k = trim(rawKey);
        // Only a lower-case "in" after a blank is recognised. The key "id in" with two items gives
        // " id in (?,?) " followed by the conjunction, and each item becomes an argument of its
        // own.
        if (endsWith(k, " in")) {
            if (!isIdentifier(trim(k.substr(0, k.size() - 3))))
                return false;
            sql.text += " ";
            sql.text += k;
            sql.text += " (";
            const foundation::Array& items = value.array();
            for (const foundation::Value& item : items) {
                sql.text += "?,";
                sql.args.push_back(item);
            }
            // An empty list stays "()": SQLite reads it as a list that matches nothing.
            if (!items.empty())
                sql.text.pop_back();
            sql.text += ") ";
            sql.text += c;
            continue;
        }
        // The two-character operators must come before the single ones: if "=" were tried first on
        // "n<=", the column would be "n<" and the key would be refused. The blank in " like" keeps
        // a column named "unlike" from being taken for an operator.
        static constexpr std::array<std::string_view, 7> kOperators
            = { " like", "<=", ">=", "<>", "=", "<", ">" };
        std::string_view column = k;
        bool hasOperator = false;
        for (std::string_view op : kOperators) {
            if (endsWith(k, op)) {
                column = trim(k.substr(0, k.size() - op.size()));
                hasOperator = true;
                break;
            }
        }
        if (!isIdentifier(column))
            return false;
        // The trimmed key goes in whole, operator included; the column part was cut out only to be
        // checked.
        sql.text += " ";
        sql.text += k;
        sql.text += hasOperator ? " ? " : " = ? ";
        sql.text += c;
        sql.args.push_back(value);
    }
    // Every term ends with the conjunction, so the last one is cut off. Keys "a" and "b>=" joined
    // by "and" give " where  a = ? and b>= ? ", trailing blank included.
    sql.text.resize(sql.text.size() - c.size());
    return true;
}

std::optional<Sql> selectSql(std::string_view table, std::string_view columns,
    const foundation::Dictionary& conditions, std::int64_t conditionFunc, std::string_view groupBy,
    std::string_view orderBy, std::int64_t orderByFunc, std::int64_t startIndex, std::int64_t count)
{
    if (!isIdentifier(table))
        return std::nullopt;
    if (columns.empty())
        columns = "*";
    if (!isColumnList(columns))
        return std::nullopt;
    Sql sql;
    sql.text = "select ";
    sql.text += columns;
    sql.text += " from ";
    sql.text += table;
    if (!appendWhere(sql, conditions, conditionFunc))
        return std::nullopt;
    if (!groupBy.empty()) {
        if (!isColumnList(groupBy))
            return std::nullopt;
        sql.text += " group by ";
        sql.text += groupBy;
    }
    if (!orderBy.empty()) {
        if (!isColumnList(orderBy))
            return std::nullopt;
        sql.text += " order by ";
        sql.text += orderBy;
        // The direction is written once, after the whole list, so in SQL it belongs to the last
        // item: "a,b" with 1 gives "a,b desc", which sorts a ascending.
        sql.text += orderByFunc == 1 ? " desc" : " asc";
    }
    // SQLite reads the two-number form as offset, then count: start 20 and count 10 give " limit
    // 20, 10", which skips 20 rows. A count of 0 or less means no limit.
    if (startIndex != kNoLimitStart && count > 0)
        sql.text += " limit " + std::to_string(startIndex) + ", " + std::to_string(count);
    return sql;
}

std::string escapeLike(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // The backslash is escaped as well, or one in the value would act on the character after
        // it. "50%_a" becomes "50\%\_a". Going byte by byte suits UTF-8, whose multi-byte
        // characters contain none of these three bytes.
        if (ch == '\\' || ch == '%' || ch == '_')
            out += '\\';
        out += ch;
    }
    return out;
}

std::optional<std::string> searchValueRefusal(const foundation::Dictionary& conditions)
{
    for (const auto& [key, value] : conditions) {
        std::string text = searchText(value);
        std::string_view name = trim(key);
        // The key is quoted in the message only when it is a plain identifier.
        std::string column = isIdentifier(name) ? "column " + std::string(name) : "a column";
        if (text.find('\0') != std::string::npos)
            return "the value for " + column + " holds a NUL character";
        // The pattern is the escaped value between two "%".
        std::size_t patternBytes = escapeLike(text).size() + 2;
        // The size is taken after escaping: 49998 plain bytes make exactly 50000 and pass, while
        // 25000 "%" characters double to 50000 and fail at 50002.
        if (patternBytes > kMaxLikePatternBytes) {
            return "the value for " + column + " makes a pattern of " + std::to_string(patternBytes)
                + " bytes, over the limit of " + std::to_string(kMaxLikePatternBytes);
        }
    }
    return std::nullopt;
}

std::optional<Sql> searchSql(std::string_view table, std::string_view columns,
    const foundation::Dictionary& conditions, const std::optional<std::string>& corpID)
{
    if (!isIdentifier(table))
        return std::nullopt;
    if (columns.empty())
        columns = "*";
    // The reason is dropped here; a caller that wants to report it calls searchValueRefusal
    // itself.
    if (!isColumnList(columns) || searchValueRefusal(conditions))
        return std::nullopt;
    Sql sql;
    sql.text = "select ";
    sql.text += columns;
    sql.text += " from ";
    sql.text += table;
    std::string terms;
    for (const auto& [rawKey, value] : conditions) {
        std::string_view k = trim(rawKey);
        // Keys are bare column names here; the operator endings that appendWhere accepts are
        // refused.
        if (!isIdentifier(k))
            return std::nullopt;
        if (!terms.empty())
            terms += " or ";
        terms += k;
        terms += " LIKE '%' || ? || '%' ESCAPE '\\'";
        sql.args.emplace_back(escapeLike(searchText(value)));
    }
    if (corpID && terms.empty()) {
        sql.text += " where corpID = ?";
        sql.args.emplace_back(*corpID);
    } else if (corpID) {
        // The parentheses are needed because "and" binds tighter than "or": without them the corp
        // would restrict only the last term. Its placeholder comes last, so its argument is added
        // after the search values.
        sql.text += " where (" + terms + ") and corpID = ?";
        sql.args.emplace_back(*corpID);
    } else if (!terms.empty()) {
        sql.text += " where " + terms;
    }
    return sql;
}

std::optional<Sql> updateSql(const foundation::Dictionary& data, std::string_view table,
    const foundation::Dictionary& conditions, std::int64_t conditionFunc)
{
    if (!isIdentifier(table) || data.empty())
        return std::nullopt;
    Sql sql;
    sql.text = "update ";
    sql.text += table;
    sql.text += " set";
    for (const auto& [key, value] : data) {
        if (!isIdentifier(key))
            return std::nullopt;
        sql.text += " ";
        sql.text += key;
        sql.text += " = ?,";
        sql.args.push_back(value);
    }
    // Drops the comma after the last column; data was checked as non-empty, so there is one. The
    // where arguments are then added behind the set values, matching the placeholder order.
    sql.text.pop_back();
    if (!appendWhere(sql, conditions, conditionFunc))
        return std::nullopt;
    return sql;
}

std::optional<Sql> deleteSql(
    std::string_view table, const foundation::Dictionary& conditions, std::int64_t conditionFunc)
{
    if (!isIdentifier(table))
        return std::nullopt;
    Sql sql;
    sql.text = "delete from ";
    sql.text += table;
    if (!appendWhere(sql, conditions, conditionFunc))
        return std::nullopt;
    return sql;
}

std::optional<Sql> mergeInsertSql(
    std::string_view table, std::string_view key, const foundation::Value& keyValue)
{
    if (!isIdentifier(table) || !isIdentifier(key))
        return std::nullopt;
    Sql sql;
    // Only the key is given, so the other columns start at their defaults; a NOT NULL column
    // without a default would make the insert fail.
    sql.text = "insert into " + std::string(table) + " (" + std::string(key) + ") values (?)";
    sql.args.push_back(keyValue);
    return sql;
}

std::optional<Sql> mergeUpdateSql(
    const foundation::Dictionary& data, std::string_view table, std::string_view key)
{
    if (!isIdentifier(table) || !isIdentifier(key) || data.empty())
        return std::nullopt;
    Sql sql;
    sql.text = "update ";
    sql.text += table;
    sql.text += " set";
    for (const auto& [column, value] : data) {
        if (!isIdentifier(column))
            return std::nullopt;
        sql.text += " ";
        sql.text += column;
        sql.text += "=?,";
        sql.args.push_back(value);
    }
    // Turns the last comma into the blank before "where": columns a and b give "set a=?, b=? where
    // " and then the key.
    sql.text.back() = ' ';
    sql.text += "where ";
    sql.text += key;
    sql.text += "=?";
    // The key's value is taken from the data itself and bound last, for the placeholder after
    // "where".
    sql.args.push_back(data.get(key));
    return sql;
}

}  // namespace storage::internal

// Small pieces the contacts store's files share: bound statements with row callbacks, id checks
// and the mapping of ContactTable rows onto JTContacter.
#pragma once

#include "app/api/models/JTModels.h"
#include "app/storage/JTDatabase.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace contacts::internal {

// Rows of one insert gathered into statements of kRowsPerStatement rows each: a large batch
// spends most of its time per statement, not per row. What is left when flushed goes one row a
// statement. Owner thread, inside a use of the connection.
class PendingRows {
public:
    static constexpr std::size_t kRowsPerStatement = 16;

    // `head` is "INSERT INTO t(columns) VALUES", `values` the "(?,...)" of one row holding
    // `width` placeholders.
    PendingRows(std::string_view head, std::string_view values, std::size_t width);
    // Takes the row's `width` values (moved out of `row`, which is left empty); false when a
    // statement it ran failed.
    [[nodiscard]] bool add(JTDatabase& db, std::vector<foundation::Value>& row);
    // Writes every pending row; false when one failed.
    [[nodiscard]] bool flush(JTDatabase& db);

private:
    std::string single_;
    std::string multiple_;
    std::size_t width_;
    std::vector<foundation::Value> pending_;
};

using Args = std::vector<foundation::Value>;

// A statement that takes a list of ids takes at most this many, well under SQLite's limit of
// bound values.
inline constexpr std::size_t kIdsPerStatement = 500;

// Calls `span(start, n)` for consecutive runs of at most kIdsPerStatement of `count` items, in
// order. A `span` that answers bool stops the walk with false; true when every run was taken.
template <class Span> bool forEachIdSpan(std::size_t count, Span&& span)
{
    for (std::size_t start = 0; start < count; start += kIdsPerStatement) {
        const std::size_t n = std::min(kIdsPerStatement, count - start);
        if constexpr (std::is_void_v<std::invoke_result_t<Span&, std::size_t, std::size_t>>)
            span(start, n);
        else if (!span(start, n))
            return false;
    }
    return true;
}
using RowFn = std::function<void(const JTDBResultSet& row)>;

// A bound update inside a use; false when it failed. A statement that ran counts as a change.
[[nodiscard]] bool update(
    JTDatabase& db, std::string_view sql, std::span<const foundation::Value> args);
// A bound query inside a use; false when it failed part-way or did not prepare (the rows seen
// so far have been handed to `onRow`).
bool query(JTDatabase& db, std::string_view sql, std::span<const foundation::Value> args,
    const RowFn& onRow);

// Every row of a bound query mapped through `read`, inside a use of the connection (nested in
// the caller's, if any); empty when the file cannot open. A query that fails part-way keeps the
// rows read before it, as query() does. Steps the rows itself so `read` inlines.
template <class Read>
auto readRows(JTDatabase& db, std::string_view sql, std::span<const foundation::Value> args,
    Read&& read) -> std::vector<std::invoke_result_t<Read&, const JTDBResultSet&>>
{
    std::vector<std::invoke_result_t<Read&, const JTDBResultSet&>> out;
    JTDatabaseUse use(db);
    if (!use.ok())
        return out;
    JTDBResultSet rows = db.executeCachedQuery(sql, args);
    while (rows.next())
        out.push_back(read(rows));
    return out;
}

// The first row of a bound query mapped through `read`, as readRows(); nullopt when there is no
// row or the file cannot open.
template <class Read>
auto readFirst(JTDatabase& db, std::string_view sql, std::span<const foundation::Value> args,
    Read&& read) -> std::optional<std::invoke_result_t<Read&, const JTDBResultSet&>>
{
    JTDatabaseUse use(db);
    if (!use.ok())
        return std::nullopt;
    JTDBResultSet rows = db.executeCachedQuery(sql, args);
    if (!rows.next())
        return std::nullopt;
    return read(rows);
}

// The process-wide count behind JTContactsDatabase::changeCount(). noteChange() runs after each
// write statement and again after each transaction ends, so the count moves once more after a
// transaction's rows are visible to other connections.
void noteChange();
[[nodiscard]] std::uint64_t changeCount();

// A corp or department id written as text: an optional sign and decimal digits only.
[[nodiscard]] std::optional<std::int64_t> parseNumber(std::string_view text);
// "?,?,?" for n values.
[[nodiscard]] std::string placeholders(std::size_t n);

// The ContactTable columns every person read selects, in order, prefixed by `table` + ".".
[[nodiscard]] std::string contactColumns(std::string_view table = "");
// The person of a row selected with contactColumns() (optionally followed by deptName and
// duty). `splitOrgs` turns the stored text into an Array of texts.
[[nodiscard]] std::shared_ptr<JTContacter> contactFromRow(
    const JTDBResultSet& row, bool splitOrgs, bool withDeptAndDuty);

// The membership in `corp` of a row whose columns 1 to 5 are belongDeptID, priority, duty,
// position and listPriority.
[[nodiscard]] std::shared_ptr<JTContacterDeptInfo> membershipFromRow(
    const JTDBResultSet& row, std::int64_t corp);

// The capitals of an ASCII pinyin, in order; nullopt when it holds a non-ASCII byte.
[[nodiscard]] std::optional<std::string> shortPinYin(std::string_view pinYin);
// `orgs` as stored: a text as it is, a list joined with ","; nullopt when absent.
[[nodiscard]] std::optional<std::string> joinedOrgs(const foundation::Value& orgs);

}  // namespace contacts::internal

// The row cursor that JTDatabase queries return. A result set made from a statement that did not
// prepare is empty: next() answers false at once. Use it on the thread that holds the
// connection, and before the connection's outermost close (after it the cursor reads as empty).
#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace storage::internal {
struct Statement;
}

class JTDBResultSet {
public:
    // `statement` may be null (the query did not prepare).
    explicit JTDBResultSet(std::shared_ptr<storage::internal::Statement> statement);
    JTDBResultSet() = delete;  // a result set always wraps a cursor, empty or not
    ~JTDBResultSet();
    JTDBResultSet(const JTDBResultSet&) = delete;
    JTDBResultSet& operator=(const JTDBResultSet&) = delete;
    JTDBResultSet(JTDBResultSet&&) noexcept;
    JTDBResultSet& operator=(JTDBResultSet&&) noexcept;

    // Advances to the next row; false at the end, on an error and for an empty cursor. Reaching
    // the end releases the statement.
    [[nodiscard]] bool next();
    void close();
    // True when a step failed (a damaged file, a lost lock) rather than reaching the end: the
    // rows read so far are then not the whole answer.
    [[nodiscard]] bool failed() const { return failed_; }

    [[nodiscard]] std::int32_t columnCount() const;
    // The current row: integers as Int64, reals as Double, blobs as Data, text as String, NULL
    // as the Null value; keys in column order.
    [[nodiscard]] foundation::Dictionary resultDictionary() const;
    [[nodiscard]] std::string stringForColumn(std::string_view name) const;
    [[nodiscard]] std::string stringForColumnIndex(std::int32_t index) const;
    // The same text without a copy: valid until this cursor moves or closes ("" for NULL and an
    // unknown column).
    [[nodiscard]] std::string_view textForColumnIndex(std::int32_t index) const;
    [[nodiscard]] std::string UTF8StringForColumnName(std::string_view name) const;
    [[nodiscard]] std::int64_t longLongIntForColumnIndex(std::int32_t index) const;
    // The column's value as in resultDictionary(); absent for an unknown column.
    [[nodiscard]] foundation::Value objectForColumnName(std::string_view name) const;
    // The column's real value read as seconds since 1970.
    [[nodiscard]] foundation::Date dateForColumn(std::string_view name) const;
    [[nodiscard]] foundation::Data dataForColumn(std::string_view name) const;

private:
    [[nodiscard]] int indexOf(std::string_view name) const;
    [[nodiscard]] foundation::Value valueAt(int index) const;

    std::shared_ptr<storage::internal::Statement> statement_;
    bool failed_ = false;
};

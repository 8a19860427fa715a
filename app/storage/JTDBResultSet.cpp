// Row cursor over a prepared statement; forwards to SQLite's column readers.
#include "app/storage/JTDBResultSet.h"

#include "app/storage/internal/Statement.h"

#include <sqlite3.h>

#include <utility>

using storage::internal::Statement;

// Steps one prepared statement and turns the current row's columns into the program's own types.
// next() must have returned true before a row is read. Lookups by name go through indexOf, whose
// -1 for an unknown name is turned away by the index checks of the readers. The statement is held
// until close(), which next() also calls at the end or on an error; from then on the readers give
// empty or zero results.
JTDBResultSet::JTDBResultSet(std::shared_ptr<Statement> statement)
    : statement_(std::move(statement))
{
}

JTDBResultSet::~JTDBResultSet()
{
    close();
}

// Moving leaves the other cursor's pointer null, so it reads as empty and its destructor releases
// nothing.
JTDBResultSet::JTDBResultSet(JTDBResultSet&& other) noexcept
    : statement_(std::move(other.statement_))
    , failed_(other.failed_)
{
}

JTDBResultSet& JTDBResultSet::operator=(JTDBResultSet&& other) noexcept
{
    if (this != &other) {
        // Lets go of the old statement first; plain assignment would drop the reference without
        // calling release().
        close();
        statement_ = std::move(other.statement_);
        failed_ = other.failed_;
    }
    return *this;
}

bool JTDBResultSet::next()
{
    if (!statement_ || !statement_->stmt)
        return false;
    // The first call lands on the first row, as a new cursor stands before it.
    int rc = sqlite3_step(statement_->stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Set before the close so that failed() can still tell an error from the end. The close also
    // matters: SQLite may start a finished statement again when it is stepped once more, whereas a
    // null statement_ keeps next() at false.
    failed_ = rc != SQLITE_DONE;
    close();
    return false;
}

void JTDBResultSet::close()
{
    if (statement_)
        statement_->release();
    // Drops just this reference, as the connection's cache may hold another. A second close()
    // finds null and does nothing.
    statement_.reset();
}

std::int32_t JTDBResultSet::columnCount() const
{
    return statement_ && statement_->stmt ? sqlite3_column_count(statement_->stmt) : 0;
}

int JTDBResultSet::indexOf(std::string_view name) const
{
    if (!statement_ || !statement_->stmt)
        return -1;
    const std::vector<std::string>& names = statement_->names();
    // An exact match wins over an earlier one that differs in case: with columns "ID" and "id",
    // "id" gives 1 while "Id" falls through to the second loop and gives 0.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return static_cast<int>(i);
    }
    // Column names compare without case as a fallback, as SQLite itself does.
    std::string wanted(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (sqlite3_stricmp(wanted.c_str(), names[i].c_str()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

foundation::Value JTDBResultSet::valueAt(int index) const
{
    // Valid indexes run from 0 to the column count less one: with 3 columns, 3 gives an absent
    // Value, which differs from the Null value of an SQL NULL.
    if (index < 0 || !statement_ || !statement_->stmt
        || static_cast<std::size_t>(index) >= statement_->names().size())
        return {};
    sqlite3_stmt* stmt = statement_->stmt;
    // The type is asked before any read, because a converting read can leave it undefined.
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return foundation::Value(static_cast<long long>(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
        return foundation::Value(sqlite3_column_double(stmt, index));
    case SQLITE_BLOB: {
        auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, index));
        int size = sqlite3_column_bytes(stmt, index);
        return foundation::Value(foundation::Data(bytes, bytes + size));
    }
    case SQLITE_TEXT: {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        // Asked after the text call, so the size is that of the UTF-8 form; using it keeps any NUL
        // inside the text.
        int size = sqlite3_column_bytes(stmt, index);
        return foundation::Value(std::string_view(text, static_cast<std::size_t>(size)));
    }
    default:
        return foundation::Value::null();
    }
}

foundation::Dictionary JTDBResultSet::resultDictionary() const
{
    if (!statement_ || !statement_->stmt)
        return {};
    const std::vector<std::string>& names = statement_->names();
    std::vector<foundation::Dictionary::Entry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        entries.emplace_back(names[i], valueAt(static_cast<int>(i)));
    return foundation::Dictionary::fromEntries(std::move(entries));
}

std::string JTDBResultSet::stringForColumnIndex(std::int32_t index) const
{
    return std::string(textForColumnIndex(index));
}

std::string_view JTDBResultSet::textForColumnIndex(std::int32_t index) const
{
    // columnCount() is 0 for a closed cursor, so this test also guards the use of statement_
    // below.
    if (index < 0 || index >= columnCount())
        return {};
    sqlite3_stmt* stmt = statement_->stmt;
    // NULL reads as no text at all (sqlite3_column_text answers a null pointer for it).
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    if (!text)
        return {};
    return { text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)) };
}

std::string JTDBResultSet::stringForColumn(std::string_view name) const
{
    return stringForColumnIndex(indexOf(name));
}

std::string JTDBResultSet::UTF8StringForColumnName(std::string_view name) const
{
    return stringForColumn(name);
}

std::int64_t JTDBResultSet::longLongIntForColumnIndex(std::int32_t index) const
{
    if (index < 0 || index >= columnCount())
        return 0;
    // SQLite converts other types: the text "12abc" gives 12 and NULL gives 0, so a 0 does not
    // prove that a number was stored.
    return sqlite3_column_int64(statement_->stmt, index);
}

foundation::Value JTDBResultSet::objectForColumnName(std::string_view name) const
{
    return valueAt(indexOf(name));
}

foundation::Date JTDBResultSet::dateForColumn(std::string_view name) const
{
    int index = indexOf(name);
    // A closed cursor also ends here, since indexOf answers -1 for it, so statement_ is not null
    // below.
    if (index < 0)
        return {};
    return foundation::Date { sqlite3_column_double(statement_->stmt, index) };
}

foundation::Data JTDBResultSet::dataForColumn(std::string_view name) const
{
    return valueAt(indexOf(name)).data();
}

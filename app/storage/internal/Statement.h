// A prepared statement shared between the connection that made it and the result set reading
// it. The connection finalises every statement at its outermost close and nulls the handle, so
// a result set that outlives the close reads as empty instead of touching freed memory.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace storage::internal {

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    bool cached = false;  // owned by the connection's cache: reset, not finalised, when done
    bool inUse = false;  // a cached statement handed out and not yet given back
    // Column names, read once: they stay the same for every use of one prepared text.
    std::vector<std::string> columnNames;

    const std::vector<std::string>& names()
    {
        if (columnNames.empty() && stmt) {
            int n = sqlite3_column_count(stmt);
            columnNames.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                const char* name = sqlite3_column_name(stmt, i);
                columnNames.emplace_back(name ? name : "");
            }
        }
        return columnNames;
    }

    // Gives the statement back: a cached one is reset for the next use, another finalised.
    void release()
    {
        if (!stmt)
            return;
        if (cached) {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            inUse = false;
        } else {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
    }
    void finalize()
    {
        if (stmt)
            sqlite3_finalize(stmt);
        stmt = nullptr;
        inUse = false;
    }
};

}  // namespace storage::internal

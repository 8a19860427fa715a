// A prepared statement shared between the connection that made it and the result set reading
// it. The connection finalises every statement at its outermost close and nulls the handle, so
// a result set that outlives the close reads as empty instead of touching freed memory.
#pragma once

#include <sqlite3.h>

namespace storage::internal {

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    bool cached = false;  // owned by the connection's cache: reset, not finalised, when done
    bool inUse = false;   // a cached statement handed out and not yet given back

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

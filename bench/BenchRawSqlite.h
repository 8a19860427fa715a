// The raw SQLite side of the benchmarks' references: a read-only handle and a column's text,
// with nothing of the app's store between them and the library.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

inline std::string columnText(sqlite3_stmt* st, int column)
{
    const unsigned char* t = sqlite3_column_text(st, column);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// Aborts the benchmark when the file or a statement cannot be opened: a reference that does not
// run measures nothing.
struct RawDb {
    sqlite3* db = nullptr;
    explicit RawDb(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail("cannot open " + path);
    }
    ~RawDb() { sqlite3_close(db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    sqlite3_stmt* prepare(const char* sql) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
        return st;
    }

private:
    [[noreturn]] static void fail(const std::string& what)
    {
        std::fprintf(stderr, "raw reference: %s\n", what.c_str());
        std::abort();
    }
};

}  // namespace bench

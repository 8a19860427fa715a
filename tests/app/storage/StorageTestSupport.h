// Shared set-up of the storage tests and of the stores built on storage: a temporary home and a
// helper on a fresh file in it, a fixed signed-in user, and raw SQLite access to a store's file
// for fault injection and checks.
#pragma once

#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBHelper.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace storagetest {

class FixedUser : public JTCurrentUserProvider {
public:
    FixedUser(std::string user, std::string corp)
        : user_(std::move(user))
        , corp_(std::move(corp))
    {
    }
    std::string userID() const override { return user_; }
    std::string corpID() const override { return corp_; }

private:
    std::string user_;
    std::string corp_;
};

// One statement on the file through a connection of its own; false when it failed.
inline bool rawExec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

// The first column of every row of a query, as text.
inline std::vector<std::string> rawColumn(const std::string& path, const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(st, 0);
                out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

class HelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = (home_.path() / "db" / "test.db").string();
        helper_ = JTDBHelper::create(path_);
        ASSERT_NE(helper_, nullptr);
    }

    // Count of rows of `table` read through a separate raw connection.
    long long rawCount(const std::string& table, const std::string& where = "")
    {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        std::string sql
            = "select count(*) from " + table + (where.empty() ? "" : " where " + where);
        sqlite3_stmt* stmt = nullptr;
        long long count = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return count;
    }

    testsupport::TempHome home_;
    std::string path_;
    std::shared_ptr<JTDBHelper> helper_;
};

}  // namespace storagetest

// Shared set-up of the storage tests: a temporary home and a helper on a fresh file in it.
#pragma once

#include "app/storage/JTDBHelper.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>

namespace storagetest {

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

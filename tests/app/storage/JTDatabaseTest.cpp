// The locked connection: nesting, waiting threads, result sets and value kinds.
#include "app/storage/JTDatabase.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using foundation::Value;

// Exercises the connection on real files, with a fresh temporary home for each test. An open takes
// the connection for the calling thread and, when it is the outermost one, opens the file. Nested
// opens only raise a count, and the close that brings it back to 0 closes the file and lets other
// threads in. Statements and result sets are used inside such a span, which is why the tests pair
// their opens with closes.
class JTDatabaseTest : public testing::Test {
protected:
    // Only builds the path; the folders in it are made by JTDatabase::create.
    std::string pathOf(const std::string& name) { return (home_.path() / "db" / name).string(); }

    testsupport::TempHome home_;
};

TEST_F(JTDatabaseTest, CreateNeedsASlashAndMakesTheFolder)
{
    // Without a slash there is no folder part to create, so the result is null.
    EXPECT_EQ(JTDatabase::create("nofolder.db"), nullptr);
    std::string path = pathOf("a/b/c.db");
    auto db = JTDatabase::create(path);
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(home_.path() / "db/a/b"));
    EXPECT_FALSE(std::filesystem::exists(path));  // created on first open only
    EXPECT_FALSE(db->isOpen());
}

TEST_F(JTDatabaseTest, NestedOpensOpenTheFileOnceAndTheLastCloseClosesIt)
{
    auto db = JTDatabase::create(pathOf("n.db"));
    ASSERT_TRUE(db->open());
    EXPECT_TRUE(db->isOpen());
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db->open());
    // The count goes 1, 2 with the opens and 1, 0 with the closes, so the first close leaves the
    // file open and still owned by this thread.
    EXPECT_EQ(db->entryCount(), 2);
    EXPECT_TRUE(db->close());
    EXPECT_TRUE(db->isOpen());
    EXPECT_TRUE(db->isOwnedByCurrentThread());
    EXPECT_TRUE(db->close());
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(db->isOwnedByCurrentThread());
    EXPECT_EQ(db->entryCount(), 0);
}

TEST_F(JTDatabaseTest, AUseOpensForItsScopeAndLetsGoEvenWhenTheOpenFailed)
{
    auto db = JTDatabase::create(pathOf("use.db"));
    {
        // The constructor opens and the destructor closes, so the end of each block below is the
        // matching close.
        JTDatabaseUse outer(*db);
        EXPECT_TRUE(outer.ok());
        {
            JTDatabaseUse inner(*db);
            EXPECT_TRUE(inner.ok());
            EXPECT_EQ(db->entryCount(), 2);
        }
        EXPECT_TRUE(db->isOpen());
    }
    EXPECT_FALSE(db->isOpen());
    EXPECT_FALSE(db->isOwnedByCurrentThread());

    // A folder where the file should be: the open fails, but the lock is still taken and freed.
    std::string blocked = pathOf("blocked.db");
    auto failing = JTDatabase::create(blocked);
    // SQLite cannot open a directory as a database file, which makes the open fail dependably.
    std::filesystem::create_directories(blocked);
    {
        JTDatabaseUse use(*failing);
        EXPECT_FALSE(use.ok());
        // Because a failed open still holds the lock, it needs its release as much as a successful
        // one; otherwise other threads would wait forever.
        EXPECT_TRUE(failing->isOwnedByCurrentThread());
    }
    EXPECT_FALSE(failing->isOwnedByCurrentThread());
    EXPECT_EQ(failing->entryCount(), 0);
}

TEST_F(JTDatabaseTest, SecondThreadWaitsUntilTheOwnerLeavesItsOutermostUse)
{
    auto db = JTDatabase::create(pathOf("t.db"));
    // Each side takes a number at its key moment, so the order of events can be compared without
    // timing.
    std::atomic<int> clock { 0 };
    std::atomic<bool> bStarted { false };
    int aReleasedAt = -1;
    int bAcquiredAt = -1;
    // The main thread must own the connection before the second one starts, or B could get in
    // first.
    ASSERT_TRUE(db->open());
    std::thread b([&] {
        // Set before the open, since B cannot report anything while it is blocked inside it.
        bStarted = true;
        EXPECT_TRUE(db->open());
        bAcquiredAt = ++clock;
        EXPECT_TRUE(db->executeUpdate("create table if not exists fromB (a)"));
        db->close();
    });
    while (!bStarted)
        std::this_thread::yield();
    // A nests deeper and back while B is waiting (or about to wait): B must not get in.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(db->open());
        ASSERT_TRUE(db->executeUpdate("create table if not exists fromA (a)"));
        db->close();
        std::this_thread::yield();
    }
    // B writes this only after its open returns, which cannot happen while the outermost open here
    // is still held.
    EXPECT_EQ(bAcquiredAt, -1);
    // The number is taken before the close. Taken afterwards, B could draw its own first and the
    // order would look reversed. Here A gets 1 and B gets 2.
    aReleasedAt = ++clock;
    db->close();
    // Joining before the last comparison guarantees that B has finished writing its number.
    b.join();
    EXPECT_GT(bAcquiredAt, aReleasedAt);
}

TEST_F(JTDatabaseTest, StatementsThatDoNotPrepareGiveNoOrAnEmptyResult)
{
    auto db = JTDatabase::create(pathOf("bad.db"));
    ASSERT_TRUE(db->open());
    // A query that fails to prepare still returns a result set, one with no rows and no columns,
    // so callers can loop over it without a separate check.
    JTDBResultSet rs = db->executeQuery("selec nonsense");
    EXPECT_FALSE(rs.next());
    EXPECT_EQ(rs.columnCount(), 0);
    EXPECT_FALSE(db->executeUpdate("insert into missing values (1)"));
    Value one(1);
    // More arguments than placeholders is refused rather than half bound.
    EXPECT_FALSE(db->executeUpdateWithArgumentsInArray("create table x (a)", { &one, 1 }));
    db->close();
}

TEST_F(JTDatabaseTest, TableAndColumnChecksIgnoreCase)
{
    auto db = JTDatabase::create(pathOf("case.db"));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeUpdate("create table updateRecord (latestUpdateTime text)"));
    EXPECT_TRUE(db->tableExists("UPDATERECORD"));
    EXPECT_TRUE(db->tableExists("updaterecord"));
    // "update" is only the beginning of the existing name, so this shows that whole names are
    // compared.
    EXPECT_FALSE(db->tableExists("update"));
    EXPECT_TRUE(db->columnExists("LATESTupdateTIME", "UpdateRecord"));
    EXPECT_FALSE(db->columnExists("other", "updateRecord"));
    db->close();
}

TEST_F(JTDatabaseTest, ValuesBindAndReadBackByKind)
{
    auto db = JTDatabase::create(pathOf("kinds.db"));
    ASSERT_TRUE(db->open());
    // The column has no declared type, so SQLite applies no conversion and each value keeps the
    // storage class it was bound with. A text column would turn the numbers into strings.
    ASSERT_TRUE(db->executeUpdate("create table k (v)"));
    // The two values differ where SQLite has no matching kind: absent comes back as null, true as
    // the integer 1, and a date as a plain floating number.
    struct Case {
        const char* name;
        Value in;
        Value out;
    };
    std::vector<Case> cases = {
        { "Null", Value::null(), Value::null() },
        { "Absent", Value(), Value::null() },
        { "Bool", Value(true), Value(1LL) },
        { "Int64", Value(static_cast<long long>(INT64_MAX)),
            Value(static_cast<long long>(INT64_MAX)) },
        { "Double", Value(1.5), Value(1.5) },
        { "Date", Value(foundation::Date { 86400.25 }), Value(86400.25) },
        { "String", Value("李雷 😀"), Value("李雷 😀") },
        { "StringWithNul", Value(std::string("a\0b", 3)), Value(std::string("a\0b", 3)) },
        { "Data", Value(foundation::Data { 0, 1, 255 }), Value(foundation::Data { 0, 1, 255 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the table leaves exactly one row per case, which the final next() relies on.
        ASSERT_TRUE(db->executeUpdate("delete from k"));
        ASSERT_TRUE(
            db->executeUpdateWithArgumentsInArray("insert into k values (?)", { &c.in, 1 }));
        JTDBResultSet rs = db->executeQuery("select v from k");
        ASSERT_TRUE(rs.next());
        EXPECT_EQ(rs.objectForColumnName("v"), c.out);
        // The kind is compared as well, so an equal value of another kind would not slip through.
        EXPECT_EQ(rs.objectForColumnName("v").kind(), c.out.kind());
        EXPECT_EQ(rs.resultDictionary().get("v"), c.out);
        EXPECT_FALSE(rs.next());
    }
    db->close();
}

TEST_F(JTDatabaseTest, AResultSetKeptPastTheCloseReadsAsEmpty)
{
    auto db = JTDatabase::create(pathOf("late.db"));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db->executeUpdate("insert into t values (1)"));
    ASSERT_TRUE(db->executeUpdate("insert into t values (2)"));
    JTDBResultSet rs = db->executeCachedQuery("select a from t", {});
    ASSERT_TRUE(rs.next());
    db->close();
    // The second row has not been read yet, so false comes from the close and not from the end of
    // the data.
    EXPECT_FALSE(rs.next());
}

TEST_F(JTDatabaseTest, CloseEndsAnUnfinishedTransaction)
{
    auto db = JTDatabase::create(pathOf("tx.db"));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    ASSERT_TRUE(db->beginTransaction());
    EXPECT_TRUE(db->inTransaction());
    ASSERT_TRUE(db->executeUpdate("insert into t values (1)"));
    // Closing without a commit drops the open transaction instead of carrying it into the next
    // span.
    db->close();
    ASSERT_TRUE(db->open());
    EXPECT_FALSE(db->inTransaction());
    JTDBResultSet rs = db->executeQuery("select count(*) from t");
    ASSERT_TRUE(rs.next());
    // The table was created before the transaction began and survives; only the insert is gone, so
    // the count is 0.
    EXPECT_EQ(rs.longLongIntForColumnIndex(0), 0);
    rs.close();
    db->close();
}

TEST_F(JTDatabaseTest, AMissingFileIsMadeAgainOnTheNextOutermostOpen)
{
    // The file has a folder of its own so that the whole folder can be deleted below.
    std::string path = pathOf("gone/gone.db");
    auto db = JTDatabase::create(path);
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    db->close();
    // The file and its folder, as when the cache folder is cleared.
    std::filesystem::remove_all(home_.path() / "db" / "gone");
    // SQLite does not create missing folders, so the open itself has to bring the folder back
    // before the file.
    ASSERT_TRUE(db->open());
    // The new file starts empty; callers must be ready to create their tables again.
    EXPECT_FALSE(db->tableExists("t"));
    EXPECT_TRUE(db->executeUpdate("create table t (a)"));
    db->close();
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(JTDatabaseTest, CachedStatementsServeOverlappingCursorsAndManyTexts)
{
    auto db = JTDatabase::create(pathOf("cache.db"));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    // More distinct texts in one span than the cache keeps: every one still runs.
    ASSERT_TRUE(db->beginTransaction());
    for (int i = 0; i < 150; ++i) {
        // The number of placeholders runs from 1 to 90 and then starts over at i = 90, so the 150
        // runs use 90 distinct texts and repeat 60 of them.
        std::vector<Value> args(static_cast<std::size_t>(i % 90) + 1, Value(i));
        std::string sql = "insert into t select ? where 1";
        // The extra placeholders only lengthen the text. They are all bound to i, which is never
        // null, so each run inserts exactly one row holding i.
        for (std::size_t k = 1; k < args.size(); ++k)
            sql += " and ? is not null";
        ASSERT_TRUE(db->executeCachedUpdate(sql, args)) << i;
    }
    ASSERT_TRUE(db->commit());
    // The same text while its first cursor is still reading gets a cursor of its own.
    JTDBResultSet outer = db->executeCachedQuery("select a from t order by a", {});
    ASSERT_TRUE(outer.next());
    ASSERT_TRUE(outer.next());
    JTDBResultSet inner = db->executeCachedQuery("select a from t order by a", {});
    ASSERT_TRUE(inner.next());
    EXPECT_EQ(inner.objectForColumnName("a"), Value(0));
    // The outer cursor stays on its second row, 1, while the inner one reads the first, 0. A
    // shared statement would have moved both.
    EXPECT_EQ(outer.objectForColumnName("a"), Value(1));
    // Two rows were read above, so counting on from 2 must reach all 150.
    int rows = 2;
    while (outer.next())
        ++rows;
    EXPECT_EQ(rows, 150);
    inner.close();
    db->close();
}

TEST_F(JTDatabaseTest, TextsReadWithoutACopyMatchTheCopiesAndOutliveOtherCursors)
{
    auto db = JTDatabase::create(pathOf("texts.db"));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeUpdate("create table t (k, v)"));
    // The rows cover plain text, null, a number that has to be turned into text, and text with a
    // NUL in the middle.
    const Value rows[][2] = { { Value(1), Value("李雷") }, { Value(2), Value::null() },
        { Value(3), Value(42) }, { Value(4), Value(std::string("a\0b", 3)) } };
    for (const auto& row : rows)
        ASSERT_TRUE(db->executeUpdateWithArgumentsInArray("insert into t values (?,?)", row));
    JTDBResultSet held = db->executeCachedQuery("select v from t where k=1", {});
    ASSERT_TRUE(held.next());
    // The view borrows the text of the current row, so this cursor must neither move nor close
    // while kept is in use.
    const std::string_view kept = held.textForColumnIndex(0);
    JTDBResultSet rs = db->executeQuery("select k, v from t order by k");
    std::vector<std::string> texts;
    while (rs.next()) {
        SCOPED_TRACE(rs.longLongIntForColumnIndex(0));
        EXPECT_EQ(rs.textForColumnIndex(1), rs.stringForColumnIndex(1));
        // The query has columns 0 and 1 only; an index past either end reads as empty text.
        EXPECT_EQ(rs.textForColumnIndex(5), "");
        EXPECT_EQ(rs.textForColumnIndex(-1), "");
        // Copied into a string because the view does not last beyond the next step of the cursor.
        texts.emplace_back(rs.textForColumnIndex(1));
    }
    EXPECT_EQ(texts, (std::vector<std::string> { "李雷", "", "42", std::string("a\0b", 3) }));
    // Another cursor moving leaves the held cursor's text in place.
    EXPECT_EQ(kept, "李雷");
    held.close();
    db->close();
}

TEST_F(JTDatabaseTest, ColumnCheckBindsTheTableName)
{
    auto db = JTDatabase::create(pathOf("col.db"));
    ASSERT_TRUE(db->open());
    ASSERT_TRUE(db->executeUpdate("create table t (a)"));
    // The name is bound as a value, so its quote stays part of a name that no table has.
    EXPECT_FALSE(db->columnExists("a", "t'); drop table t;--"));
    EXPECT_TRUE(db->tableExists("t"));
    // Pasted into the statement, this text would make the condition true and report a table.
    EXPECT_FALSE(db->tableExists("t' or '1'='1"));
    db->close();
}

}  // namespace

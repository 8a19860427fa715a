// Faults from outside reach the caller: a full disk, a lock held past the busy time-out, a
// damaged file, and a writer killed at random moments.
#include "app/storage/JTDBHelper.h"

#include "tests/app/storage/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace {

using foundation::Dictionary;
using foundation::Value;

class JTDBHelperFaultTest : public storagetest::HelperTest {
protected:
    void SetUp() override
    {
        HelperTest::SetUp();
        ASSERT_TRUE(helper_->createTable("msg", { "'id' text primary key", "'body' text" }));
        ASSERT_TRUE(helper_->insertData(Dictionary { { "id", "a" }, { "body", "old" } }, "msg"));
    }

    // The rows of msg as "id=body" texts, read through the helper.
    std::vector<std::string> contents()
    {
        // A read that fails and an empty table both give an empty list here; the lock test relies
        // on this to see that the read was refused.
        std::vector<std::string> out;
        for (const Dictionary& row :
            helper_->selectDataFromTable("msg", "", {}).value_or(JTDBHelper::Rows {}))
            out.push_back(row.get("id").string() + "=" + row.get("body").string());
        return out;
    }

    // Every write operation of the builder, each making the file bigger.
    struct Write {
        const char* name;
        std::function<bool(JTDBHelper&)> run;
    };
    // The inserting entries use the ids b, c and d and the update uses a, so all five can run one
    // after another on the same table without a key clash. The lambdas hold their own copy of big,
    // since they run after this function has returned.
    std::vector<Write> writes()
    {
        std::string big(64 * 1024, 'x');
        return {
            { "insert",
                [big](JTDBHelper& h) {
                    return h.insertData(Dictionary { { "id", "b" }, { "body", big } }, "msg");
                } },
            { "bulkInsert",
                [big](JTDBHelper& h) {
                    return h.bulkInsertData(
                        { Dictionary { { "id", "c" }, { "body", big } } }, "msg");
                } },
            { "merge",
                [big](JTDBHelper& h) {
                    return h.mergeData(Dictionary { { "id", "d" }, { "body", big } }, "msg", "id");
                } },
            { "update",
                [big](JTDBHelper& h) {
                    return h.updateData(
                        Dictionary { { "body", big } }, "msg", Dictionary { { "id", "a" } }, 1);
                } },
            { "createTable",
                [](JTDBHelper& h) {
                    return h.createTable("more", { "'id' text primary key", "'x' text" }, { "x" });
                } },
        };
    }
};

TEST_F(JTDBHelperFaultTest, FullDiskAnswersNoAndLeavesTheData)
{
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        // max_page_count lasts for one connection, so the whole case is one outermost use.
        ASSERT_TRUE(helper_->database().open());
        Value pages = helper_->executeSql("select page_count from pragma_page_count()");
        ASSERT_EQ(pages.count(), 1u);
        long long count = pages[0]["page_count"].longLongValue();
        ASSERT_GT(count, 0);
        // With the limit at the present page count the file cannot grow by a single page, and a 64
        // KiB body or a new table needs more.
        ASSERT_EQ(
            helper_->executeSql("PRAGMA max_page_count = " + std::to_string(count)), Value(true));
        EXPECT_FALSE(write.run(*helper_));
        EXPECT_EQ(contents(), std::vector<std::string> { "a=old" });
        EXPECT_FALSE(helper_->tableExists("more"));
        // Room again: the same operation goes through.
        ASSERT_EQ(helper_->executeSql("PRAGMA max_page_count = 1073741823"), Value(true));
        EXPECT_TRUE(write.run(*helper_));
        // Ending the outermost use drops the connection and its page limit with it, so the
        // clean-up below starts without that limit.
        helper_->database().close();
        ASSERT_FALSE(helper_->database().isOpen());

        // Back to the starting state for the next case.
        ASSERT_EQ(helper_->executeSql("drop table if exists more"), Value(true));
        ASSERT_EQ(helper_->executeSql("delete from msg where id <> 'a'"), Value(true));
        ASSERT_EQ(helper_->executeSql("update msg set body = 'old'"), Value(true));
        // Deleted rows leave free pages inside the file. Without the vacuum the next write could
        // fit into them and succeed under the page limit, where a refusal is expected.
        ASSERT_EQ(helper_->executeSql("vacuum"), Value(true));
    }
}

TEST_F(JTDBHelperFaultTest, LockHeldPastTheBusyTimeOutAnswersNoUntilReleased)
{
    helper_->setBusyTimeout(20);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // An exclusive transaction shuts out readers as well as writers, which the empty read after
    // the loop depends on.
    ASSERT_EQ(
        sqlite3_exec(other, "begin exclusive transaction", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        EXPECT_FALSE(write.run(*helper_));
    }
    EXPECT_TRUE(contents().empty());  // the read cannot get in either
    int failures = 0;
    // The body does nothing, so the one failure counted comes from the transaction itself and not
    // from a statement inside it.
    helper_->executeEventWithMode(
        1, [](JTDBHelper&, bool&) { return Value(); }, nullptr, [&] { ++failures; });
    EXPECT_EQ(failures, 1);

    ASSERT_EQ(sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Only the old row is there: no refused write was applied in part, or late once the lock was
    // gone.
    EXPECT_EQ(contents(), std::vector<std::string> { "a=old" });
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        EXPECT_TRUE(write.run(*helper_));
    }
}

TEST_F(JTDBHelperFaultTest, DamagedFilesAreReportedAndKept)
{
    // A file that is no database at all, and a real one cut in half.
    std::vector<Dictionary> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back(
            Dictionary { { "id", "r" + std::to_string(i) }, { "body", std::string(500, 'b') } });
    bool inserted = false;
    // The result of the insert arrives through the callback, so it is caught in a flag. 200 rows
    // of 500 bytes come to over 100,000 bytes, enough pages that cutting the file in half takes
    // real data away.
    helper_->executeEventWithMode(
        1, [&](JTDBHelper& h, bool&) { return Value(h.bulkInsertData(rows, "msg")); },
        [&](const Value& ok) { inserted = ok.boolValue(); }, nullptr);
    ASSERT_TRUE(inserted);
    std::string cutPath = path_ + ".cut";
    std::filesystem::copy_file(path_, cutPath);
    std::filesystem::resize_file(cutPath, std::filesystem::file_size(cutPath) / 2);
    std::string garbagePath = path_ + ".garbage";
    std::ofstream(garbagePath) << std::string(8192, 'G');

    for (const std::string& path : { garbagePath, cutPath }) {
        SCOPED_TRACE(path);
        // A helper is made even for such a file, and the fault shows in the calls: the select
        // gives a list that is present but empty, while insert and createTable answer false.
        auto damaged = JTDBHelper::create(path);
        auto before = std::filesystem::file_size(path);
        auto rows = damaged->selectDataFromTable("msg", "", {});
        EXPECT_TRUE(rows && rows->empty());
        EXPECT_FALSE(damaged->insertData(Dictionary { { "id", "new" } }, "msg"));
        EXPECT_FALSE(damaged->createTable("fresh", { "'a' text" }));
        EXPECT_EQ(damaged->executeSql("select * from msg"), Value(foundation::Array {}));
        // An unchanged size shows that no call cut the file, added to it or put a new, smaller
        // database in its place.
        EXPECT_EQ(std::filesystem::file_size(path), before);
    }
}

// Crash consistency ----------------------------------------------------------------------------

constexpr int kRowsPerBatch = 25;

// The child: writes batches of message-like rows, one transaction each, reporting each batch
// id through the pipe once its transaction committed. Never returns.
[[noreturn]] void writeUntilKilled(const std::string& path, int writeFd, long long firstBatch)
{
    // Opened in the child, after the fork, because an SQLite connection must not be carried across
    // one. For the same reason the parent's helper lives in a block that ends before the first
    // fork.
    auto helper = JTDBHelper::create(path);
    for (long long batch = firstBatch;; ++batch) {
        bool committed = false;
        helper->executeEventWithMode(
            1,
            [batch](JTDBHelper& h, bool& rollback) {
                std::vector<Dictionary> rows;
                for (int i = 0; i < kRowsPerBatch; ++i) {
                    rows.push_back(
                        Dictionary { { "msgID", std::to_string(batch) + "-" + std::to_string(i) },
                            { "batch", batch }, { "sessionID", "s" + std::to_string(i % 3) },
                            { "fromUser", "100_7" }, { "content", std::string(200 + i * 10, 'c') },
                            { "ts", batch * 1000 + i } });
                }
                // A failed insert asks for a rollback, so that a batch is in the file with all 25
                // rows or not at all.
                rollback = !h.bulkInsertData(rows, "messages");
                return Value();
            },
            [&](const Value&) { committed = true; }, nullptr);
        // The id goes out only after the commit, so a reported batch must be in the file, while
        // one committed just before the kill may go unreported. A pipe does not split a write this
        // small, so the parent never gets half an id. _exit skips the exit handlers copied from
        // the test program.
        if (committed && write(writeFd, &batch, sizeof batch) != sizeof batch)
            _exit(2);
    }
}

TEST(JTDBHelperCrashTest, KilledWriterLeavesAnIntactFileWithEveryReportedCommit)
{
    testsupport::TempHome home;
    std::string path = (home.path() / "crash" / "UserCache.db").string();
    {
        auto helper = JTDBHelper::create(path);
        ASSERT_TRUE(helper->createTable("messages",
            { "'msgID' text primary key", "'batch' integer", "'sessionID' text", "'fromUser' text",
                "'content' text", "'ts' integer" },
            { "batch" }));
    }
    // The fixed seed repeats the report counts and spin lengths from run to run; where the kill
    // really lands still depends on timing.
    std::mt19937 random(20261212);
    std::set<long long> reported;
    long long nextBatch = 1;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writeUntilKilled(path, fds[1], nextBatch);
        }
        // The reading loop after the kill ends only when no write end is open any more; one kept
        // here would block it forever.
        close(fds[1]);
        // The moment of the kill: after a random number of reported commits, plus a random
        // stretch of busy work so that it falls anywhere inside a transaction.
        int reportsBeforeKill = std::uniform_int_distribution<int>(1, 8)(random);
        long long batch = 0;
        for (int i = 0; i < reportsBeforeKill; ++i) {
            ASSERT_EQ(read(fds[0], &batch, sizeof batch), static_cast<ssize_t>(sizeof batch));
            reported.insert(batch);
        }
        volatile unsigned spin = 0;
        unsigned spins = std::uniform_int_distribution<unsigned>(0, 3'000'000)(random);
        for (unsigned i = 0; i < spins; ++i)
            spin = spin + i;
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Reports written between the last read and the kill are still in the pipe. Their batches
        // were committed, so they join the check.
        while (read(fds[0], &batch, sizeof batch) == static_cast<ssize_t>(sizeof batch))
            reported.insert(batch);
        close(fds[0]);

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        auto scalar = [&](const std::string& sql) {
            sqlite3_stmt* stmt = nullptr;
            std::string text;
            // A query that fails leaves the text empty, which matches none of the expected values,
            // so an error cannot pass for a good answer.
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK
                && sqlite3_step(stmt) == SQLITE_ROW)
                text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
            return text;
        };
        EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
        // Every batch the child reported is there, and no batch is there in part.
        for (long long b : reported) {
            EXPECT_EQ(scalar("select count(*) from messages where batch = " + std::to_string(b)),
                std::to_string(kRowsPerBatch))
                << "batch " << b;
        }
        // This also covers batches that were committed but not reported, which the loop above does
        // not know.
        EXPECT_EQ(scalar("select count(*) from (select batch from messages group by batch "
                         "having count(*) <> "
                      + std::to_string(kRowsPerBatch) + ")"),
            "0");
        std::string maxBatch = scalar("select max(batch) from messages");
        sqlite3_close(db);
        // The next number comes from the file, not from the last report: if 8 was reported and 9
        // committed just before the kill, starting at 9 again would repeat the key 9-0. The table
        // is not empty here, since a round waits for a report before it kills, so stoll has a
        // number to read.
        nextBatch = std::stoll(maxBatch) + 1;
    }
    // Each round waits for at least one new batch and the numbers only rise, so 24 rounds give at
    // least 24 different ids.
    EXPECT_GE(reported.size(), 24u);
}

}  // namespace

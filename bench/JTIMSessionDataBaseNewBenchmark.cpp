// The conversation store against raw SQLite on the same schema: storing 100,000 messages (the
// store: one batch through its write queue; raw: one transaction of prepared inserts), and
// loading the newest page of 100 messages of a conversation holding 100,000 (the store's page
// against the raw indexed query reading the same columns).
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/internal/SessionRows.h"
#include "bench/BenchHome.h"
#include "platform/foundation/AppHome.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Times four benchmarks in two pairs, one for writing and one for reading, over rows with the same
// content. In the write pair the messages are built once and each iteration gets a new database,
// set up while the clock is paused. In the read pair each side fills its own store once, through a
// static Filled, and then repeats one query. The scratch home is set before every store is
// created.
constexpr int kMessages = 100000;
constexpr int kPage = 100;
constexpr const char* kPeer = "10002_1001";
constexpr const char* kMe = "10001_1001";

void useScratchHome()
{
    (void)bench::useScratchHome("orbalt-conversations-bench");
}

// Builds kMessages messages whose ids, guids and texts all carry the index, so no two rows are
// equal: prefix "m" gives "m0" to "m99999". Times rise by one per message, which leaves the newest
// page a single possible order. All go from kPeer to kMe, and both read benchmarks ask for kPeer
// as the session.
std::vector<std::shared_ptr<MessageModel>> makeMessages(const std::string& prefix)
{
    std::vector<std::shared_ptr<MessageModel>> out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        auto m = std::make_shared<MessageModel>();
        m->messageID = prefix + std::to_string(i);
        m->timeStamp = 1700000000 + i;
        m->from = kPeer;
        m->to = kMe;
        m->msg = "消息内容 " + std::to_string(i);
        m->guid = "g" + std::to_string(i);
        out.push_back(std::move(m));
    }
    return out;
}

// The store's own table declarations and index, so both sides write the same rows.
std::string createSql()
{
    std::string sql = "create table if not exists messageTabel (";
    const auto& columns = conversations::internal::messageColumns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The type is read from the end of the declaration: "x text" becomes "x text NOT NULL
        // DEFAULT ''" and "x integer" gets NOT NULL DEFAULT 0. Whatever matches neither stays
        // nullable with default 0. The defaults matter because rawInsert leaves some columns out.
        std::string c = columns[i];
        if (c.ends_with(" text"))
            c += " NOT NULL DEFAULT ''";
        else if (c.ends_with(" integer"))
            c += " NOT NULL DEFAULT 0";
        else
            c += " DEFAULT 0";
        sql += (i ? ", " : "") + c;
    }
    return sql
        + "); create index if not exists messageTabel_session_time on messageTabel "
          "(sessionID, timeStamp);";
}

// Raw baseline: one transaction of prepared inserts of the same values.
void rawInsert(sqlite3* db, const std::vector<std::shared_ptr<MessageModel>>& messages)
{
    // Without an explicit transaction SQLite would commit after every insert, and the baseline
    // would mostly measure commits.
    sqlite3_exec(db, "begin exclusive transaction", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
        "insert into messageTabel (sessionID, guid, messageID, timeStamp, chatType, msgSendState, "
        "isRead, msg, messageFrom, messageTo, fileType) values (?, ?, ?, ?, 0, 0, 0, ?, ?, ?, 0)",
        -1, &stmt, nullptr);
    for (const auto& m : messages) {
        // SQLITE_STATIC means SQLite keeps the pointer and makes no copy. That holds here because
        // the messages outlive the loop and each string is bound again before the next step.
        sqlite3_bind_text(stmt, 1, kPeer, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, m->guid.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 3, m->messageID.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 4, m->timeStamp);
        sqlite3_bind_text(stmt, 5, m->msg.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 6, m->from.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 7, m->to.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(stmt);
        // A statement that has been stepped must be reset before new values can be bound to it.
        // The compiled statement is kept, so the SQL is parsed once for all rows.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr);
}

void BM_StoreMessages(benchmark::State& state)
{
    auto messages = makeMessages("m");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        useScratchHome();
        // The round number gives each iteration another second argument, "c0", "c1" and "c2" for
        // the three iterations, on top of the new scratch home.
        auto store = JTIMSessionDataBaseNew::create("10001", "c" + std::to_string(round++));
        state.ResumeTiming();
        benchmark::DoNotOptimize(store->updateMessageTable(messages));
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_StoreMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawPreparedInserts(benchmark::State& state)
{
    auto messages = makeMessages("m");
    for (auto _ : state) {
        state.PauseTiming();
        bench::TempFolder folder("orbalt-conversations-raw");
        sqlite3* db = nullptr;
        sqlite3_open((folder.path() / "raw.db").c_str(), &db);
        sqlite3_exec(db, createSql().c_str(), nullptr, nullptr, nullptr);
        state.ResumeTiming();
        rawInsert(db, messages);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_RawPreparedInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

// Kept as a function-local static by its users: the library may enter a benchmark function several
// times while it looks for an iteration count, and the 100,000 messages must be stored only once.
struct Filled {
    std::shared_ptr<JTIMSessionDataBaseNew> store;
    Filled()
    {
        useScratchHome();
        store = JTIMSessionDataBaseNew::create("10001", "1001");
        (void)store->updateMessageTable(makeMessages("p"));
    }
};

void BM_NewestPage(benchmark::State& state)
{
    static Filled filled;
    for (auto _ : state) {
        auto page = filled.store->messagesWithSessionID(kPeer, 0, kPage);
        benchmark::DoNotOptimize(page.data());
        if (page.size() != kPage)
            state.SkipWithError("short page");
    }
}
BENCHMARK(BM_NewestPage)->Unit(benchmark::kMicrosecond);

// The same page straight from SQLite on the store's file: every column read, no records made.
void BM_RawNewestPage(benchmark::State& state)
{
    static Filled filled;
    sqlite3* db = nullptr;
    // A second connection to the file the store has open; filled is static, so the store stays
    // alive throughout.
    sqlite3_open(filled.store->dbHelper()->path().c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
        "select * from messageTabel where sessionID = ?1 order by timeStamp desc, rowid desc "
        "limit ?2",
        -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, kPeer, -1, SQLITE_STATIC);
        sqlite3_bind_int(stmt, 2, kPage);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Asking for each column as text makes SQLite produce every value, integers converted
            // too, so the row is really read and not merely stepped over.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            ++rows;
        }
        // Rewinds the query so that the next iteration runs it from the start.
        sqlite3_reset(stmt);
        if (rows != kPage)
            state.SkipWithError("short page");
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_RawNewestPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

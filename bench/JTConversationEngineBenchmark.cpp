// The receive path of the conversation engine: 1,000 one-to-one messages from 20 peers from the
// engine's receive entry (what the bridge's block calls) until every one is merged (with its
// repeat check) and listed and the badge recomputed, against raw prepared statements writing
// the same rows (each message row and its conversation row), committed per message and as one
// transaction (the engine commits a burst that came at once as one).
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTConversationEngine.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchHome.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times how long the engine takes to turn received messages into a finished badge total, and how
// long bare SQLite takes to store similar rows. Both sides get their input from makeMessages. The
// engine side installs a user, creates an engine with a counting delegate, hands it the messages
// and then turns the main run loop until the delegate's total reaches the message count. The raw
// side needs no run loop: rawPreparedRows executes two prepared statements per message on a new
// database, and its flag decides where transactions begin and end.
constexpr int kMessages = 1000;
// Each peer sends 1000 / 20 = 50 messages, so the unread counts of the 20 conversations add up to
// kMessages.
constexpr int kPeers = 20;

// The id is fixed for the life of the object, so a change of user means installing a new instance.
// corpID matches the _1001 suffix that makeMessages puts on both addresses.
class BenchUser : public JTCurrentUserProvider {
public:
    explicit BenchUser(std::string user)
        : user_(std::move(user))
    {
    }
    [[nodiscard]] std::string userID() const override { return user_; }
    [[nodiscard]] std::string corpID() const override { return "1001"; }

private:
    std::string user_;
};

class CountingDelegate : public JTConversationEngineDelegate {
public:
    // The latest total, not a running sum: each call replaces it.
    std::int64_t icon = 0;
    void engineDidUpdateBadge(const std::optional<std::string>&, std::int64_t n) override
    {
        icon = n;
    }
};

// The round goes into both the message ids and the receiver, so two rounds share neither. In round
// 2, message 25 is r2m25, sent from 20006_1001 to 10003_1001 at 1700000025.
std::vector<std::shared_ptr<MessageModel>> makeMessages(int round)
{
    std::vector<std::shared_ptr<MessageModel>> out;
    for (int i = 0; i < kMessages; ++i) {
        auto m = std::make_shared<MessageModel>();
        m->messageID = "r" + std::to_string(round) + "m" + std::to_string(i);
        m->from = std::to_string(20001 + i % kPeers) + "_1001";
        m->to = std::to_string(10001 + round) + "_1001";
        m->msg = "消息内容 " + std::to_string(i);
        m->timeStamp = 1700000000 + i;
        out.push_back(std::move(m));
    }
    return out;
}

// The body needs the bench:: qualifier: the plain name would find this function, which takes no
// argument.
void useScratchHome()
{
    (void)bench::useScratchHome("orbalt-engine-bench");
}

void BM_ReceivePath(benchmark::State& state)
{
    useScratchHome();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Comes before the engine is created and uses the same round as makeMessages below, so the
        // messages are addressed to the installed user.
        JTCurrentUserProvider::install(std::make_shared<BenchUser>(std::to_string(10001 + round)));
        auto delegate = std::make_shared<CountingDelegate>();
        auto engine = JTConversationEngine::create(delegate);
        auto messages = makeMessages(round++);
        state.ResumeTiming();
        for (const auto& m : messages)
            engine->receiveMessage(m);
        // The badge total is the finish signal, so the clock also covers the turns of the run
        // loop. The test is for equality: a total that jumped past 1,000 would not end the wait.
        bool done = foundation::RunLoop::main().runUntil(
            [&] { return delegate->icon == kMessages; }, 120);
        state.PauseTiming();
        if (!done)
            std::fprintf(stderr, "only %lld unread of %d\n", static_cast<long long>(delegate->icon),
                kMessages);
        // This pass's engine is stopped before the shared store is released, and both happen
        // before the next pass installs another user.
        engine->stop();
        JTIMSessionDataBaseNew::releaseShareInstance();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
// Wall time counts the waiting, for the disk or for other threads, that this thread's CPU time
// would leave out.
BENCHMARK(BM_ReceivePath)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Raw prepared statements writing each message row and its conversation row; `perMessage`
// commits after each message (as messages that come one at a time are committed), otherwise
// the whole burst is one transaction (as the engine commits a burst that came at once).
void rawPreparedRows(benchmark::State& state, bool perMessage)
{
    for (auto _ : state) {
        state.PauseTiming();
        bench::TempFolder folder("orbalt-engine-raw");
        sqlite3* db = nullptr;
        sqlite3_open((folder.path() / "raw.db").c_str(), &db);
        // The text primary key brings its own index, so with messageTabel_session_time each new
        // message row updates the table and two indexes.
        sqlite3_exec(db,
            "create table messageTabel (messageID text primary key, sessionID text, msg text, "
            "messageFrom text, messageTo text, timeStamp integer);"
            "create index messageTabel_session_time on messageTabel (sessionID, timeStamp);"
            "create table sessionTable (sessionID text primary key, sessionDetailText text, "
            "unReadCount integer, timeStampSort integer);",
            nullptr, nullptr, nullptr);
        auto messages = makeMessages(0);
        sqlite3_stmt* insert = nullptr;
        sqlite3_stmt* upsert = nullptr;
        sqlite3_prepare_v2(db,
            "insert or replace into messageTabel values (?1, ?2, ?3, ?4, ?5, ?6)", -1, &insert,
            nullptr);
        // A peer's first message inserts its row with a count of 1; the next 49 take the conflict
        // branch and add 1 each, which ends in 20 rows of 50. The numbered parameters let one
        // binding serve both branches.
        sqlite3_prepare_v2(db,
            "insert into sessionTable values (?1, ?2, 1, ?3) on conflict(sessionID) do update "
            "set sessionDetailText = ?2, unReadCount = unReadCount + 1, timeStampSort = ?3",
            -1, &upsert, nullptr);
        state.ResumeTiming();
        if (!perMessage)
            sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        for (const auto& m : messages) {
            if (perMessage)
                sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text. That holds
            // because the strings belong to messages, which stays unchanged until both statements
            // are finalized.
            sqlite3_bind_text(insert, 1, m->messageID.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, m->from.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, m->msg.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, m->from.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, m->to.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 6, m->timeStamp);
            sqlite3_step(insert);
            // Needed before the next message: SQLite refuses to bind to a statement that has been
            // stepped and not reset.
            sqlite3_reset(insert);
            sqlite3_bind_text(upsert, 1, m->from.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(upsert, 2, m->msg.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(upsert, 3, m->timeStamp);
            sqlite3_step(upsert);
            sqlite3_reset(upsert);
            if (perMessage)
                sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        }
        if (!perMessage)
            sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        state.PauseTiming();
        // Statements go first, because sqlite3_close refuses a connection that still has
        // unfinalized ones.
        sqlite3_finalize(insert);
        sqlite3_finalize(upsert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_RawPreparedRows(benchmark::State& state)
{
    rawPreparedRows(state, true);
}
BENCHMARK(BM_RawPreparedRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RawPreparedRowsOneTransaction(benchmark::State& state)
{
    rawPreparedRows(state, false);
}
BENCHMARK(BM_RawPreparedRowsOneTransaction)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The chat-record search against raw work on the same files:
// - 100,000 current messages (100 conversations of 1,000) with an empty older store: the whole
//   search against the raw instr() query over messageTabel reading the same columns;
// - an older store of 100 conversations x 1,000 archived messages with an empty current store:
//   the search against reading the archive column with SQLite, unarchiving each record and
//   scanning its texts directly;
// - per keystroke: the search for each prefix of a typed text, over both stores filled.
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/engine/JTChatRecordSearch.h"
#include "app/UI/conversations/engine/JTSessionDatabase.h"
#include "app/UI/conversations/engine/JTSessionInfo2.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/internal/SessionRows.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchHome.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/KeyedArchiver.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int kSessions = 100;
constexpr int kPerSession = 1000;
constexpr const char* kCorp = "1001";
// Users: one with only current messages, one with only an older store, one with both.
constexpr const char* kCurrentUser = "20001";
constexpr const char* kOlderUser = "20002";
constexpr const char* kBothUser = "20003";

// "周报" is in one message of 100; the typed text narrows from every message to one.
std::string textOf(int session, int i)
{
    return "消息内容 " + std::to_string(session * kPerSession + i) + (i % 100 == 7 ? " 周报" : "");
}

class User : public JTCurrentUserProvider {
public:
    std::string user;
    [[nodiscard]] std::string userID() const override { return user; }
    [[nodiscard]] std::string corpID() const override { return kCorp; }
};

std::shared_ptr<User> gUser = std::make_shared<User>();

void signIn(const char* user)
{
    gUser->user = user;
    JTCurrentUserProvider::install(gUser);
}

void fillCurrent(const char* user)
{
    auto store = JTIMSessionDataBaseNew::create(user, kCorp);
    JTIMSessionDataBaseNew::Sessions sessions;
    JTIMSessionDataBaseNew::Messages messages;
    for (int s = 0; s < kSessions; ++s) {
        auto session = std::make_shared<JTSessionInfo>();
        session->sessionID = session->buddyID = std::to_string(30000 + s) + "_" + kCorp;
        sessions.push_back(session);
        for (int i = 0; i < kPerSession; ++i) {
            auto m = std::make_shared<MessageModel>();
            m->messageID = "c" + std::to_string(s) + "-" + std::to_string(i);
            m->from = session->sessionID;
            m->to = std::string(user) + "_" + kCorp;
            m->timeStamp = 1700000000 + i;
            m->msg = textOf(s, i);
            messages.push_back(std::move(m));
        }
    }
    (void)store->updateSessionTable(sessions);
    (void)store->updateMessageTable(messages);
}

void fillOlder(const char* user)
{
    auto store = JTSessionDatabase::create(user, kCorp);
    sqlite3* db = nullptr;
    sqlite3_open(store->path().c_str(), &db);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into sessionTable (sessionID, sessionData) values (?1, ?2)", -1,
        &insert, nullptr);
    for (int s = 0; s < kSessions; ++s) {
        auto record = std::make_shared<JTSessionInfo2>();
        record->sessionID = std::to_string(50000 + s) + "_" + kCorp;
        for (int i = 0; i < kPerSession; ++i) {
            auto m = std::make_shared<MessageModel>();
            m->messageID = "o" + std::to_string(s) + "-" + std::to_string(i);
            m->msg = textOf(s, i);
            record->messageArray.push_back(std::move(m));
        }
        auto data = foundation::KeyedArchiver::archivedObject(record);
        sqlite3_bind_text(insert, 1, record->sessionID.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 2, data->data(), int(data->size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void prepare()
{
    static bool once = [] {
        (void)bench::useScratchHome("orbalt-chat-search-bench");
        JTSessionInfo2::registerModel();
        fillCurrent(kCurrentUser);
        fillOlder(kOlderUser);
        fillCurrent(kBothUser);
        fillOlder(kBothUser);
        return true;
    }();
    (void)once;
}

const char* const kKeys[] = { "周报", "消息内容 4242", "没有" };

void BM_SearchCurrentStore(benchmark::State& state)
{
    prepare();
    signIn(kCurrentUser);
    std::string key = kKeys[state.range(0)];
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = JTChatRecordSearch::search(key);
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits"] = double(hits);
    state.SetLabel(key);
}
BENCHMARK(BM_SearchCurrentStore)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The bound instr() query alone, reading the columns the search reads.
void BM_RawInstrQuery(benchmark::State& state)
{
    prepare();
    std::string key = kKeys[state.range(0)];
    auto store = JTIMSessionDataBaseNew::create(kCurrentUser, kCorp);
    sqlite3* db = nullptr;
    sqlite3_open(store->dbHelper()->path().c_str(), &db);
    std::string sql = "select " + conversations::internal::messageSelectColumns()
        + ", rowid, sessionID from messageTabel where instr(msg, ?1) > 0";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    std::size_t hits = 0;
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, key.c_str(), int(key.size()), SQLITE_STATIC);
        hits = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            ++hits;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.counters["hits"] = double(hits);
    state.SetLabel(key);
}
BENCHMARK(BM_RawInstrQuery)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SearchOlderStore(benchmark::State& state)
{
    prepare();
    signIn(kOlderUser);
    std::string key = kKeys[state.range(0)];
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = JTChatRecordSearch::search(key);
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits"] = double(hits);
    state.SetLabel(key);
}
BENCHMARK(BM_SearchOlderStore)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Reading every archive with SQLite, unarchiving it and scanning its texts, nothing else.
void BM_RawUnarchiveAndScan(benchmark::State& state)
{
    prepare();
    std::string key = kKeys[state.range(0)];
    auto store = JTSessionDatabase::create(kOlderUser, kCorp);
    sqlite3* db = nullptr;
    sqlite3_open(store->path().c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select sessionData from sessionTable", -1, &stmt, nullptr);
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            auto bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 0));
            std::span<const std::uint8_t> archive(
                bytes, std::size_t(sqlite3_column_bytes(stmt, 0)));
            auto record = foundation::KeyedArchiver::unarchiveObject<JTSessionInfo2>(archive);
            for (const auto& m : record->messageArray)
                hits += m->msg.find(key) != std::string::npos;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.counters["hits"] = double(hits);
    state.SetLabel(key);
}
BENCHMARK(BM_RawUnarchiveAndScan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One search per keystroke of "消息内容 4242" over both stores: the argument is the number of
// characters typed so far.
void BM_SearchPerKeystroke(benchmark::State& state)
{
    prepare();
    signIn(kBothUser);
    std::u32string typed = U"消息内容 4242";
    std::string key;
    for (char32_t c : typed.substr(0, std::size_t(state.range(0)))) {
        // UTF-8 of the typed characters (all in the Basic Multilingual Plane).
        if (c < 0x80) {
            key += char(c);
        } else {
            key += char(0xE0 | (c >> 12));
            key += char(0x80 | ((c >> 6) & 0x3F));
            key += char(0x80 | (c & 0x3F));
        }
    }
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = JTChatRecordSearch::search(key);
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_SearchPerKeystroke)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

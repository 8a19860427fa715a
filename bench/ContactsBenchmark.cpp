// The contacts store's search over 50,000 people of one corp, by name, by initials and by phone,
// against the raw SQL query doing the same work on the same file in the same run: one prepared
// statement with the same LIKE conditions, each hit read into a record. The store's figure also
// holds its per-call opening and closing of the file.
#include "app/contacts/JTContactsDatabase.h"

#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchRawSqlite.h"
#include "bench/BenchTempFolder.h"
#include "platform/foundation/AppHome.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fills one store with generated people on first use, times three searches through it, and times
// the same three through plain SQLite on the store's own file. Both benchmarks call filledStore()
// before their loops, so the filling stays out of the timing and happens once per process. The
// benchmark argument picks the search text and its kind together. Each label carries the hit
// count, so a store figure and its raw figure can be checked for equal results.
constexpr int kContacts = 50000;

struct Syllable {
    const char* hanzi;
    const char* pinyin;
};
constexpr Syllable kSurnames[] = { { "张", "Zhang" }, { "王", "Wang" }, { "李", "Li" },
    { "赵", "Zhao" }, { "刘", "Liu" }, { "陈", "Chen" }, { "杨", "Yang" }, { "黄", "Huang" } };
constexpr Syllable kGiven[]
    = { { "小", "Xiao" }, { "明", "Ming" }, { "华", "Hua" }, { "伟", "Wei" }, { "芳", "Fang" },
          { "军", "Jun" }, { "丽", "Li" }, { "强", "Qiang" }, { "静", "Jing" }, { "磊", "Lei" } };

// What one search asks, by kind.
constexpr const char* kQueries[] = { "王小明", "WXM", "138000123" };
// Parallel to kQueries: state.range(0) indexes both, so a new search needs an entry in each and a
// wider DenseRange.
constexpr const char* kKinds[] = { "name", "initials", "phone" };

std::shared_ptr<JTContactsDatabase> filledStore()
{
    static std::shared_ptr<JTContactsDatabase> store = [] {
        // Static, so the folder outlives the lambda. Its construction ends before the store's, so
        // it is destroyed after the store.
        static bench::TempFolder home("orbalt-contacts-bench");
        foundation::AppHome::setHome(home.path());
        (void)foundation::AppHome::ensureFolders();
        auto s = JTContactsDatabase::create("42", "12");
        if (!s) {
            std::fprintf(stderr, "no contacts store\n");
            std::abort();
        }
        JTContactsDatabase::Contacts batch;
        for (int i = 0; i < kContacts; ++i) {
            // The three indexes turn over like a counter's digits, so the 8 * 10 * 10 = 800 names
            // repeat every 800 people. 王小明 needs indexes 1, 0 and 1, which gives i = 81, 881 and
            // so on up to 49681: 63 people.
            const Syllable& a = kSurnames[i % 8];
            const Syllable& b = kGiven[(i / 8) % 10];
            const Syllable& c = kGiven[(i / 80) % 10];
            auto p = std::make_shared<JTContacter>();
            p->contacterID = std::to_string(100000 + i);
            p->corpID = 12;
            p->name = std::string(a.hanzi) + b.hanzi + c.hanzi;
            // shortPinYin is left unset here, so what the initials search finds rests on what the
            // store writes to that column.
            p->pinYin = std::string(a.pinyin) + b.pinyin + c.pinyin;
            char phone[16];
            // 138 and eight padded digits make 11 characters, which fit the buffer with the
            // terminator. The query 138000123 leaves two digits free, so it matches i = 12300 to
            // 12399: 100 people.
            std::snprintf(phone, sizeof phone, "138%08d", i);
            p->phone = phone;
            p->email = p->contacterID + "@example.com";
            batch.push_back(std::move(p));
        }
        if (!s->updateLocalContactData(batch)) {
            std::fprintf(stderr, "contacts not stored\n");
            std::abort();
        }
        return s;
    }();
    return store;
}

void BM_StoreSearch(benchmark::State& state)
{
    auto store = filledStore();
    const char* text = kQueries[state.range(0)];
    std::size_t hits = 0;
    for (auto _ : state) {
        auto found = store->searchLocalContacter(text);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(std::string(kKinds[state.range(0)]) + ", " + std::to_string(hits) + " hits");
}
BENCHMARK(BM_StoreSearch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

struct RawHit {
    std::string id, name, phone, pinYin, shortPinYin, email;
    long long corp = 0, actionType = 0;
};

void BM_RawSearch(benchmark::State& state)
{
    auto store = filledStore();
    sqlite3* db = nullptr;
    if (sqlite3_open(store->databasePath().c_str(), &db) != SQLITE_OK)
        std::abort();
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT contacterID,corpID,actionType,name,phone,pinYin,shortPinYin,email "
                      "FROM ContactTable WHERE (name LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 ESCAPE "
                      "'\\' OR pinYin LIKE ?1 ESCAPE '\\' OR shortPinYin LIKE ?1 ESCAPE '\\') AND "
                      "actionType IN (0,1) ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        std::abort();
    // The leading % keeps SQLite from seeking in an index, so each iteration tests the rows one by
    // one.
    std::string pattern = std::string("%") + kQueries[state.range(0)] + "%";
    std::size_t hits = 0;
    for (auto _ : state) {
        std::vector<RawHit> found;
        sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Read out of select order because RawHit holds its strings first; columns 1 and 2,
            // the two integers, go last.
            found.push_back(
                { bench::columnText(st, 0), bench::columnText(st, 3), bench::columnText(st, 4),
                    bench::columnText(st, 5), bench::columnText(st, 6), bench::columnText(st, 7),
                    sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2) });
        }
        // A stepped statement must be reset before the next iteration can bind to it again.
        sqlite3_reset(st);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.SetLabel(std::string(kKinds[state.range(0)]) + ", " + std::to_string(hits) + " hits");
}
BENCHMARK(BM_RawSearch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The contact selector in a corp of 50,000 people on the loopback stand-in, each path beside a
// raw reference of the same work:
//  - opening the selector until its sections are shown (store read and grouping on the data
//    queue, swap and reload on the main thread) vs the same rows from one prepared query,
//    bucketed by initial and sorted by plain code; goal within 2x. The main thread's part (swap
//    and reload) is reported as main_ms; goal under 2 ms. Opened again with nothing written,
//    the selector shows the listing it kept; after a write it reads the corp again, which
//    BM_SelectorOpenAfterAWrite times;
//  - one keystroke, store search to the next frame's layout, vs the raw LIKE query plus the same
//    bucketing; goal within 2x;
//  - "全选" in the conference picker's corp list (every row checked and ticked into the shared
//    picking, the bar redrawn and the table reloaded) vs a raw loop that checks the same 50,000
//    numbers and inserts them into a hash set; goal within 2x.
// The download of the corp happens once, before any timing.
#include "app/Categories/StringTests.h"
#include "app/UI/contacts/JTContactSelectorVC.h"
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactSelectVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/service/JTPlatformManager.h"
#include "bench/BenchLargeCorp.h"
#include "bench/BenchRawSqlite.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStandIn.h"
#include "bench/BenchTempFolder.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int64_t kCorp = 9100;
constexpr int kContacts = 50000;
constexpr int kDepartments = 500;
constexpr const char* kPhone = "13800000006";  // 赵磊, in no seeded corp
constexpr const char* kPassword = "zhaolei-pass6";

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "contact pickers bench: %s\n", what.c_str());
    std::abort();
}

void runUntil(const std::function<bool()>& done)
{
    if (!bench::runUntil(done, 600))
        die("timed out");
}

struct Fixture {
    bench::TempFolder home { "orbalt-contact-pickers-bench" };
    std::unique_ptr<platformserver::PlatformServer> server;
    std::shared_ptr<ui::Window> window;
    std::string corp = std::to_string(kCorp);

    Fixture()
    {
        const std::string error = bench::startInLargeCorp(
            home.path(), server, kCorp, kContacts, kDepartments, kPhone, kPassword);
        if (!error.empty())
            die(error);
        window = bench::openWindow();
    }
    ~Fixture() { server->stop(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Raw reference ----

struct RawRow {
    std::string id, name, pinYin;
};

using bench::RawDb;

std::vector<RawRow> stepRows(sqlite3_stmt* st)
{
    std::vector<RawRow> rows;
    rows.reserve(kContacts);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(
            { bench::columnText(st, 0), bench::columnText(st, 1), bench::columnText(st, 2) });
    sqlite3_finalize(st);
    return rows;
}

// Initial upper-cased (or "#"), rows sorted by pinyin: the least a lettered list must do.
std::map<std::string, std::vector<const RawRow*>> bucket(const std::vector<RawRow>& rows)
{
    std::map<std::string, std::vector<const RawRow*>> out;
    for (const auto& r : rows) {
        std::string key
            = r.pinYin.empty() ? "#" : std::string(1, static_cast<char>(std::toupper(r.pinYin[0])));
        if (r.id != "80716")
            out[key].push_back(&r);
    }
    for (auto& [key, list] : out)
        std::sort(list.begin(), list.end(),
            [](const RawRow* a, const RawRow* b) { return a->pinYin < b->pinYin; });
    return out;
}

// Benchmarks ----

void BM_SelectorOpen(benchmark::State& state)
{
    auto& f = fixture();
    double mainSeconds = 0;
    for (auto _ : state) {
        auto selector
            = JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 199, true, nullptr);
        f.window->setRootViewController(ui::NavigationController::create(selector));
        f.window->layoutIfNeeded();
        auto& model = selector->model();
        auto shown = model.onSectionsChanged;
        model.onSectionsChanged = [&] {
            auto start = std::chrono::steady_clock::now();
            shown();
            f.window->layoutIfNeeded();
            mainSeconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        runUntil([&] { return !model.isBusy(); });
        if (model.sections().rowCount() < kContacts - 1)
            die("the selector listed too few people");
        f.window->setRootViewController(nullptr);
    }
    state.counters["main_ms"] = mainSeconds * 1000;
}
BENCHMARK(BM_SelectorOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same opening after a store write (the root department written again, untimed): the kept
// listing is stale, so the corp is read and grouped again, as at the first opening in a run.
void BM_SelectorOpenAfterAWrite(benchmark::State& state)
{
    auto& f = fixture();
    auto store = JTContactsDatabase::create();
    auto root = store->getRootDeptWithCorpID(f.corp);
    if (!root)
        die("no root department");
    double mainSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto before = JTContactsDatabase::changeCount();
        if (!store->insertLocalDeptData({ root }) || JTContactsDatabase::changeCount() == before)
            die("the write did not reach the store");
        state.ResumeTiming();
        auto selector
            = JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 199, true, nullptr);
        f.window->setRootViewController(ui::NavigationController::create(selector));
        f.window->layoutIfNeeded();
        auto& model = selector->model();
        auto shown = model.onSectionsChanged;
        model.onSectionsChanged = [&] {
            auto start = std::chrono::steady_clock::now();
            shown();
            f.window->layoutIfNeeded();
            mainSeconds
                = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        runUntil([&] { return !model.isBusy(); });
        if (model.sections().rowCount() < kContacts - 1)
            die("the selector listed too few people");
        f.window->setRootViewController(nullptr);
    }
    state.counters["main_ms"] = mainSeconds * 1000;
}
BENCHMARK(BM_SelectorOpenAfterAWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectorOpenRaw(benchmark::State& state)
{
    auto& f = fixture();
    auto store = JTContactsDatabase::create();
    RawDb raw(store->databasePath());
    for (auto _ : state) {
        sqlite3_stmt* st
            = raw.prepare("SELECT c.contacterID,c.name,c.pinYin FROM ContactTable c "
                          "JOIN BelongTable b ON b.contacterID=c.contacterID AND b.corpID=c.corpID "
                          "WHERE c.corpID=?1 AND c.actionType IN (0,1) "
                          "ORDER BY CAST(b.listPriority AS INTEGER), b.rowid");
        sqlite3_bind_int64(st, 1, kCorp);
        auto rows = stepRows(st);
        benchmark::DoNotOptimize(bucket(rows));
    }
    (void)f;
}
BENCHMARK(BM_SelectorOpenRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

// Attribution only: the store's listing of the corp, which the open's data queue starts with.
void BM_StoreListingOnly(benchmark::State& state)
{
    auto& f = fixture();
    auto store = JTContactsDatabase::create();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getAllLocalContacterWithCorpIDByPriority(f.corp));
}
BENCHMARK(BM_StoreListingOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Attribution only: the selector's lean read of the corp, which an opening after a write starts
// with.
void BM_PickerRowsOnly(benchmark::State& state)
{
    auto& f = fixture();
    auto store = JTContactsDatabase::create();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getContactPickerRowsWithCorpID(f.corp));
}
BENCHMARK(BM_PickerRowsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectorKeystroke(benchmark::State& state)
{
    auto& f = fixture();
    auto selector = JTContactSelectorVC::createWithSelectedArray({}, {}, {}, 199, true, nullptr);
    f.window->setRootViewController(ui::NavigationController::create(selector));
    f.window->layoutIfNeeded();
    auto& model = selector->model();
    runUntil([&] { return !model.isBusy(); });
    for (auto _ : state) {
        model.search("zhang");
        runUntil([&] { return !model.isBusy(); });
        f.window->layoutIfNeeded();
        benchmark::DoNotOptimize(model.sections().rowCount());
    }
    f.window->setRootViewController(nullptr);
}
BENCHMARK(BM_SelectorKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SelectorKeystrokeRaw(benchmark::State& state)
{
    auto& f = fixture();
    auto store = JTContactsDatabase::create();
    RawDb raw(store->databasePath());
    for (auto _ : state) {
        sqlite3_stmt* st = raw.prepare(
            "SELECT contacterID,name,pinYin FROM ContactTable WHERE (name LIKE ?1 ESCAPE '\\' "
            "OR phone LIKE ?1 ESCAPE '\\' OR pinYin LIKE ?1 ESCAPE '\\' OR shortPinYin LIKE ?1 "
            "ESCAPE '\\') AND corpID=?2 AND actionType IN (0,1) ORDER BY rowid");
        sqlite3_bind_text(st, 1, "%zhang%", -1, SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, kCorp);
        auto rows = stepRows(st);
        benchmark::DoNotOptimize(bucket(rows));
    }
    (void)f;
}
BENCHMARK(BM_SelectorKeystrokeRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConferenceSelectAll(benchmark::State& state)
{
    auto& f = fixture();
    std::size_t ticked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = PXContactRootVC::createSelector();
        root->setdisEnableSelectedUsers({}, nullptr);
        f.window->setRootViewController(ui::NavigationController::create(root));
        f.window->layoutIfNeeded();
        auto list = root->selectListVC(PXContactRootVC::Tab::Corp);
        if (!list || list->rowCount() < kContacts)
            die("the picker listed too few people");
        state.ResumeTiming();
        list->selectAllClick();
        f.window->layoutIfNeeded();
        state.PauseTiming();
        ticked = root->pickState()->addedCount();
        f.window->setRootViewController(nullptr);
        state.ResumeTiming();
    }
    if (ticked < kContacts - 1)
        die("全选 ticked too few people");
}
BENCHMARK(BM_ConferenceSelectAll)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConferenceSelectAllRaw(benchmark::State& state)
{
    auto& f = fixture();
    auto store = JTContactsDatabase::create();
    RawDb raw(store->databasePath());
    sqlite3_stmt* st = raw.prepare("SELECT phone FROM ContactTable WHERE corpID=?1 AND "
                                   "actionType IN (0,1) ORDER BY rowid");
    sqlite3_bind_int64(st, 1, kCorp);
    std::vector<std::string> phones;
    while (sqlite3_step(st) == SQLITE_ROW)
        phones.push_back(bench::columnText(st, 0));
    sqlite3_finalize(st);
    for (auto _ : state) {
        std::unordered_set<std::string> chosen;
        for (const auto& phone : phones) {
            if (isMobilePhoneNumber(phone) && !chosen.contains(phone))
                chosen.insert(phone);
        }
        benchmark::DoNotOptimize(chosen.size());
    }
    (void)f;
}
BENCHMARK(BM_ConferenceSelectAllRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

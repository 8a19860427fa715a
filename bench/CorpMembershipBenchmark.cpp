// The corp membership screens over a corp of 50,000 people on the loopback stand-in, each path
// beside a raw reference of the same work in the same run:
//  - the member list's read, grouping and sort (what its data queue runs) vs one prepared
//    SELECT of the live people and std::sort with the same zh-Hans collator; goal within 2x;
//  - the member list appearing (store read, server refresh of the 50,000, regrouping): the
//    main thread's longest wait meanwhile, measured by a probe posted every millisecond from
//    another thread; goal under 8 ms;
//  - one frame of the member list drawn at scale 2; goal under 8 ms; and the reload of all
//    50,000 rows that follows a swap on main;
//  - the invitation rows of a phone book of 5,000 people with two numbers each (read, clean,
//    transliterate, look up in the store, group) vs a raw loop with one prepared statement;
//    goal within 2x.
// The download of the corp happens once, before any timing.
#include "app/Categories/LocalizedCompare.h"
#include "app/Categories/Pinyin.h"
#include "app/UI/corp/CorpMemberSections.h"
#include "app/UI/corp/JTCorpMemberVC.h"
#include "app/UI/corp/JTInviteFriendModel.h"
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

#include "platform/device/AddressBook.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int64_t kCorp = 9100;
constexpr int kContacts = 50000;
constexpr int kDepartments = 500;
constexpr const char* kPhone = "13800000006";  // 赵磊, in no seeded corp
constexpr const char* kPassword = "zhaolei-pass6";
constexpr const char* kAdmin = "10006";
constexpr int kBookPeople = 5000;

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "corp membership bench: %s\n", what.c_str());
    std::abort();
}

void runUntil(const std::function<bool()>& done)
{
    if (!bench::runUntil(done, 600))
        die("timed out");
}

// A phone book of kBookPeople with two numbers each, written the ways people type them; every
// fourth person's first number is a member's of the generated corp.
std::vector<device::Person> bookPeople()
{
    static const char* kSurnames[] = { "王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴" };
    static const char* kGiven[] = { "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋" };
    static const char* kLatin[][2] = { { "Émile", "Zola" }, { "Anna", "Berg" },
        { "Łukasz", "Nowak" }, { "José", "García" }, { "Chloé", "Dupont" } };
    std::vector<device::Person> people;
    people.reserve(kBookPeople);
    for (int i = 0; i < kBookPeople; ++i) {
        device::Person p;
        if (i % 10 == 7) {
            p.firstName = kLatin[i % 5][0];
            p.lastName = kLatin[i % 5][1];
        } else if (i % 50 == 3) {
            p.firstName = std::to_string(i);
        } else {
            p.lastName = kSurnames[i % 10];
            p.firstName = std::string(kGiven[(i / 10) % 10]) + kGiven[(i / 100) % 10];
        }
        char first[32];
        if (i % 4 == 0) {
            // The generated corp's numbers are "170" followed by the person's index.
            const int member = (i * 7) % kContacts;
            std::snprintf(first, sizeof first, "170-%04d-%04d", member / 10000, member % 10000);
        } else {
            std::snprintf(first, sizeof first, "(139) %04d %04d", i / 10000, i % 10000);
        }
        char second[32];
        std::snprintf(second, sizeof second, "+86 138-%04d-%04d", i / 1000, i % 1000);
        p.phones = { { device::kPhoneMobileLabel, first }, { device::kHomeLabel, second } };
        people.push_back(std::move(p));
    }
    return people;
}

struct Fixture {
    bench::TempFolder home { "orbalt-corp-membership-bench" };
    std::unique_ptr<platformserver::PlatformServer> server;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<device::AddressBook> book;
    std::string corp = std::to_string(kCorp);
    foundation::Value admins;

    Fixture()
    {
        const std::string error = bench::startInLargeCorp(
            home.path(), server, kCorp, kContacts, kDepartments, kPhone, kPassword);
        if (!error.empty())
            die(error);
        foundation::Array adminIDs;
        adminIDs.push_back(foundation::Value(std::string(kAdmin)));
        admins = foundation::Value(std::move(adminIDs));

        book = std::make_shared<device::AddressBook>(home.path() / "book.vcf");
        book->setAuthorizationStatus(device::AuthorizationStatus::Authorized);
        for (auto& person : bookPeople()) {
            if (!book->addPerson(std::move(person)))
                die("cannot fill the phone book");
        }
        window = bench::openWindow();
        warmUp();
    }
    // The process's first screen loads fonts and pictures; an app has done that before anyone
    // opens the member list.
    void warmUp()
    {
        auto page = std::make_shared<JTCorpMemberVC>(admins);
        window->setRootViewController(ui::NavigationController::create(page));
        window->layoutIfNeeded();
        runUntil([&] { return !page->isLoading(); });
        bench::drawFresh(*window);
        window->setRootViewController(nullptr);
    }
    ~Fixture() { server->stop(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Measures how long the main thread keeps a task waiting: another thread posts a probe every
// millisecond and the probe records how late it ran. The longest lateness bounds the longest
// main-thread task (or run of tasks) from above.
class MainThreadProbe {
public:
    MainThreadProbe()
        : thread_([this] {
            while (!stop_.load()) {
                const auto posted = Clock::now();
                foundation::RunLoop::main().post([this, posted] {
                    const double late
                        = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                    longestMs_ = std::max(longestMs_, late);
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    {
    }
    ~MainThreadProbe()
    {
        stop_ = true;
        thread_.join();
    }
    // Main thread only, after the probed work.
    [[nodiscard]] double longestMs()
    {
        foundation::RunLoop::main().drain();
        return longestMs_;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> stop_ { false };
    double longestMs_ = 0;  // touched on main only
    std::thread thread_;
};

// Raw reference pieces ----

using bench::RawDb;

struct RawMember {
    std::string id, name, pinYin;
    std::size_t section = 0;
};

std::string rawTitle(const RawMember& m, const std::unordered_set<std::string>& admins)
{
    if (admins.count(m.id))
        return CorpMemberSections::kAdminTitle;
    if (m.pinYin.empty())
        return CorpMemberSections::kNoPinyinTitle;
    const auto lead = static_cast<unsigned char>(m.pinYin[0]);
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::string first = m.pinYin.substr(0, n);
    if (n == 1 && first[0] >= 'a' && first[0] <= 'z')
        first[0] = static_cast<char>(first[0] - 32);
    return first;
}

// The member list ----

void BM_MemberListReadGroupSort(benchmark::State& state)
{
    auto& f = fixture();
    std::size_t members = 0;
    for (auto _ : state) {
        // What the list's data queue runs.
        auto sections = CorpMemberSections::load(JTContactsDatabase::create(), f.admins);
        members = sections.memberCount();
        benchmark::DoNotOptimize(sections);
    }
    state.counters["members"] = static_cast<double>(members);
}
BENCHMARK(BM_MemberListReadGroupSort)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawMemberListReference(benchmark::State& state)
{
    auto& f = fixture();
    const std::string path = JTContactsDatabase::create()->databasePath();
    const std::unordered_set<std::string> admins { kAdmin };
    std::size_t members = 0;
    for (auto _ : state) {
        RawDb raw(path);
        sqlite3_stmt* st = raw.prepare("SELECT contacterID,name,pinYin FROM ContactTable "
                                       "WHERE actionType IN (0,1) ORDER BY rowid");
        std::vector<RawMember> rows;
        rows.reserve(kContacts);
        std::unordered_map<std::string, std::size_t> titleIndex;
        std::vector<std::string> titles;
        while (sqlite3_step(st) == SQLITE_ROW) {
            RawMember m { bench::columnText(st, 0), bench::columnText(st, 1),
                bench::columnText(st, 2) };
            if (m.id == CorpMemberSections::kGatewayID)
                continue;
            auto [it, fresh] = titleIndex.try_emplace(rawTitle(m, admins), titles.size());
            if (fresh)
                titles.push_back(it->first);
            m.section = it->second;
            rows.push_back(std::move(m));
        }
        sqlite3_finalize(st);
        std::vector<std::size_t> order(titles.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return LocalizedCaseInsensitiveLess {}(titles[a], titles[b]);
        });
        std::vector<std::size_t> rank(titles.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            rank[order[i]] = i;
        std::sort(rows.begin(), rows.end(), [&](const RawMember& a, const RawMember& b) {
            if (rank[a.section] != rank[b.section])
                return rank[a.section] < rank[b.section];
            return a.pinYin < b.pinYin;
        });
        members = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["members"] = static_cast<double>(members);
    (void)f;
}
BENCHMARK(BM_RawMemberListReference)->Unit(benchmark::kMillisecond)->UseRealTime();

std::shared_ptr<JTCorpMemberVC> openMemberList(Fixture& f)
{
    auto page = std::make_shared<JTCorpMemberVC>(f.admins);
    f.window->setRootViewController(ui::NavigationController::create(page));
    f.window->layoutIfNeeded();
    return page;
}

// One appearance from the push until the store read and the server refresh have both landed;
// the counter is the main thread's longest wait, in milliseconds, over all iterations.
void BM_MemberListAppearanceMainThread(benchmark::State& state)
{
    auto& f = fixture();
    double longest = 0;
    std::size_t members = 0;
    foundation::StallMeter meter;
    for (auto _ : state) {
        MainThreadProbe probe;
        std::shared_ptr<JTCorpMemberVC> page;
        meter.measure([&] { page = openMemberList(f); });
        runUntil([&] { return !page->isLoading(); });
        longest = std::max(longest, probe.longestMs());
        members = page->sections().memberCount();
        state.PauseTiming();
        f.window->setRootViewController(nullptr);
        runUntil([] { return foundation::DispatchQueue::backgroundWorkCount() == 0; });
        state.ResumeTiming();
    }
    state.counters["longestMainMs"] = longest;
    // The same bound from the stall meter: the push and every main-loop task until loaded.
    state.counters["stall_ms"] = meter.longest() * 1000;
    state.counters["members"] = static_cast<double>(members);
}
BENCHMARK(BM_MemberListAppearanceMainThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_MemberListFrame(benchmark::State& state)
{
    auto& f = fixture();
    auto page = openMemberList(f);
    runUntil([&] { return !page->isLoading(); });
    auto table = page->membersTableView();
    double y = 0;
    for (auto _ : state) {
        y += 55;
        if (y > 55.0 * 40000)
            y = 0;
        table->setContentOffset({ 0, y });
        bench::drawFresh(*f.window);
    }
    f.window->setRootViewController(nullptr);
}
BENCHMARK(BM_MemberListFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemberListReload(benchmark::State& state)
{
    auto& f = fixture();
    auto page = openMemberList(f);
    runUntil([&] { return !page->isLoading(); });
    auto table = page->membersTableView();
    for (auto _ : state)
        table->reloadData();
    f.window->setRootViewController(nullptr);
}
BENCHMARK(BM_MemberListReload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The invitation rows ----

void BM_InvitationRows(benchmark::State& state)
{
    auto& f = fixture();
    std::size_t rows = 0;
    std::size_t marked = 0;
    for (auto _ : state) {
        auto model = JTInviteFriendModel::create(f.book);
        bool done = false;
        model->read([&](JTInviteFriendModel::ReadResult) { done = true; });
        runUntil([&] { return done; });
        rows = model->grouping().rowCount();
        marked = 0;
        for (const auto& section : model->grouping().rows)
            marked += static_cast<std::size_t>(std::count_if(
                section.begin(), section.end(), [](const auto& row) { return row->isAppended; }));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["marked"] = static_cast<double>(marked);
}
// Each read runs on a fresh queue whose pool thread may build its transliterator first; the
// steady state shows with --benchmark_min_time=5.
BENCHMARK(BM_InvitationRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawInvitationReference(benchmark::State& state)
{
    auto& f = fixture();
    const std::string path = JTContactsDatabase::create()->databasePath();
    std::size_t rows = 0;
    std::size_t marked = 0;
    for (auto _ : state) {
        auto people = f.book->allPeople();
        if (!people)
            die("cannot read the phone book");
        RawDb raw(path);
        sqlite3_stmt* st = raw.prepare("SELECT phone FROM ContactTable WHERE actionType IN (0,1)");
        std::unordered_set<std::string> members;
        while (sqlite3_step(st) == SQLITE_ROW)
            members.insert(bench::columnText(st, 0));
        sqlite3_finalize(st);
        struct Row {
            std::string name, number, phonetic;
            bool member;
        };
        std::map<std::string, std::vector<Row>> byKey;
        rows = marked = 0;
        for (const auto& p : *people) {
            std::string name = p.lastName + p.firstName;
            if (name.empty())
                continue;
            std::string phonetic = transformMandarinToLatin(name);
            std::string key = JTInviteFriendModel::sectionKey(phonetic);
            for (const auto& phone : p.phones) {
                std::string number;
                for (char c : phone.value) {
                    if (c != '-' && c != '(' && c != ')' && c != ' ')
                        number.push_back(c);
                }
                const bool member = members.count(number) != 0;
                marked += member;
                byKey[key].push_back({ name, std::move(number), phonetic, member });
                ++rows;
            }
        }
        std::vector<std::string> keys;
        for (const auto& [key, list] : byKey)
            keys.push_back(key);
        std::stable_sort(keys.begin(), keys.end(), LocalizedCaseInsensitiveLess {});
        benchmark::DoNotOptimize(keys);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["marked"] = static_cast<double>(marked);
}
BENCHMARK(BM_RawInvitationReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

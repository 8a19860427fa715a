// The contacts tab in a corp of 50,000 people and 500 departments on the loopback stand-in,
// each path beside a raw reference of the same work:
//  - opening the tab to its first frame (root, corp list, first screen drawn at scale 2) vs the
//    prepared SQL listing the corp's live people in list order stepped into structs, plus the
//    first screen's rows drawn with cairo and pango; goal within 2x;
//  - opening the drawer's tree (departments, counts, tree table) vs stepping the corp's
//    memberships with one prepared query; goal within 2x;
//  - one scroll frame of the list vs drawing the same rows directly; goal within 2x, < 8 ms;
//  - one search keystroke, text change to next frame, vs a substring scan over the same names
//    and numbers plus the first screen's drawing; goal within 2x, < 16 ms.
// The download of the corp happens once, before any timing.
#include "app/UI/contacts/PXContactRootVC.h"
#include "app/UI/contacts/PXContactVC.h"
#include "app/UI/contacts/PXDepartmentTreeModel.h"
#include "app/UI/contacts/TreeTableView.h"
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
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the contacts tab's work against the real window and views, and pairs each figure with a
// raw one made from SQLite and direct drawing. All benchmarks go through one shared Fixture, which
// brings up the server, the downloaded corp and the window at the first fixture() call. openTab()
// puts a new tab in that window, and the benchmarks that use it take the tab out again when done,
// so the next one starts from an empty window. The raw side reads rows with rawListing() and
// paints them with drawRowsDirectly().
constexpr int64_t kCorp = 9100;
constexpr int kContacts = 50000;
constexpr int kDepartments = 500;
constexpr const char* kPhone = "13800000006";  // 赵磊, in no seeded corp
constexpr const char* kPassword = "zhaolei-pass6";
constexpr int kRowsOnScreen = 10;

// Ends the process through abort, which runs no destructors, so ~Fixture does not stop the server
// on this path.
[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "contacts tab bench: %s\n", what.c_str());
    std::abort();
}

// Members are destroyed in reverse order after the destructor body: the server is stopped first,
// then the window goes, then the server object, and the home folder last. The destructor can use
// server unchecked because a failed start aborts in the constructor.
struct Fixture {
    bench::TempFolder home { "orbalt-contacts-tab-bench" };
    std::unique_ptr<platformserver::PlatformServer> server;
    std::shared_ptr<ui::Window> window;
    std::string corp = std::to_string(kCorp);

    Fixture()
    {
        const std::string error = bench::startInLargeCorp(
            home.path(), server, kCorp, kContacts, kDepartments, kPhone, kPassword);
        if (!error.empty())
            die(error);
        foundation::Dictionary flags;
        for (const char* f : { "message", "corp_contact", "personal_contact", "card" })
            flags.set(f, foundation::Value(true));
        // Set before the window and any tab exist, so every PXContactRootVC is created with these
        // four functions already switched on.
        JTProfile::shareInstance()->setFunctionsPermission(flags);
        window = bench::openWindow();
    }
    ~Fixture() { server->stop(); }
};

// Built on the first call and kept until the process exits. Each benchmark calls it ahead of its
// loop, which keeps the start and the download out of the timing.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Raw reference pieces ----

struct RawRow {
    std::string id, name, phone;
    long long shortNum = 0;
    bool visible = false;
};

using bench::RawDb;

// Lists the corp's people in list order. The CAST makes the priority compare as a number, since as
// text 10 would sort before 9, and rowid settles equal priorities. The join yields one row per
// membership, so a person in two departments of the corp appears twice.
std::vector<RawRow> rawListing(const RawDb& raw, int64_t corp)
{
    static const char* sql
        = "SELECT c.contacterID,c.name,c.phone,c.shortNum,c.visible FROM ContactTable c "
          "JOIN BelongTable b ON b.contacterID=c.contacterID AND b.corpID=c.corpID "
          "WHERE c.corpID=?1 AND c.actionType IN (0,1) "
          "ORDER BY CAST(b.listPriority AS INTEGER), b.rowid";
    sqlite3_stmt* st = raw.prepare(sql);
    sqlite3_bind_int64(st, 1, corp);
    std::vector<RawRow> rows;
    rows.reserve(kContacts);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back(
            { bench::columnText(st, 0), bench::columnText(st, 1), bench::columnText(st, 2),
                sqlite3_column_int64(st, 3), sqlite3_column_int(st, 4) != 0 });
    sqlite3_finalize(st);
    return rows;
}

// The first screen's rows as the list draws them: avatar disc with initials, name, number.
void drawRowsDirectly(const std::vector<RawRow>& rows, std::size_t first)
{
    ui::ImageContext image({ 375, 667 }, 2.0, true);
    auto& g = image.context();
    g.fillRect({ 0, 0, 375, 667 }, ui::Color::white());
    auto nameFont = ui::Font::system(16);
    auto phoneFont = ui::Font::system(14);
    // The second condition ends the loop early on a short list; with no rows at all only the white
    // background is painted.
    for (int i = 0; i < kRowsOnScreen && first + static_cast<std::size_t>(i) < rows.size(); ++i) {
        const RawRow& r = rows[first + static_cast<std::size_t>(i)];
        // Rows are 65 points apart below a top margin of 114: row 0 starts at 114, row 1 at 179,
        // row 2 at 244.
        double y = 114 + 65.0 * i;
        g.fillEllipse({ 10, y + 10, 45, 45 }, ui::Color::rgb(129, 197, 216));
        // The disc's text is cut by bytes, not characters: six bytes hold two Chinese characters
        // in UTF-8.
        g.drawText(r.name.substr(0, 6), { 18, y + 25, 30, 16 }, phoneFont, ui::Color::white());
        g.drawText(r.name, { 70, y + 12, 250, 20 }, nameFont, ui::Color::rgb(47, 50, 56));
        if (r.visible)
            g.drawText(r.phone + "   " + std::to_string(r.shortNum), { 70, y + 36, 200, 18 },
                phoneFont, ui::Color::rgb(162, 164, 168));
        g.strokeLine({ 0, y + 64.5 }, { 375, y + 64.5 }, 1, ui::Color::rgb(220, 220, 220));
    }
    benchmark::DoNotOptimize(image.makeImage());
}

// The tab ----

std::shared_ptr<PXContactRootVC> openTab(Fixture& f)
{
    auto root = PXContactRootVC::create();
    f.window->setRootViewController(ui::NavigationController::create(root));
    // Forces the layout now, so its cost falls inside the caller's timing and the views are in
    // place before anything is drawn or scrolled.
    f.window->layoutIfNeeded();
    return root;
}

void BM_OpenContactsTabToFirstFrame(benchmark::State& state)
{
    auto& f = fixture();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto root = openTab(f);
        bench::drawFresh(*f.window);
        rows = root->corpContactVC()->listModel().fullCount();
        state.PauseTiming();
        // Detaching the tab from the window is not part of opening it, so it is left out of the
        // timing; the next iteration then starts from an empty window.
        f.window->setRootViewController(nullptr);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
// UseRealTime reports by wall time, so waiting and work on other threads count too, which the main
// thread's CPU time would miss.
BENCHMARK(BM_OpenContactsTabToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawOpenReference(benchmark::State& state)
{
    // f is not used further, but the call is needed: it makes sure the corp has been downloaded
    // before the store's file is read.
    auto& f = fixture();
    auto store = JTContactsDatabase::create();
    for (auto _ : state) {
        // Opened inside the loop, so each iteration pays for opening the file as well as for the
        // listing and the drawing.
        RawDb raw(store->databasePath());
        auto rows = rawListing(raw, kCorp);
        drawRowsDirectly(rows, 0);
    }
    (void)f;
}
BENCHMARK(BM_RawOpenReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenDrawerTree(benchmark::State& state)
{
    auto& f = fixture();
    std::size_t nodes = 0;
    for (auto _ : state) {
        auto tree = PXDepartmentTreeModel::build(JTContactsDatabase::create(), f.corp);
        auto view
            = TreeTableView::create({ 0, 2, 375, 503 }, tree.nodeDataArr, tree.departCountDic);
        // The tree view is laid out but never put in the window or drawn, so the figure covers the
        // model, the view and its layout only.
        view->layoutIfNeeded();
        nodes = tree.nodeDataArr.size();
    }
    state.counters["departments"] = static_cast<double>(nodes);
}
BENCHMARK(BM_OpenDrawerTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawMembershipsReference(benchmark::State& state)
{
    auto& f = fixture();
    auto store = JTContactsDatabase::create();
    for (auto _ : state) {
        RawDb raw(store->databasePath());
        sqlite3_stmt* st
            = raw.prepare("SELECT contacterID,belongDeptID FROM BelongTable WHERE corpID=?1");
        // The filter is by corp alone, so a person with several departments gives several pairs.
        sqlite3_bind_int64(st, 1, kCorp);
        std::vector<std::pair<std::string, long long>> pairs;
        while (sqlite3_step(st) == SQLITE_ROW)
            pairs.emplace_back(bench::columnText(st, 0), sqlite3_column_int64(st, 1));
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(pairs);
    }
    (void)f;
}
BENCHMARK(BM_RawMembershipsReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollFrame(benchmark::State& state)
{
    auto& f = fixture();
    auto root = openTab(f);
    auto table = root->corpContactVC()->mainTableView();
    double y = 0;
    for (auto _ : state) {
        y += 65;
        // Each frame moves down one row of 65 points. Offset 65 * 40000 = 2,600,000 is still drawn
        // and the next frame returns to 0, which keeps the offset well short of the end of 50,000
        // rows.
        if (y > 65.0 * 40000)
            y = 0;
        table->setContentOffset({ 0, y });
        bench::drawFresh(*f.window);
    }
    f.window->setRootViewController(nullptr);
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawScrollReference(benchmark::State& state)
{
    auto& f = fixture();
    RawDb raw(JTContactsDatabase::create()->databasePath());
    // Read once before the loop, so only the drawing is timed.
    auto rows = rawListing(raw, kCorp);
    std::size_t first = 0;
    for (auto _ : state) {
        // Runs 1, 2 and on to 39999, then 0. The last start still has more than ten rows after it,
        // so each frame draws a full set.
        first = (first + 1) % 40000;
        drawRowsDirectly(rows, first);
    }
    (void)f;
}
BENCHMARK(BM_RawScrollReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchKeystroke(benchmark::State& state)
{
    auto& f = fixture();
    auto root = openTab(f);
    auto field = root->searchBar()->searchTextField();
    // The field must hold the keyboard focus, because typeText() goes to the window and not to the
    // field itself.
    if (!field->becomeFirstResponder())
        die("no keyboard");
    bool typed = false;
    std::size_t shown = 0;
    for (auto _ : state) {
        // Alternately one character in and out: each is one keystroke.
        if (!typed)
            f.window->typeText("8");
        else
            field->deleteBackward();
        typed = !typed;
        bench::drawFresh(*f.window);
        shown = root->corpContactVC()->listModel().shownCount();
    }
    // Shows the state after the last keystroke only: an odd number of iterations ends with "8"
    // typed, an even number with the field emptied again.
    state.counters["lastShown"] = static_cast<double>(shown);
    f.window->setRootViewController(nullptr);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawSearchReference(benchmark::State& state)
{
    auto& f = fixture();
    RawDb raw(JTContactsDatabase::create()->databasePath());
    auto rows = rawListing(raw, kCorp);
    for (auto _ : state) {
        std::vector<RawRow> hits;
        for (const auto& r : rows) {
            // Searching for a single byte is sound in UTF-8, because the bytes of a multi-byte
            // character are never ASCII. Each hit is copied whole, and that copying is part of the
            // timed work.
            if (r.name.find('8') != std::string::npos || r.phone.find('8') != std::string::npos)
                hits.push_back(r);
        }
        drawRowsDirectly(hits, 0);
    }
    (void)f;
}
BENCHMARK(BM_RawSearchReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

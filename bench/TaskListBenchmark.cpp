// The task list of 1,000 stored tasks on the loopback stand-in, each path beside a raw reference
// of the same work in the same run:
//  - a full reload after a 304 answer (the task sync, the store's tasks with their latest
//    entries, the three tabs and every row height) vs a prepared SELECT of the corp's tasks and
//    of each one's three newest entries stepped into structs, plus measuring every name with
//    pango at the row's width; goal within 2x;
//  - one frame of the list drawn at scale 2; goal under 8 ms.
// 张伟 signs in to corp 1001 once; the 999 extra tasks are written into his store before any
// timing, and the store's sync time is the server's, so every sync answers 304.
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/JTTaskCell.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/service/JTPlatformManager.h"
#include "app/tasks/JTTaskDAO.h"
#include "bench/BenchRawSqlite.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStandIn.h"
#include "bench/BenchTasks.h"
#include "bench/BenchTempFolder.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTasks = 1000;

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "task list bench: %s\n", what.c_str());
    std::abort();
}

struct Fixture {
    std::unique_ptr<platformserver::PlatformServer> server;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<JTMainTaskViewController> list;
    std::string dbPath;

    Fixture()
    {
        foundation::AppHome::setHome(
            bench::TempFolder::forProgram("orbalt-task-list-bench").path());
        (void)foundation::AppHome::ensureFolders();
        std::string error;
        server = bench::startStandIn(error);
        if (!server)
            die(error);
        // One real sync brings the seeded task and the server's sync time.
        (void)bench::signInForTasks(server->baseUrl());
        auto store = JTTaskDAO::createWithUserID("10001");
        if (!store)
            die("no task store");
        bench::writeTasks(*store, kTasks);
        dbPath = store->dbPath();

        window = bench::openWindow();
        list = JTMainTaskViewController::create();
        window->setRootViewController(ui::NavigationController::create(list));
        settle();
        if (list->model().tasks().size() != static_cast<std::size_t>(kTasks))
            die("the list shows " + std::to_string(list->model().tasks().size()) + " tasks");
    }
    ~Fixture() { server->stop(); }

    void settle()
    {
        (void)bench::runUntil([&] {
            return list->pendingLoads() == 0
                && !list->refreshHeader(JTTaskInfo::kListOngoing)->isRefreshing();
        });
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Raw reference ----

struct RawStatus {
    std::string id, creator, type, contentType, content, isRead, createTime;
};
struct RawTask {
    std::string id, name, category, creator, count, updateTime;
    std::vector<RawStatus> latest;
};

std::vector<RawTask> rawRead(sqlite3* db)
{
    sqlite3_stmt* tasks = nullptr;
    sqlite3_stmt* latest = nullptr;
    if (sqlite3_prepare_v2(db,
            "SELECT taskID,name,category,creatorID,statusCount,updateTime FROM task "
            "WHERE corpID=?1 ORDER BY updateTime DESC",
            -1, &tasks, nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(db,
               "SELECT statusID,creatorID,statusType,contentType,content,isRead,createTime "
               "FROM taskStatus WHERE taskID=?1 ORDER BY createTime DESC LIMIT 3",
               -1, &latest, nullptr)
            != SQLITE_OK)
        die(sqlite3_errmsg(db));
    std::vector<RawTask> out;
    sqlite3_bind_text(tasks, 1, "1001", -1, SQLITE_STATIC);
    while (sqlite3_step(tasks) == SQLITE_ROW) {
        RawTask t { bench::columnText(tasks, 0), bench::columnText(tasks, 1),
            bench::columnText(tasks, 2), bench::columnText(tasks, 3), bench::columnText(tasks, 4),
            bench::columnText(tasks, 5), {} };
        sqlite3_bind_text(latest, 1, t.id.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(latest) == SQLITE_ROW)
            t.latest.push_back({ bench::columnText(latest, 0), bench::columnText(latest, 1),
                bench::columnText(latest, 2), bench::columnText(latest, 3),
                bench::columnText(latest, 4), bench::columnText(latest, 5),
                bench::columnText(latest, 6) });
        sqlite3_reset(latest);
        out.push_back(std::move(t));
    }
    sqlite3_finalize(latest);
    sqlite3_finalize(tasks);
    return out;
}

// Benchmarks ----

void BM_TaskListReloadAfter304(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        f.list->reloadTaskList();
        f.settle();
        benchmark::DoNotOptimize(f.list->tableView(JTTaskInfo::kListOngoing)->contentSize());
    }
    state.counters["tasks"] = static_cast<double>(f.list->model().tasks().size());
}

void BM_RawStoreReadAndMeasuring(benchmark::State& state)
{
    auto& f = fixture();
    const double width = JTTaskCell::widht4TextWithCellWidth(ui::Screen::size().width);
    const ui::Font font = ui::Font::system(18);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(f.dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            die("cannot open the task store");
        auto tasks = rawRead(db);
        sqlite3_close(db);
        double total = 0;
        for (const auto& t : tasks)
            total += ui::TextMeasurer::shared()
                         .measure(t.name, font, { { width, 36 }, 0, ui::LineBreakMode::CharWrap })
                         .height;
        benchmark::DoNotOptimize(total);
        if (tasks.size() != static_cast<std::size_t>(kTasks))
            die("the raw read found " + std::to_string(tasks.size()) + " tasks");
    }
}

void BM_TaskListFrame(benchmark::State& state)
{
    auto& f = fixture();
    ui::View& root = *f.window;
    // One surface for every frame, as a window keeps its own: a fresh 4 MB bitmap per frame
    // would time the page faults of its memory instead of the drawing.
    ui::ImageContext image(root.bounds().size, 2.0, true);
    for (auto _ : state) {
        ui::Renderer::render(root, image.context());
        benchmark::ClobberMemory();
    }
    state.counters["rows_drawn"]
        = static_cast<double>(f.list->tableView(JTTaskInfo::kListOngoing)->visibleCells().size());
    if (std::getenv("TASK_LIST_BENCH_PNG"))
        (void)ui::Renderer::renderPNG(root, std::getenv("TASK_LIST_BENCH_PNG"));
}

}  // namespace

BENCHMARK(BM_TaskListReloadAfter304)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStoreReadAndMeasuring)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TaskListFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// The longest main-thread stall of each user action on the task list, with 5,000 stored tasks
// beside the same action on 50 in the same run (the raw reference: what the action costs when
// the data is small). Goal: every action's longest stall within 16 ms at 5,000.
//  - open: the list made and shown, its first load (a 304 sync on the loopback stand-in and the
//    store's tasks) applied and the first frame drawn;
//  - refresh: a pull to refresh, to the next frame;
//  - live update: the IM server's task-status notice for one task, to the next frame.
// Each iteration's time is the longest stall foundation::StallMeter saw in it (every main loop
// task and each direct call: the tap, the layout). Drawing is reported beside as draw_ms.
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/UI/tasks/JTMainTaskViewController.h"
#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/JTPlatformAPI.h"
#include "app/api/models/JTModels.h"
#include "app/service/JTPlatformManager.h"
#include "app/tasks/JTTaskDAO.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStall.h"
#include "bench/BenchStandIn.h"
#include "bench/BenchTasks.h"
#include "bench/BenchTempFolder.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "task list stall bench: %s\n", what.c_str());
    std::abort();
}

struct Fixture {
    std::unique_ptr<platformserver::PlatformServer> server;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<JTMainTaskViewController> list;
    std::string dbPath;
    std::string seededTask;
    int extra = 0;  // tasks written beside the seeded one

    Fixture()
    {
        foundation::AppHome::setHome(
            bench::TempFolder::forProgram("orbalt-task-list-stall-bench").path());
        (void)foundation::AppHome::ensureFolders();
        std::string error;
        server = bench::startStandIn(error);
        if (!server)
            die(error);
        seededTask = bench::signInForTasks(server->baseUrl());
        auto store = JTTaskDAO::createWithUserID("10001");
        if (!store)
            die("no task store");
        dbPath = store->dbPath();
        window = bench::openWindow();
    }
    ~Fixture() { server->stop(); }

    // The store holds `count` tasks: the seeded one and count - 1 of ours, each with one to
    // three entries; every fifth starred, every seventh archived.
    void setTasks(int count)
    {
        if (count - 1 == extra)
            return;
        closeList();
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || sqlite3_exec(db,
                   "DELETE FROM taskStatus WHERE CAST(taskID AS INTEGER) >= 500000;"
                   "DELETE FROM task WHERE CAST(taskID AS INTEGER) >= 500000;",
                   nullptr, nullptr, nullptr)
                != SQLITE_OK)
            die(db ? sqlite3_errmsg(db) : "cannot open the task store");
        sqlite3_close(db);
        auto store = JTTaskDAO::createWithUserID("10001");
        if (!store)
            die("no task store");
        bench::writeTasks(*store, count);
        extra = count - 1;
    }

    void settle()
    {
        (void)bench::runUntil([&] {
            return list->pendingLoads() == 0
                && !list->refreshHeader(JTTaskInfo::kListOngoing)->isRefreshing();
        });
        // The main queue's answers of the last load.
        foundation::RunLoop::main().drain();
    }

    // The list made and shown with its first load applied, the stall of doing it in `meter`;
    // the first frame's drawing's seconds.
    double openList(foundation::StallMeter* meter)
    {
        list = JTMainTaskViewController::create();
        auto nav = ui::NavigationController::create(list);
        auto show = [&] {
            window->setRootViewController(nav);
            window->layoutIfNeeded();
        };
        meter ? meter->measure(show) : show();
        settle();
        return frame(meter);
    }

    void closeList()
    {
        if (!list)
            return;
        settle();
        window->setRootViewController(nullptr);
        list.reset();
        foundation::RunLoop::main().drain();
    }

    // The next frame's layout (measured) and drawing (timed apart); the drawing's seconds.
    double frame(foundation::StallMeter* meter) { return bench::drawFrame(*window, meter); }

    void check(int count) const
    {
        if (list->model().tasks().size() != static_cast<std::size_t>(count))
            die("the list shows " + std::to_string(list->model().tasks().size()) + " tasks, not "
                + std::to_string(count));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_OpenTaskList(benchmark::State& state)
{
    auto& f = fixture();
    const int count = static_cast<int>(state.range(0));
    f.setTasks(count);
    // Once untimed: the screen's pictures and fonts load the first time.
    f.closeList();
    f.openList(nullptr);
    bench::StallWorst worst;
    for (auto _ : state) {
        f.closeList();
        foundation::StallMeter meter;
        worst.add(state, meter, f.openList(&meter));
    }
    f.check(count);
    worst.report(state, "tasks", count);
}

void BM_RefreshTaskList(benchmark::State& state)
{
    auto& f = fixture();
    const int count = static_cast<int>(state.range(0));
    f.setTasks(count);
    if (!f.list)
        f.openList(nullptr);
    bench::StallWorst worst;
    for (auto _ : state) {
        bench::timeAction(
            state, worst, *f.window,
            [&] { f.list->refreshHeader(JTTaskInfo::kListOngoing)->beginRefreshing(); },
            [&] { f.settle(); });
    }
    f.check(count);
    worst.report(state, "tasks", count);
}

void BM_TaskListLiveUpdate(benchmark::State& state)
{
    auto& f = fixture();
    const int count = static_cast<int>(state.range(0));
    f.setTasks(count);
    if (!f.list)
        f.openList(nullptr);
    auto notice = std::make_shared<SystemMessageModel>();
    notice->content = R"({"module":"task_status","res_id":")" + f.seededTask + "\"}";
    bench::StallWorst worst;
    for (auto _ : state) {
        bench::timeAction(
            state, worst, *f.window,
            [&] {
                foundation::NotificationCenter::defaultCenter().post(
                    JTMainTaskViewController::kTaskStatusNotice, foundation::Value(notice));
            },
            [&] { f.settle(); });
    }
    f.check(count);
    worst.report(state, "tasks", count);
}

// References (50 tasks) first, then the load (5,000): the store grows once.
#define STALL_BENCH(fn, n)                                                                         \
    BENCHMARK(fn)->Arg(n)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond)

STALL_BENCH(BM_OpenTaskList, 50);
STALL_BENCH(BM_RefreshTaskList, 50);
STALL_BENCH(BM_TaskListLiveUpdate, 50);
STALL_BENCH(BM_OpenTaskList, 5000);
STALL_BENCH(BM_RefreshTaskList, 5000);
STALL_BENCH(BM_TaskListLiveUpdate, 5000);

}  // namespace

BENCHMARK_MAIN();

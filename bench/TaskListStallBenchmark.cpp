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
#include "bench/BenchStandIn.h"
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

bool runUntil(const std::function<bool()>& done)
{
    return foundation::RunLoop::main().runUntil(done, 600);
}

std::string nameOf(int i)
{
    static const char* const kNames[] = { "季度总结", "发布会筹备", "客户回访与满意度调查",
        "第三季度销售总结与下季度目标的制定（请各部门负责人在周五前提交）", "年会节目排练",
        "办公室搬迁", "新员工入职培训安排" };
    return std::string(kNames[i % 7]) + " " + std::to_string(i);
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
        JTPlatformAPI::setPlatformUrl(bench::standInAddressSet(server->baseUrl()));
        JTUserInfoManager::installProviders();
        bool done = false;
        JTPlatformManager::loginWithUsername(
            "13800000001", "zhangwei-pass1", [&](const auto&) { done = true; },
            [](const JTError&) { die("login failed"); });
        runUntil([&] { return done; });
        done = false;
        JTPlatformManager::loginCorpWithCorpID(
            "1001", "", [&] { done = true; }, [](const JTError&) { die("corp login failed"); });
        runUntil([&] { return done; });
        std::atomic<bool> synced = false;
        JTTaskLogic::sharedQueue4TaskRefer()->async([&] {
            auto tasks = JTTaskLogic().reloadTaskData();
            if (!tasks.empty())
                seededTask = tasks.front()->taskID;
            synced = true;
        });
        runUntil([&] { return synced.load(); });
        if (seededTask.empty())
            die("the stand-in seeded no task");
        auto store = JTTaskDAO::createWithUserID("10001");
        if (!store)
            die("no task store");
        dbPath = store->dbPath();
        ui::Screen::setSize({ 375, 667 });
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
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
        JTTaskDAO::Tasks tasks;
        JTTaskDAO::Statuses statuses;
        for (int i = 1; i < count; ++i) {
            auto t = std::make_shared<JTTaskInfo>();
            t->taskID = std::to_string(500000 + i);
            t->corpID = "1001";
            t->creatorID = i % 2 ? "10001" : "10002";
            t->name = nameOf(i);
            t->category = i % 7 == 0 ? "4" : i % 5 == 0 ? "1" : "0";
            t->statusCount = std::to_string(i % 40);
            t->createTime = t->updateTime = std::to_string(1600000000000LL - i * 1000LL);
            t->lastReadTime = "0";
            t->membersID = foundation::Value(
                foundation::Array { foundation::Value("10001"), foundation::Value("10002") });
            for (int k = 0; k < 1 + i % 3; ++k) {
                auto s = std::make_shared<JTTaskStatusInfo>();
                s->statusID = std::to_string(90000000 + i * 10 + k);
                s->taskID = t->taskID;
                s->creatorID = k % 2 ? "10001" : "10002";
                s->createTime = std::to_string(1600000000000LL - i * 1000LL + k);
                s->statusType = "0";
                s->contentType = "text";
                s->content = "收到，我来跟进第" + std::to_string(k + 1) + "项";
                s->isRead = k == 0 ? "1" : "0";
                statuses.push_back(std::move(s));
            }
            tasks.push_back(std::move(t));
        }
        if (!store || !store->addOrUpdateTasks(tasks) || !store->addOrUpdateStatusList(statuses))
            die("the store refused the tasks");
        extra = count - 1;
    }

    void settle()
    {
        runUntil([&] {
            return list->pendingLoads() == 0
                && !list->refreshHeader(JTTaskInfo::kListOngoing)->isRefreshing();
        });
        // The main queue's answers of the last load.
        foundation::RunLoop::main().drain();
    }

    // The list made and shown with its first load applied; the stall of doing it.
    void openList(foundation::StallMeter* meter)
    {
        list = JTMainTaskViewController::create();
        auto nav = ui::NavigationController::create(list);
        auto show = [&] {
            window->setRootViewController(nav);
            window->layoutIfNeeded();
        };
        meter ? meter->measure(show) : show();
        settle();
        frame(meter);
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

    // The next frame's layout (measured) and drawing (timed apart: the platform's, and it costs
    // what the screen shows).
    void frame(foundation::StallMeter* meter)
    {
        static ui::ImageContext image({ 375, 667 }, 2.0, true);
        auto layout = [&] { window->layoutIfNeeded(); };
        meter ? meter->measure(layout) : layout();
        double start = foundation::StallMeter::now();
        ui::Renderer::render(*window, image.context());
        benchmark::ClobberMemory();
        drawn = std::max(drawn, foundation::StallMeter::now() - start);
    }
    double drawn = 0;  // the longest drawing of a frame since the last report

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

void report(benchmark::State& state, double worst, int count)
{
    state.counters["tasks"] = count;
    state.counters["worst_stall_ms"] = worst * 1000;
    state.counters["draw_ms"] = fixture().drawn * 1000;
    fixture().drawn = 0;
}

void BM_OpenTaskList(benchmark::State& state)
{
    auto& f = fixture();
    const int count = static_cast<int>(state.range(0));
    f.setTasks(count);
    // Once untimed: the screen's pictures and fonts load the first time.
    f.closeList();
    f.openList(nullptr);
    double worst = 0;
    for (auto _ : state) {
        f.closeList();
        foundation::StallMeter meter;
        f.openList(&meter);
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
    }
    f.check(count);
    report(state, worst, count);
}

void BM_RefreshTaskList(benchmark::State& state)
{
    auto& f = fixture();
    const int count = static_cast<int>(state.range(0));
    f.setTasks(count);
    if (!f.list)
        f.openList(nullptr);
    double worst = 0;
    for (auto _ : state) {
        foundation::StallMeter meter;
        meter.measure([&] { f.list->refreshHeader(JTTaskInfo::kListOngoing)->beginRefreshing(); });
        f.settle();
        f.frame(&meter);
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
    }
    f.check(count);
    report(state, worst, count);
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
    double worst = 0;
    for (auto _ : state) {
        foundation::StallMeter meter;
        meter.measure([&] {
            foundation::NotificationCenter::defaultCenter().post(
                JTMainTaskViewController::kTaskStatusNotice, foundation::Value(notice));
        });
        f.settle();
        f.frame(&meter);
        state.SetIterationTime(meter.longest());
        worst = std::max(worst, meter.longest());
    }
    f.check(count);
    report(state, worst, count);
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

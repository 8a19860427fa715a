// A task's discussion of 5,000 entries opened: the screen pushed on a navigation controller,
// its load (the entry sync, which fails at once without a server, then the store's read), every
// row's height, and the first frame drawn at scale 2. Beside it in the same run the raw work: a
// prepared SELECT of the same rows with sqlite3 and pango measuring the same texts at the same
// width. Goal: within 2x. Then frames while scrolling the open discussion: under 8 ms each.
#include "app/UI/tasks/JTTaskChatViewCell.h"
#include "app/UI/tasks/JTTaskChatViewController.h"
#include "app/UI/tasks/internal/TaskChatModel.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/tasks/JTTaskDAO.h"
#include "bench/BenchHome.h"
#include "bench/BenchScreen.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kTask = "7001";
constexpr int kEntries = 5000;
constexpr double kWidth = 375;

bool pump(const std::function<bool()>& done, double seconds = 60)
{
    return foundation::RunLoop::main().runUntil(done, seconds);
}

// Texts of a working discussion: short replies and longer paragraphs, some with emoticons.
std::string textOf(int i)
{
    static const char* const kPieces[] = { "收到", "明天上午十点在三楼开会[微笑]",
        "场地已经确认，嘉宾名单我整理好了，一共二十三位，请大家确认有没有遗漏。",
        "物料清单稍后补上", "预算表第二版放到云盘了，麻烦看一下，有问题随时找我。",
        "好的，我来负责场地布置和签到台，周四下午去现场看一下灯光和音响。" };
    std::string text = kPieces[i % 6];
    if (i % 7 == 0)
        text += text;
    return text + "（" + std::to_string(i) + "）";
}

std::shared_ptr<JTTaskInfo> seed()
{
    (void)bench::signInScratchUser("orbalt-task-chat-bench");

    auto store = JTTaskDAO::createWithUserID("10001");
    if (!store)
        return nullptr;
    auto task = std::make_shared<JTTaskInfo>();
    task->taskID = kTask;
    task->corpID = "1001";
    task->creatorID = "10001";
    task->name = "发布会筹备";
    task->createTime = "1767225600000";
    task->category = "0";
    task->membersID = foundation::Value(
        foundation::Array { foundation::Value("10001"), foundation::Value("10002") });
    if (!store->addOrUpdateTasks({ task }))
        return nullptr;
    JTTaskDAO::Statuses list;
    for (int i = 0; i < kEntries; ++i) {
        auto s = std::make_shared<JTTaskStatusInfo>();
        s->statusID = std::to_string(1767225600000LL + i);
        s->taskID = kTask;
        s->creatorID = i % 2 ? "10001" : "10002";
        s->createTime = s->statusID;
        s->isRead = "1";
        const int kind = i % 20;
        if (kind < 3) {
            s->statusType = "1";
            s->contentType = "text";
            s->content = std::to_string(i % 8);
        } else if (kind < 6) {
            s->statusType = "0";
            s->contentType = "audio";
            s->content = "https://files.orbalt.test/v/" + std::to_string(i) + ".amr?l=7";
        } else if (kind < 8) {
            s->statusType = "0";
            s->contentType = "picture";
            // A picture of another device not cached here: laid out, never fetched.
            s->content = "local-" + std::to_string(i) + ".jpg?h=300.000000&w=400.000000";
        } else {
            s->statusType = "0";
            s->contentType = "text";
            s->content = textOf(i);
        }
        list.push_back(s);
    }
    if (!store->addTaskStatusList(list))
        return nullptr;
    return task;
}

const std::shared_ptr<JTTaskInfo>& task()
{
    static const std::shared_ptr<JTTaskInfo> t = seed();
    return t;
}

struct Host {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
};

Host& host()
{
    static Host h = [] {
        ui::Application::reset();
        Host made;
        made.window = bench::openWindow({ kWidth, 667 });
        made.nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
        made.window->setRootViewController(made.nav);
        return made;
    }();
    return h;
}

// Milliseconds into the last opening at which the screen was pushed (views built), its
// entries handed over (read, measured, table reloaded) and its first frame drawn.
struct Phases {
    double pushed = 0;
    double loaded = 0;
    double drawn = 0;
};

std::shared_ptr<JTTaskChatViewController> open(ui::ImageContext& frame, Phases& phases)
{
    auto& h = host();
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    auto screen = JTTaskChatViewController::create();
    screen->setTask(task());
    h.nav->pushViewController(screen, false);
    phases.pushed = since();
    if (!pump([&] { return !screen->isLoading(); }))
        return nullptr;
    phases.loaded = since();
    h.window->layoutIfNeeded();
    frame.context().clear();
    ui::Renderer::render(*h.window, frame.context(), 0);
    phases.drawn = since();
    return screen;
}

void close(std::shared_ptr<JTTaskChatViewController>& screen)
{
    host().nav->popViewController(false);
    screen.reset();
    (void)pump([] { return false; }, 0.001);
}

void BM_TaskChatOpen5000(benchmark::State& state)
{
    if (!task()) {
        state.SkipWithError("no store");
        return;
    }
    ui::ImageContext frame({ kWidth, 667 }, 2.0);
    Phases phases;
    // Once untimed: the first opening of the process also loads fonts and the emoticon table.
    auto warm = open(frame, phases);
    close(warm);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto screen = open(frame, phases);
        if (!screen) {
            state.SkipWithError("the entries did not load");
            break;
        }
        rows = screen->model()->count();
        state.PauseTiming();
        close(screen);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["pushed_ms"] = phases.pushed;
    state.counters["loaded_ms"] = phases.loaded;
    state.counters["drawn_ms"] = phases.drawn;
}
BENCHMARK(BM_TaskChatOpen5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The raw reference: the same rows read with a prepared statement, the same texts measured by
// pango at the text rows' width (screen width minus 76) in the rows' font.
void BM_TaskChatOpen5000Raw(benchmark::State& state)
{
    if (!task()) {
        state.SkipWithError("no store");
        return;
    }
    const std::string path = JTTaskDAO::createWithUserID("10001")->dbPath();
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(font, 13 * PANGO_SCALE);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            state.SkipWithError("cannot open the store");
            break;
        }
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
            "SELECT * FROM taskStatus WHERE taskID = ?1 ORDER BY createTime DESC", -1, &stmt,
            nullptr);
        sqlite3_bind_text(stmt, 1, kTask, -1, SQLITE_STATIC);
        std::vector<std::vector<std::string>> rows;
        const int columns = sqlite3_column_count(stmt);
        int contentType = -1, content = -1;
        for (int c = 0; c < columns; ++c) {
            std::string name = sqlite3_column_name(stmt, c);
            if (name == "contentType")
                contentType = c;
            if (name == "content")
                content = c;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                const auto* text = sqlite3_column_text(stmt, c);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        double total = 0;
        for (const auto& row : rows) {
            if (contentType < 0 || content < 0 || row[std::size_t(contentType)] != "text")
                continue;
            PangoLayout* l = pango_layout_new(context);
            pango_layout_set_font_description(l, font);
            pango_layout_set_width(l, int((kWidth - 76) * PANGO_SCALE));
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
            const std::string& text = row[std::size_t(content)];
            pango_layout_set_text(l, text.c_str(), int(text.size()));
            int w = 0, h = 0;
            pango_layout_get_size(l, &w, &h);
            total += h;
            g_object_unref(l);
        }
        benchmark::DoNotOptimize(total);
        state.counters["rows"] = static_cast<double>(rows.size());
    }
    pango_font_description_free(font);
    g_object_unref(context);
}
BENCHMARK(BM_TaskChatOpen5000Raw)->Unit(benchmark::kMillisecond)->UseRealTime();

// For attribution: the store's read alone, and every row's height alone.
void BM_TaskChatStoreRead(benchmark::State& state)
{
    if (!task()) {
        state.SkipWithError("no store");
        return;
    }
    for (auto _ : state) {
        auto list = JTTaskDAO::createWithUserID("10001")->statusListWithTaskID(kTask);
        benchmark::DoNotOptimize(list.size());
    }
}
BENCHMARK(BM_TaskChatStoreRead)->Unit(benchmark::kMillisecond);

void BM_TaskChatRowHeights(benchmark::State& state)
{
    if (!task()) {
        state.SkipWithError("no store");
        return;
    }
    (void)host();
    auto list = JTTaskDAO::createWithUserID("10001")->statusListWithTaskID(kTask);
    for (auto _ : state) {
        double total = 0;
        for (const auto& s : list)
            total += JTTaskChatViewCell::contentHeightWithStatus(s);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_TaskChatRowHeights)->Unit(benchmark::kMillisecond);

// One frame while scrolling the open discussion: the table moved by 97 points (rows come into
// view and are refilled), laid out and drawn at scale 2.
void BM_TaskChatScrollFrame(benchmark::State& state)
{
    if (!task()) {
        state.SkipWithError("no store");
        return;
    }
    ui::ImageContext frame({ kWidth, 667 }, 2.0);
    Phases phases;
    auto screen = open(frame, phases);
    if (!screen) {
        state.SkipWithError("the entries did not load");
        return;
    }
    auto table = screen->contentView();
    const double end = table->contentSize().height - table->frame().height();
    double y = 0;
    for (auto _ : state) {
        y += 97;
        if (y > end)
            y = 0;
        table->setContentOffset({ 0, y });
        bench::drawClearedFrame(*host().window, frame, 0);
    }
    close(screen);
}
BENCHMARK(BM_TaskChatScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// One keystroke of the global search over a corp of 50,000 people downloaded from the loopback
// stand-in, 100,000 messages in 100 conversations of the current store and 1,000 tasks: the
// character typed into the bar, the three store searches on the main thread, the reload, the
// layout and the frame drawn at scale 2, against the three raw store queries alone on the same
// files (prepared once, every hit's columns read). Goal: within 2x of the raw queries.
// Cases: a first character that finds thousands of people and a thousand messages ("周"), its
// second character that finds no people ("周报"), a name that finds only people ("王伟"), and
// a text that finds nothing ("没有"). The store, stand-in download and filling happen once,
// before any timing.
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/JTSearchDisplayController.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/internal/SessionRows.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/tasks/JTTaskDAO.h"
#include "bench/BenchLargeCorp.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStandIn.h"
#include "bench/BenchTempFolder.h"
#include "testservers/platform/PlatformServer.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kCorp = 9200;
constexpr int kContacts = 50000;
constexpr int kDepartments = 200;
constexpr int kSessions = 100;
constexpr int kPerSession = 1000;
constexpr int kTasks = 1000;
constexpr const char* kPhone = "13800000006";  // 赵磊, in no seeded corp
constexpr const char* kPassword = "zhaolei-pass6";

struct Keystroke {
    const char* before;  // already in the bar
    const char* typed;  // the key pressed
    const char* label;
};
constexpr Keystroke kKeystrokes[] = {
    { "", "周", "周: people, messages, tasks" },
    { "周", "报", "周报: messages, tasks" },
    { "王", "伟", "王伟: people" },
    { "没", "有", "没有: nothing" },
};

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "global search bench: %s\n", what.c_str());
    std::abort();
}

// "周报" is in one message of 100 and one task of 100.
std::string messageText(int session, int i)
{
    return "消息内容 " + std::to_string(session * kPerSession + i) + (i % 100 == 7 ? " 周报" : "");
}

void fillMessages(const std::string& user, const std::string& corp)
{
    auto store = JTIMSessionDataBaseNew::create(user, corp);
    if (!store)
        die("no conversation store");
    JTIMSessionDataBaseNew::Sessions sessions;
    JTIMSessionDataBaseNew::Messages messages;
    for (int s = 0; s < kSessions; ++s) {
        // One-to-one conversations with people of the corp (the stand-in numbers them from
        // 100,000,000 + corp × 100,000).
        auto session = std::make_shared<JTSessionInfo>();
        session->contacterID = std::to_string(100000000 + kCorp * 100000 + 1 + s);
        session->sessionID = session->buddyID = session->contacterID + "_" + corp;
        session->sessionName = "会话 " + std::to_string(s);
        sessions.push_back(session);
        for (int i = 0; i < kPerSession; ++i) {
            auto m = std::make_shared<MessageModel>();
            m->messageID = "c" + std::to_string(s) + "-" + std::to_string(i);
            m->from = session->sessionID;
            m->to = user + "_" + corp;
            m->timeStamp = 1700000000 + i;
            m->msg = messageText(s, i);
            messages.push_back(std::move(m));
        }
    }
    if (!store->updateSessionTable(sessions) || !store->updateMessageTable(messages))
        die("messages not stored");
}

void fillTasks(const std::string& user, const std::string& corp)
{
    auto store = JTTaskDAO::create(user, corp);
    if (!store)
        die("no task store");
    JTTaskDAO::Tasks tasks;
    for (int i = 0; i < kTasks; ++i) {
        auto t = std::make_shared<JTTaskInfo>();
        t->taskID = std::to_string(700000 + i);
        t->corpID = corp;
        t->creatorID = user;
        t->name = "任务 " + std::to_string(i) + (i % 100 == 3 ? " 周报" : "");
        t->createTime = t->updateTime = "1765500000000";
        t->category = "0";
        tasks.push_back(std::move(t));
    }
    if (!store->addOrUpdateTasks(tasks))
        die("tasks not stored");
}

struct Fixture {
    bench::TempFolder home { "orbalt-global-search-bench" };
    std::unique_ptr<platformserver::PlatformServer> server;
    std::string user, corp = std::to_string(kCorp);
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::SearchBar> bar;
    std::shared_ptr<JTSearchDisplayController> search;
    std::unique_ptr<ui::ImageContext> frame;

    Fixture()
    {
        const std::string error = bench::startInLargeCorp(
            home.path(), server, kCorp, kContacts, kDepartments, kPhone, kPassword);
        if (!error.empty())
            die(error);
        auto provider = JTCurrentUserProvider::current();
        if (!provider || provider->corpID() != corp)
            die("not signed in to the large corp");
        user = provider->userID();
        fillMessages(user, corp);
        fillTasks(user, corp);

        window = bench::openWindow();
        auto page = std::make_shared<ui::ViewController>();
        page->edgesForExtendedLayout = ui::RectEdge::None;
        window->setRootViewController(ui::NavigationController::create(page));
        bar = std::make_shared<ui::SearchBar>(ui::Rect { 0, 0, 375, 44 });
        page->view()->addSubview(bar);
        search = JTSearchDisplayController::createWithSearchBar(bar, page, 0, false);
        window->layoutIfNeeded();
        if (!bar->becomeFirstResponder())
            die("the bar takes no text");
        frame = std::make_unique<ui::ImageContext>(ui::Screen::size(), 2.0, true);
    }
    ~Fixture()
    {
        search.reset();
        window.reset();
        server->stop();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Until nothing waits on the main queue or runs in the background.
void settle()
{
    auto& main = foundation::RunLoop::main();
    if (!main.runUntil(
            [&] {
                return main.queuedCount() == 0
                    && foundation::DispatchQueue::backgroundWorkCount() == 0;
            },
            60))
        die("background work did not end");
}

// Raw reference ----

class RawDb {
public:
    explicit RawDb(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            die("cannot open " + path);
    }
    ~RawDb()
    {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    void prepare(const std::string& sql)
    {
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
            die(sqlite3_errmsg(db_));
    }
    // Binds `arg`, steps every row and reads each column as text; the number of rows.
    std::size_t run(const std::string& arg)
    {
        sqlite3_bind_text(stmt_, 1, arg.c_str(), int(arg.size()), SQLITE_STATIC);
        std::size_t rows = 0;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt_); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt_, c));
            ++rows;
        }
        sqlite3_reset(stmt_);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

std::string likePattern(const std::string& text)
{
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// The three queries the stores run for one text, on their files.
struct RawQueries {
    RawDb contacts, messages, tasks;

    RawQueries(const std::string& contactsPath, const std::string& messagesPath,
        const std::string& tasksPath)
        : contacts(contactsPath)
        , messages(messagesPath)
        , tasks(tasksPath)
    {
        contacts.prepare(
            "SELECT contacterID,corpID,actionType,shortNum,avatarUpdateTime,avatarLastTime,"
            "email,name,phone,pinYin,shortPinYin,orgs,signature,fixedPhone,alterPhone,visible,"
            "contactUrl FROM ContactTable WHERE (name LIKE ?1 ESCAPE '\\' OR phone LIKE ?1 "
            "ESCAPE '\\' OR pinYin LIKE ?1 ESCAPE '\\' OR shortPinYin LIKE ?1 ESCAPE '\\') AND "
            "actionType IN (0,1) ORDER BY rowid");
        messages.prepare("select " + conversations::internal::messageSelectColumns()
            + ", rowid, sessionID from messageTabel where instr(msg, ?1) > 0 order by rowid");
        tasks.prepare("select * from task where name like ?1 escape '\\'");
    }
    std::size_t run(const std::string& text)
    {
        std::string pattern = likePattern(text);
        return contacts.run(pattern) + messages.run(text) + tasks.run(pattern);
    }
};

struct StorePaths {
    std::string contacts, messages, tasks;
};

StorePaths storePaths(const Fixture& f)
{
    auto contactsStore = JTContactsDatabase::create();
    auto messageStore = JTIMSessionDataBaseNew::create(f.user, f.corp);
    auto taskStore = JTTaskDAO::create(f.user, f.corp);
    if (!contactsStore || !messageStore || !taskStore)
        die("a store is missing");
    return { contactsStore->databasePath(), messageStore->dbHelper()->path(), taskStore->dbPath() };
}

// Each keystroke is timed beside the raw queries for the same text, run between keystrokes,
// so that both meet the same load of the machine: x_raw is their ratio.
void BM_Keystroke(benchmark::State& state)
{
    Fixture& f = fixture();
    const Keystroke& k = kKeystrokes[state.range(0)];
    const std::string text = std::string(k.before) + k.typed;
    StorePaths paths = storePaths(f);
    RawQueries raw(paths.contacts, paths.messages, paths.tasks);
    using Clock = std::chrono::steady_clock;
    double keystrokeSeconds = 0, rawSeconds = 0;
    double longestStall = 0;
    // Of which the drawing of the frame (the platform's, it costs what the screen shows).
    double longestDraw = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.bar->setText(k.before);
        // The avatars of the last frame are drawn and land here, outside the timing.
        settle();
        auto rawStart = Clock::now();
        benchmark::DoNotOptimize(raw.run(text));
        rawSeconds += std::chrono::duration<double>(Clock::now() - rawStart).count();
        state.ResumeTiming();

        auto start = Clock::now();
        {
            // The keystroke and whatever the main loop runs until its results are on screen.
            foundation::StallMeter meter;
            meter.measure([&] { f.bar->searchField().insertText(k.typed); });
            settle();
            meter.measure([&] {
                f.window->layoutIfNeeded();
                const double drawStart = foundation::StallMeter::now();
                ui::Renderer::render(*f.window, f.frame->context());
                longestDraw = std::max(longestDraw, foundation::StallMeter::now() - drawStart);
            });
            longestStall = std::max(longestStall, meter.longest());
        }
        keystrokeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::size_t hits = 0;
    for (const auto& set : f.search->searchResultArray())
        hits += set.resultObjectArray.size();
    state.counters["sections"] = double(f.search->searchResultArray().size());
    state.counters["hits"] = double(hits);
    state.counters["raw_ms"] = rawSeconds * 1000 / double(state.iterations());
    state.counters["x_raw"] = rawSeconds > 0 ? keystrokeSeconds / rawSeconds : 0;
    // Goal: no stretch of main-thread work longer than one 16 ms frame.
    state.counters["stall_ms"] = longestStall * 1000;
    state.counters["draw_ms"] = longestDraw * 1000;
    state.SetLabel(k.label);
}
BENCHMARK(BM_Keystroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The files kept open and the statements prepared across keystrokes: SQLite's page cache
// stays warm, as no store of the app keeps it (each use opens and closes its file).
void BM_RawQueries(benchmark::State& state)
{
    Fixture& f = fixture();
    const Keystroke& k = kKeystrokes[state.range(0)];
    std::string text = std::string(k.before) + k.typed;
    StorePaths paths = storePaths(f);
    RawQueries raw(paths.contacts, paths.messages, paths.tasks);
    std::size_t hits = 0;
    for (auto _ : state)
        hits = raw.run(text);
    state.counters["hits"] = double(hits);
    state.SetLabel(k.label);
}
BENCHMARK(BM_RawQueries)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same queries as a keystroke must run them: each file opened, the statement prepared, run
// and the file closed again.
void BM_RawQueriesEachOpened(benchmark::State& state)
{
    Fixture& f = fixture();
    const Keystroke& k = kKeystrokes[state.range(0)];
    std::string text = std::string(k.before) + k.typed;
    StorePaths paths = storePaths(f);
    std::size_t hits = 0;
    for (auto _ : state) {
        RawQueries raw(paths.contacts, paths.messages, paths.tasks);
        hits = raw.run(text);
    }
    state.counters["hits"] = double(hits);
    state.SetLabel(k.label);
}
BENCHMARK(BM_RawQueriesEachOpened)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The chat screen against the raw work under it:
// - opening a conversation of 2,000 stored texts to its first frame (the store read, the rows
//   measured, the visible bubbles laid out and drawn at scale 2), with the text cache cold,
//   beside the raw reference in the same run: SQLite reading the same rows, pango measuring
//   each text at width 200 and cairo drawing the visible rows (goals: within 2x, under 100 ms;
//   the chat now reads its newest page and measures the rows on screen, so it is far under);
// - one scrolling frame of the open screen with its rows measured before (goal: under 8 ms);
// - the row of a peer's 100,000 characters without a break opportunity (one bounded measure);
// - a 60-second recording converted and sent through the IM library to the IM stand-in on
//   loopback while the main queue is timed: its longest turn bounds every task it ran (goal:
//   no main-queue task over 8 ms).
#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/ImMediaUploader.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "app/UI/chat/JTChatMessageTextCell.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/chat/model/JTChatNotifications.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "app/storage/JTDBHelper.h"
#include "bench/BenchHome.h"
#include "bench/BenchScreen.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "testservers/im/ImServer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kKey = "580426vk";
constexpr const char* kPassword = "907531";
constexpr const char* kMe = "10001_1001";
constexpr const char* kPeer = "10003_1001";  // the conversation of 2,000 texts
constexpr const char* kVoicePeer = "10005_1001";  // the recordings go here
constexpr int kTexts = 2000;

void useScratchHome()
{
    static bool once = [] {
        (void)bench::signInScratchUser("orbalt-chat-screen-bench");
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        return true;
    }();
    (void)once;
}

// Chat-like texts of 4 to 80 characters, Chinese with some Latin, numbers and emoticons.
const std::vector<std::string>& conversationTexts()
{
    static const std::vector<std::string> out = [] {
        const std::vector<std::string> words = { "明天", "上午", "十点", "开会", "请", "准备",
            "材料", "好的", "收到", "我们", "讨论", "一下", "方案", "项目", "进度", "OK", "report",
            "周五", "[微笑]", "谢谢", "客户", "已经", "确认", "，", "。", "www.example.com" };
        std::vector<std::string> texts;
        std::uint32_t seed = 7;
        for (int i = 0; i < kTexts; ++i) {
            std::string text;
            int n = 2 + int(seed % 25);
            for (int k = 0; k < n; ++k) {
                seed = seed * 1664525u + 1013904223u;
                text += words[(seed >> 8) % words.size()];
            }
            texts.push_back(text + std::to_string(i));
        }
        return texts;
    }();
    return out;
}

std::shared_ptr<JTSessionInfo> conversation(const char* peer)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = peer;
    s->buddyID = peer;
    s->contacterID = std::string(peer).substr(0, 5);
    s->sessionName = "王五";
    return s;
}

// The 2,000 texts stored once, read and alternating sides, a minute apart in pairs.
const std::shared_ptr<JTSessionInfo>& storedConversation()
{
    static const std::shared_ptr<JTSessionInfo> session = [] {
        useScratchHome();
        auto s = conversation(kPeer);
        std::vector<std::shared_ptr<MessageModel>> rows;
        const auto& texts = conversationTexts();
        for (int i = 0; i < kTexts; ++i) {
            auto m = MessageModel::create();
            bool incoming = i % 2 == 0;
            m->messageID = "bench-" + std::to_string(i);
            m->guid = std::to_string(100000 + i);
            m->from = incoming ? kPeer : kMe;
            m->to = incoming ? kMe : kPeer;
            m->msg = texts[std::size_t(i)];
            m->isRead = true;
            m->timeStamp = 1'700'000'000 + std::int64_t(i / 2) * 90;
            rows.push_back(std::move(m));
        }
        auto store = JTIMSessionDataBaseNew::shareInstance();
        if (!store || !store->updateMessageTable(rows) || !updateLocalSave(s))
            return std::shared_ptr<JTSessionInfo> {};
        return s;
    }();
    return session;
}

// A chat pushed over a list screen, as the list opens it.
struct OpenChat {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<JTChatVC> chat;

    OpenChat(const std::shared_ptr<JTSessionInfo>& session, JTChatBridge bridge)
    {
        window = bench::openWindow();
        auto list = std::make_shared<ui::ViewController>();
        list->setTitle("消息");
        auto nav = ui::NavigationController::create(list);
        window->setRootViewController(nav);
        chat = JTChatVC::create(JTSessionInfo::createWithSession(*session), std::move(bridge));
        nav->pushViewController(chat, false);
        window->layoutIfNeeded();
    }
    ~OpenChat()
    {
        chat.reset();
        window->setRootViewController(nullptr);
        foundation::RunLoop::main().drain();
    }
    OpenChat(const OpenChat&) = delete;
    OpenChat& operator=(const OpenChat&) = delete;
};

// Opening -----------------------------------------------------------------------------------------

void BM_OpenChat2000ToFirstFrame(benchmark::State& state)
{
    const auto& session = storedConversation();
    if (!session) {
        state.SkipWithError("the conversation was not stored");
        return;
    }
    ui::ImageContext frame({ 375, 667 }, 2.0);
    {
        // Once per process, not per chat: fonts, the emoticon table, the contacts file.
        OpenChat warm(session, JTChatBridge::instant());
        ui::Renderer::render(*warm.window, frame.context());
    }
    std::size_t rows = 0, shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ui::clearTextCache();
        state.ResumeTiming();
        {
            OpenChat open(session, JTChatBridge::instant());
            frame.context().clear();
            ui::Renderer::render(*open.window, frame.context());
            rows = std::size_t(open.chat->chatTableView()->numberOfRowsInSection(0));
            shown = open.chat->chatTableView()->visibleCells().size();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    state.counters["visible"] = double(shown);
    // The chat reads its newest page; older ones come as the user scrolls up.
    if (rows != std::size_t(JTChatModel::kPageSize) || shown == 0)
        state.SkipWithError("the first frame does not show the conversation");
}
BENCHMARK(BM_OpenChat2000ToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// The raw reference: the rows from SQLite, each text measured by pango at width 200, and the
// rows that fit above the bar drawn with cairo at scale 2 (a filled bubble and its text).
void BM_OpenChat2000_raw(benchmark::State& state)
{
    const auto& session = storedConversation();
    if (!session) {
        state.SkipWithError("the conversation was not stored");
        return;
    }
    auto store = JTIMSessionDataBaseNew::shareInstance();
    sqlite3* db = nullptr;
    if (sqlite3_open(store->dbHelper()->path().c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("no database");
        sqlite3_close(db);
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 750, 1334);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 2, 2);
    PangoContext* context = pango_cairo_create_context(cr);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    const double tableHeight = 667 - 64 - 60;
    std::size_t rows = 0, drawn = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select * from messageTabel where sessionID = ?1 order by rowid", -1,
            &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, kPeer, -1, SQLITE_STATIC);
        std::vector<std::string> texts;
        int msgColumn = -1;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (msgColumn < 0)
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    if (std::string_view(sqlite3_column_name(stmt, c)) == "msg")
                        msgColumn = c;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
            const auto* text = sqlite3_column_text(stmt, msgColumn);
            texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(stmt);
        std::vector<PangoLayout*> layouts;
        std::vector<double> heights;
        for (const auto& text : texts) {
            PangoLayout* l = pango_layout_new(context);
            pango_layout_set_font_description(l, font);
            pango_layout_set_width(l, 200 * PANGO_SCALE);
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(l, text.c_str(), int(text.size()));
            int w = 0, h = 0;
            pango_layout_get_size(l, &w, &h);
            heights.push_back(std::max(50.0, double(h) / PANGO_SCALE + 35));
            layouts.push_back(l);
        }
        cairo_set_source_rgb(cr, 0.92, 0.92, 0.92);
        cairo_paint(cr);
        double bottom = tableHeight;
        drawn = 0;
        for (std::size_t i = layouts.size(); i-- > 0 && bottom > 0;) {
            double top = bottom - heights[i];
            int w = 0, h = 0;
            pango_layout_get_size(layouts[i], &w, &h);
            double x = i % 2 == 0 ? 70 : 375 - 70 - double(w) / PANGO_SCALE;
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_rectangle(
                cr, x - 12, top + 6, double(w) / PANGO_SCALE + 24, double(h) / PANGO_SCALE + 23);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            cairo_move_to(cr, x, top + 17.5);
            pango_cairo_show_layout(cr, layouts[i]);
            bottom = top;
            ++drawn;
        }
        cairo_surface_flush(surface);
        for (auto* l : layouts)
            g_object_unref(l);
        rows = texts.size();
        benchmark::ClobberMemory();
    }
    pango_font_description_free(font);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
    state.counters["visible"] = double(drawn);
}
BENCHMARK(BM_OpenChat2000_raw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// A peer's text of 100,000 characters without a break opportunity: its row measured with the
// text cache cold (goal: one bounded measure, not the half minute the whole text takes pango).
void BM_HugeTextRow(benchmark::State& state)
{
    useScratchHome();
    auto m = MessageModel::create();
    m->from = kPeer;
    m->to = kMe;
    m->msg = std::string(100'000, 'a');
    double height = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ui::clearTextCache();
        state.ResumeTiming();
        height = JTChatMessageTextCell::measure(*m, true, false, 0, 375).rowHeight;
        benchmark::ClobberMemory();
    }
    state.counters["row_height"] = height;
}
BENCHMARK(BM_HugeTextRow)->Unit(benchmark::kMillisecond);

// Scrolling ---------------------------------------------------------------------------------------

// The open screen moved by 300 points up and back, each step laid out and drawn at scale 2. The
// rows it passes were measured and shown once before.
void BM_ScrollFrameCachedRows(benchmark::State& state)
{
    const auto& session = storedConversation();
    if (!session) {
        state.SkipWithError("the conversation was not stored");
        return;
    }
    OpenChat open(session, JTChatBridge::instant());
    auto table = open.chat->chatTableView();
    const double bottom = table->contentOffset().y;
    bench::timeScrollFrames(state, *open.window, *table, bottom - 300, bottom);
    state.counters["visible"] = double(table->visibleCells().size());
}
BENCHMARK(BM_ScrollFrameCachedRows)->Unit(benchmark::kMillisecond);

// A 60-second recording sent ------------------------------------------------------------------

imserver::ImServer* standIn()
{
    static std::unique_ptr<imserver::ImServer> server = [] {
        imserver::Options o;
        o.domain = "orbalt.test";
        auto s = std::make_unique<imserver::ImServer>(o);
        if (!s->start())
            return std::unique_ptr<imserver::ImServer> {};
        for (const char* user : { kMe, kVoicePeer })
            (void)s->addUser({ std::string(user) + "#" + kKey, kPassword, user, "", "" });
        return s;
    }();
    return server.get();
}

bool signedIn()
{
    static const bool ok = [] {
        useScratchHome();
        auto* server = standIn();
        if (!server)
            return false;
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        (void)NRIMNetwork::sharedInstance();
        auto& settings = ImServiceSettings::current();
        settings.configServiceUrl = "http://127.0.0.1:" + std::to_string(server->httpPort());
        settings.allowPlaintextStream = true;
        // The stand-in's upload service listens without TLS.
        ImMediaUploader::settings().scheme = "http";
        auto common = NRIMCommon::defaultManager();
        common->onCreateAppkey(kKey);
        bool done = false, in = false;
        common->loginWithUserName(
            std::string(kMe), std::string(kPassword),
            [&] {
                done = true;
                in = true;
            },
            [&](NRIMError) { done = true; });
        return foundation::RunLoop::main().runUntil([&] { return done; }, 30) && in;
    }();
    return ok;
}

// 60 s of a voice-like tone as a 16-bit, 8 kHz mono WAV, as the recorder writes it.
const foundation::Data& minuteOfSpeech()
{
    static const foundation::Data wav = [] {
        constexpr int kRate = 8000;
        std::size_t samples = std::size_t(kRate) * 60;
        foundation::Data out;
        auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.push_back(std::uint8_t(v >> (8 * i)));
        };
        auto tag = [&](const char* t) {
            for (int k = 0; k < 4; ++k)
                out.push_back(std::uint8_t(t[k]));
        };
        tag("RIFF");
        put(std::uint32_t(36 + samples * 2), 4);
        tag("WAVE");
        tag("fmt ");
        put(16, 4);
        put(1, 2);
        put(1, 2);
        put(kRate, 4);
        put(kRate * 2, 4);
        put(2, 2);
        put(16, 2);
        tag("data");
        put(std::uint32_t(samples * 2), 4);
        double phase = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            double t = double(i) / kRate;
            phase += 2 * M_PI * (170 + 50 * std::sin(2 * M_PI * 0.7 * t)) / kRate;
            double envelope = std::max(0.0, std::sin(2 * M_PI * 4 * t));
            put(std::uint16_t(std::int16_t(14000 * envelope * std::sin(phase))), 2);
        }
        return out;
    }();
    return wav;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The input bar hands a finished recording to the screen; until its send completes, the main
// queue is run one turn at a time and each turn timed. A turn runs every task queued when it
// starts, so the longest turn is an upper bound of the longest task. The hand-over itself (row
// shown, record stored) counts as one task too.
void BM_Voice60sSendMainQueueTasks(benchmark::State& state)
{
    if (!signedIn()) {
        state.SkipWithError("stand-in or sign-in failed");
        return;
    }
    auto session = conversation(kVoicePeer);
    (void)updateLocalSave(session);
    OpenChat open(session, JTChatBridge::standard());
    const auto& wav = minuteOfSpeech();
    double longest = 0, firstHandOver = 0, laterHandOver = 0;
    std::int64_t finalState = -1;
    int turns = 0, n = 0;
    auto& loop = foundation::RunLoop::main();
    // Runs the main queue one timed turn at a time until `done` or `deadline`.
    auto runTurns = [&](auto done, std::chrono::steady_clock::time_point deadline) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (loop.queuedCount() == 0) {
                // Waiting is no turn of work; a wait that ran a task would go untimed.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                continue;
            }
            auto turn = std::chrono::steady_clock::now();
            (void)loop.runOnce(0);
            longest = std::max(longest, millisecondsSince(turn));
            ++turns;
        }
    };
    // No recording can go before the shortest one (1 s) is held: the chat's opening work runs
    // meanwhile, its turns timed like the others.
    runTurns([] { return false; }, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    const double longestWhileOpening = longest;
    for (auto _ : state) {
        std::string name = "bench-voice-" + std::to_string(n++);
        auto wavPath = open.chat->model()->fileInFolder(name + ".wav");
        if (!wavPath
            || !foundation::FileManager::defaultManager().writeAtomically(*wavPath, wav).ok()) {
            state.SkipWithError("no recording written");
            break;
        }
        std::shared_ptr<MessageModel> finished;
        int observer = 0;
        foundation::NotificationCenter::defaultCenter().addObserver(
            &observer, chatntf::kSendComplete, [&](const foundation::Notification& note) {
                auto m = note.userInfo.get(chatntf::kMessageModelKey).objectAs<MessageModel>();
                if (m && m->fileType == MessageModel::kVoice)
                    finished = m;
            });
        auto start = std::chrono::steady_clock::now();
        open.chat->sendAudio(name, wavPath->string());
        // The first recording of the chat also looks its sender up and draws the avatar.
        double handOver = millisecondsSince(start);
        if (n == 1)
            firstHandOver = handOver;
        else
            laterHandOver = std::max(laterHandOver, handOver);
        runTurns([&] { return finished != nullptr; },
            std::chrono::steady_clock::now() + std::chrono::seconds(30));
        foundation::NotificationCenter::defaultCenter().removeObserver(&observer);
        if (!finished) {
            state.SkipWithError("the recording was not sent");
            break;
        }
        finalState = finished->msgSendState;
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_opening_turn_ms"] = longestWhileOpening;
    state.counters["hand_over_first_ms"] = firstHandOver;
    state.counters["hand_over_later_ms"] = laterHandOver;
    state.counters["turns"] = double(turns);
    state.counters["final_state"] = double(finalState);
}
BENCHMARK(BM_Voice60sSendMainQueueTasks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

// Urgent letters against the raw work under them:
// - a chat of 1,000 letters (half voice, half own): every row height and every bubble built
//   once with the text cache cold, beside pango measuring the same letter texts at width 200
//   in the same run (goal: within 2x);
// - one scrolling frame of that chat open, laid out and drawn at scale 2 (goal: under 8 ms);
// - one reader report applied to a conversation of 10,000 stored messages with 1,000 letters,
//   as the conversation engine applies it (its letters' bodies read, the matching body alone
//   rewritten, the row read back for the open chat), beside a raw prepared select of that
//   conversation's letter rows plus one update (goal: within 2x).
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/chat/JTChatUrgentBubbles.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/UI/conversations/engine/JTLetterReport.h"
#include "app/UI/urgent/JTChatJmxAudioCell.h"
#include "app/UI/urgent/JTChatJmxTextCell.h"
#include "app/UI/urgent/internal/ReadingParts.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTDBHelper.h"
#include "bench/BenchHome.h"
#include "bench/BenchScreen.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kMe = "10001_1001";
constexpr const char* kPeer = "10003_1001";  // the chat of 1,000 letters
constexpr const char* kLong = "10004_1001";  // 10,000 messages, 1,000 of them letters
constexpr int kLetters = 1000;

// The static's initializer runs once per process however many benchmarks call this, so each
// benchmark can be run alone through a filter. It must come before JTChatUrgentBubbles::current()
// is read, since the reading bubbles are installed here.
void useScratchHome()
{
    static bool once = [] {
        (void)bench::signInScratchUser("orbalt-urgent-bench");
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        JTChatUrgentBubbles::install(urgentparts::readingBubbles());
        return true;
    }();
    (void)once;
}

// The text depends on i alone, so the pango reference can rebuild the exact strings the letters
// carry. It has 3 to 32 words and ends in i; as no word contains a digit, no two indexes share a
// text.
std::string letterText(int i)
{
    const std::vector<std::string> words = { "明天", "上午", "十点", "开会", "请", "准备", "材料",
        "今晚", "八点前", "提交", "客户", "来访", "[微笑]", "OK", "，", "。" };
    // Unsigned arithmetic, so the overflow wraps by definition. For i = 0 the seed is 11 and the
    // text gets 3 + 11 = 14 words.
    std::uint32_t seed = 11 + std::uint32_t(i) * 2654435761u;
    std::string text;
    int n = 3 + int(seed % 30);
    for (int k = 0; k < n; ++k) {
        seed = seed * 1664525u + 1013904223u;
        // The shift matters because there are 16 words: without it the pick would use just the
        // lowest four bits of the seed, which repeat at least every 16 steps in a generator of
        // this kind.
        text += words[(seed >> 8) % words.size()];
    }
    return text + std::to_string(i);
}

// The letter is JSON inside JSON: the inner object is written to a string, and that string becomes
// the outer object's content, so a reader has to parse twice. If writing fails, the result is an
// empty string.
std::string body(int i, bool voice)
{
    foundation::Dictionary inner;
    if (voice) {
        inner.set("content", "http://127.0.0.1:9/v/b" + std::to_string(i) + ".amr?l=7.000000");
        inner.set("type", "audio");
        inner.set("duration", "7");
    } else {
        inner.set("content", letterText(i));
        inner.set("type", "text");
    }
    foundation::Dictionary letter;
    // A number, not a string, so it is written without quotes. The raw reader report searches for
    // it in that form; changing the type here would make that search find nothing.
    letter.set("jid", foundation::Value(100000 + i));
    letter.set("corp_id", "1001");
    letter.set("create_time", foundation::Value(std::int64_t(1'700'000'000'000) + i));
    letter.set("creator_id", "10001");
    letter.set("module", "im_jimao");
    letter.set("unread_members",
        foundation::Value(foundation::Array {
            foundation::Value("10002"), foundation::Value("10003"), foundation::Value("10004") }));
    letter.set("read_members", foundation::Value(foundation::Array {}));
    letter.set(
        "content", foundation::Json::write(foundation::Value(std::move(inner))).value_or(""));
    return foundation::Json::write(foundation::Value(std::move(letter))).value_or("");
}

// Letter i: voice when i is odd, own when i % 4 < 2, so half are voice and half own.
std::shared_ptr<MessageModel> letter(int i, const char* peer, const std::string& id)
{
    auto m = MessageModel::create();
    // Together with the odd and even split the four cases come out equal: remainder 0 is own text,
    // 1 own voice, 2 the peer's text, 3 the peer's voice.
    bool own = i % 4 < 2;
    // This id is the row's key in the store and is separate from the jid in the body. A reader
    // report finds its letter by jid and then updates the row by messageID.
    m->messageID = id;
    m->guid = id;
    m->from = own ? kMe : peer;
    m->to = own ? peer : kMe;
    m->attribute = "jimao";
    m->msg = body(i, i % 2 == 1);
    m->isRead = true;
    // The step of 90 is ten times the step of 9 between rows of the long conversation, where every
    // tenth row is a letter. Row 20 there is letter 2, and 2 × 90 = 20 × 9, so letters and plain
    // messages stay in time order. Change the two steps together.
    m->timeStamp = 1'700'000'000 + std::int64_t(i) * 90;
    return m;
}

std::shared_ptr<JTSessionInfo> conversation(const char* peer)
{
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = peer;
    s->buddyID = peer;
    // The part before the underscore: "10003_1001" gives "10003". This holds only for five-digit
    // user ids.
    s->contacterID = std::string(peer).substr(0, 5);
    s->sessionName = "王五";
    return s;
}

const std::vector<std::shared_ptr<MessageModel>>& letters()
{
    // Built on the first call and kept, so the row benchmarks and the stored chat work on the same
    // message objects.
    static const auto all = [] {
        std::vector<std::shared_ptr<MessageModel>> out;
        for (int i = 0; i < kLetters; ++i)
            out.push_back(letter(i, kPeer, "letter-" + std::to_string(i)));
        return out;
    }();
    return all;
}

// Bubbles and rows ----------------------------------------------------------------------------

void BM_Letters1000RowsAndBubbles(benchmark::State& state)
{
    useScratchHome();
    auto session = conversation(kPeer);
    const auto& bubbles = JTChatUrgentBubbles::current();
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied in every round; otherwise later rounds would find the heights of the first one
        // and the comparison with pango would no longer be between fresh measurements.
        ui::clearTextCache();
        // Made while paused: its first large allocation would otherwise gather up the last
        // round's freed bubbles, whose freeing is not measured.
        std::vector<std::shared_ptr<ui::View>> built;
        // Room for every letter up front, so adding a bubble never moves the array during the
        // timed part.
        built.reserve(kLetters);
        state.ResumeTiming();
        double total = 0;
        for (const auto& m : letters()) {
            total += bubbles.baseHeight(*m, false, 375);
            // The bubble's kind as the chat's bubble factory reads it.
            if (JTJmxObject::parsed(m->msg)->isVoice())
                built.push_back(JTChatJmxAudioCell::create(m, session, false, 0, {}));
            else
                built.push_back(JTChatJmxTextCell::create(m, session, false, 0, {}));
        }
        benchmark::DoNotOptimize(total);
        state.PauseTiming();
        // The bubbles are released and the main loop emptied while the clock is stopped, so
        // neither the freeing nor work left queued on the loop is counted in the next round.
        built.clear();
        foundation::RunLoop::main().drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Letters1000RowsAndBubbles)->Unit(benchmark::kMillisecond);

// The height half of the benchmark above, without building bubbles. The difference between the two
// shows what the bubbles themselves cost.
void BM_Letters1000RowsOnly(benchmark::State& state)
{
    useScratchHome();
    const auto& bubbles = JTChatUrgentBubbles::current();
    for (auto _ : state) {
        state.PauseTiming();
        ui::clearTextCache();
        state.ResumeTiming();
        double total = 0;
        for (const auto& m : letters())
            total += bubbles.baseHeight(*m, false, 375);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Letters1000RowsOnly)->Unit(benchmark::kMillisecond);

void BM_Letters1000PangoDirect(benchmark::State& state)
{
    std::vector<std::string> texts;
    // Only even letters carry text, the odd ones being voice, so this measures 500 strings for the
    // 1,000 letters.
    for (int i = 0; i < kLetters; i += 2)
        texts.push_back(letterText(i));
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    for (auto _ : state) {
        double total = 0;
        for (const auto& text : texts) {
            PangoLayout* l = pango_layout_new(context);
            pango_layout_set_font_description(l, font);
            pango_layout_set_width(l, 200 * PANGO_SCALE);
            // Breaks between words where it can and inside a word where it must, so a long run
            // without a break still fits the width.
            pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
            pango_layout_set_text(l, text.c_str(), int(text.size()));
            int w = 0, h = 0;
            // Asking for the size is what makes pango do the layout, so it has to stay inside the
            // timed loop.
            pango_layout_get_size(l, &w, &h);
            total += h;
            g_object_unref(l);
        }
        benchmark::DoNotOptimize(total);
    }
    pango_font_description_free(font);
    g_object_unref(context);
}
BENCHMARK(BM_Letters1000PangoDirect)->Unit(benchmark::kMillisecond);

// Scrolling ---------------------------------------------------------------------------------------

const std::shared_ptr<JTSessionInfo>& storedChat()
{
    // The benchmark library may call a benchmark function several times to settle its iteration
    // count; the static keeps the chat from being stored again each time. A failure is kept too,
    // as a null pointer, and the caller then skips with an error.
    static const std::shared_ptr<JTSessionInfo> session = [] {
        useScratchHome();
        auto s = conversation(kPeer);
        auto store = JTIMSessionDataBaseNew::shareInstance();
        // The checks stop at the first failure, so the conversation is saved only once its
        // messages are stored.
        if (!store || !store->updateMessageTable(letters()) || !updateLocalSave(s))
            return std::shared_ptr<JTSessionInfo> {};
        return s;
    }();
    return session;
}

void BM_LetterChatScrollFrame(benchmark::State& state)
{
    const auto& session = storedChat();
    if (!session) {
        state.SkipWithError("the conversation was not stored");
        return;
    }
    auto window = bench::openWindow();
    auto list = std::make_shared<ui::ViewController>();
    auto nav = ui::NavigationController::create(list);
    window->setRootViewController(nav);
    auto chat
        = JTChatVC::create(JTSessionInfo::createWithSession(*session), JTChatBridge::instant());
    nav->pushViewController(chat, false);
    // The layout has to run before the offset is read below, since the scroll range is taken from
    // where the table stands once the chat is laid out.
    window->layoutIfNeeded();
    auto table = chat->chatTableView();
    const double bottom = table->contentOffset().y;
    // The scrolling covers the 300 points above the offset the chat opened at.
    bench::timeScrollFrames(state, *window, *table, bottom - 300, bottom);
    state.counters["visible"] = double(table->visibleCells().size());
    // The chat and the window's root are let go before the loop is emptied, so work queued by
    // closing them runs here and not in a later benchmark.
    chat.reset();
    window->setRootViewController(nullptr);
    foundation::RunLoop::main().drain();
}
BENCHMARK(BM_LetterChatScrollFrame)->Unit(benchmark::kMillisecond);

// One reader report
// ---------------------------------------------------------------------------------

constexpr int kStored = 10000;

bool storedLongConversation()
{
    // Filled once per process and outside any timed loop, because both reader report benchmarks
    // call this before they start. The raw one depends on it as well, since it opens the same
    // database.
    static const bool stored = [] {
        useScratchHome();
        auto s = conversation(kLong);
        std::vector<std::shared_ptr<MessageModel>> rows;
        for (int i = 0; i < kStored; ++i) {
            std::string id = "long-" + std::to_string(i);
            // Every tenth row is a letter, so 10,000 rows hold letters 0 to 999. The other rows
            // never get the "jimao" attribute, which is what the raw select filters on.
            if (i % 10 == 0) {
                rows.push_back(letter(i / 10, kLong, id));
                continue;
            }
            auto m = MessageModel::create();
            m->messageID = id;
            m->guid = id;
            m->from = i % 2 ? kLong : kMe;
            m->to = i % 2 ? kMe : kLong;
            m->msg = letterText(i);
            m->isRead = true;
            m->timeStamp = 1'700'000'000 + std::int64_t(i) * 9;
            rows.push_back(std::move(m));
        }
        auto store = JTIMSessionDataBaseNew::shareInstance();
        return store && store->updateMessageTable(rows) && updateLocalSave(s);
    }();
    return stored;
}

// The report names the letter in the middle of the conversation; the reader alternates between
// two members so every run rewrites the body.
std::string reportedJid()
{
    // 100000 + 500 = 100500, the jid of letter 500, stored as row "long-5000".
    return std::to_string(100000 + kLetters / 2);
}

void BM_ReaderReportOver10000(benchmark::State& state)
{
    if (!storedLongConversation()) {
        state.SkipWithError("the conversation was not stored");
        return;
    }
    auto store = JTIMSessionDataBaseNew::shareInstance();
    const std::string jid = reportedJid();
    std::size_t step = 0, updated = 0;
    for (auto _ : state) {
        const std::string reader = step++ % 2 ? "10002" : "";
        // What the engine's write queue does for one conversation.
        for (const auto& [id, text] : store->letterBodiesWithSession(kLong)) {
            // An empty result means this body needs no rewriting, so the row is left alone. All
            // the letters' bodies are still read and tried in every round, which is the main part
            // of the cost.
            auto body = letterreport::apply(text, reader, jid);
            if (!body)
                continue;
            if (!store->updateMessageBody(id, *body))
                continue;
            // Read again after the write, so the cost of fetching the changed row is part of the
            // time.
            auto m = store->messageWithID(id);
            benchmark::DoNotOptimize(m);
            ++updated;
        }
    }
    // A total over all rounds, not a count per round. Zero would mean that no body was rewritten
    // and that the time covers reading alone.
    state.counters["updated"] = double(updated);
}
BENCHMARK(BM_ReaderReportOver10000)->Unit(benchmark::kMillisecond);

void BM_ReaderReportOver10000_raw(benchmark::State& state)
{
    if (!storedLongConversation()) {
        state.SkipWithError("the conversation was not stored");
        return;
    }
    auto store = JTIMSessionDataBaseNew::shareInstance();
    sqlite3* db = nullptr;
    // A connection of its own to the store's file, so the reference goes around the store's code.
    // SQLite usually hands back a handle even when opening fails, which is why the failure path
    // closes it too.
    if (sqlite3_open(store->dbHelper()->path().c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("no database");
        sqlite3_close(db);
        return;
    }
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db,
        "select messageID, msg from messageTabel where sessionID = ?1 and attribute = 'jimao' "
        "order by timeStamp, rowid",
        -1, &select, nullptr);
    sqlite3_prepare_v2(
        db, "update messageTabel set msg = ?1 where messageID = ?2", -1, &update, nullptr);
    // The comma ends the number, so 100500 does not also match 1005001. The match is on raw text
    // and needs the jid written without spaces and followed by another field.
    const std::string needle = "\"jid\":" + reportedJid() + ",";
    std::size_t rows = 0;
    for (auto _ : state) {
        // A statement that has been stepped must be reset before it can be bound again. The first
        // reset, on a fresh statement, does nothing.
        sqlite3_reset(select);
        sqlite3_bind_text(select, 1, kLong, -1, SQLITE_STATIC);
        std::string id, msg;
        // Runs through to the last row even after a match, as the engine's path also reads every
        // letter of the conversation.
        while (sqlite3_step(select) == SQLITE_ROW) {
            ++rows;
            // SQLite's pointer is good only until the next step, so the matching row is copied
            // into id and msg.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
            if (text && std::string_view(text).find(needle) != std::string_view::npos) {
                id = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
                msg = text;
            }
        }
        sqlite3_reset(update);
        // SQLite takes its own copy, because the strings end with the round while the statement
        // keeps its bindings. The same text is written back, which still costs a full update.
        sqlite3_bind_text(update, 1, msg.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        // No transaction is open, so each update commits by itself and the commit is part of the
        // time.
        sqlite3_step(update);
    }
    // Both statements go before the connection: sqlite3_close refuses to close while a statement
    // is still open.
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    sqlite3_close(db);
    // Rows are summed over all rounds and divided by their number, so a complete store shows 1000
    // here.
    state.counters["letters"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_ReaderReportOver10000_raw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

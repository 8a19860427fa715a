// Opening long chats against short ones, in one run:
// - opening a chat of 20,000 stored messages (texts with a picture every tenth) to its first
//   frame drawn at scale 2, beside opening a chat of 50 of the same (goal: within 1.5x);
// - scrolling up through the whole history of each, a third of a screen per step, each step
//   (the scroll, the rows it brings in, the frame drawn) timed with the stall meter as one
//   stretch of main-thread work together with the main-queue tasks it leaves: the longest step
//   of the long chat beside the longest of the short one (goal: 8 ms at most 2x the short one),
//   with the steps that read a page, the median and 99th percentile, and the longest step in
//   the main thread's own CPU time;
// - resident memory after opening and leaving 10 chats of 20,000 messages, with the leaving
//   copies kept as the conversation list keeps them (goal: within 20 MB of before).
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/Model/MessagePayloads.h"
#include "app/UI/chat/JTChatVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/conversations/JTSessionOperations.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchHome.h"
#include "bench/BenchScreen.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kMe = "10001_1001";
constexpr int kLong = 20000;
constexpr int kShort = 50;
constexpr int kLeftChats = 10;

void useScratchHome()
{
    static bool once = [] {
        (void)bench::signInScratchUser("orbalt-chat-opening-bench");
        ui::Screen::setSize({ 375, 667 });
        ui::Application::reset();
        return true;
    }();
    (void)once;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long residentKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// `count` read messages of `peer`, alternating sides, 90 s apart in pairs: texts of 4 to 80
// characters and a picture every tenth.
std::shared_ptr<JTSessionInfo> storeConversation(const std::string& peer, int count)
{
    useScratchHome();
    auto s = std::make_shared<JTSessionInfo>();
    s->sessionID = peer;
    s->buddyID = peer;
    s->contacterID = peer.substr(0, peer.find('_'));
    s->sessionName = "王五";
    const std::vector<std::string> words = { "明天", "上午", "十点", "开会", "请", "准备", "材料",
        "好的", "收到", "我们", "讨论", "一下", "方案", "项目", "进度", "OK", "report", "周五",
        "[微笑]", "谢谢", "客户", "已经", "确认", "，", "。" };
    std::vector<std::shared_ptr<MessageModel>> rows;
    rows.reserve(std::size_t(count));
    std::uint32_t seed = 7;
    for (int i = 0; i < count; ++i) {
        auto m = MessageModel::create();
        bool incoming = i % 2 == 0;
        m->messageID = peer + "-" + std::to_string(i);
        m->guid = std::to_string(100000 + i);
        m->from = incoming ? peer : kMe;
        m->to = incoming ? kMe : peer;
        m->isRead = true;
        m->timeStamp = 1'700'000'000 + std::int64_t(i / 2) * 90;
        if (i % 10 == 9) {
            m->fileType = MessageModel::kPicture;
            auto picture = std::make_shared<ChatImageDataModel>();
            picture->imageName = m->messageID + ".jpg";
            picture->width = "640";
            picture->height = "480";
            picture->messageID = m->messageID;
            m->imageChatData = picture;
        } else {
            std::string text;
            int n = 2 + int(seed % 25);
            for (int k = 0; k < n; ++k) {
                seed = seed * 1664525u + 1013904223u;
                text += words[(seed >> 8) % words.size()];
            }
            m->msg = text + std::to_string(i);
        }
        rows.push_back(std::move(m));
    }
    auto store = JTIMSessionDataBaseNew::shareInstance();
    if (!store || !store->updateMessageTable(rows) || !updateLocalSave(s))
        return nullptr;
    return s;
}

const std::shared_ptr<JTSessionInfo>& longConversation()
{
    static const auto s = storeConversation("20001_1001", kLong);
    return s;
}

const std::shared_ptr<JTSessionInfo>& shortConversation()
{
    static const auto s = storeConversation("20002_1001", kShort);
    return s;
}

// The list's side of leaving: it keeps the copy each chat hands back, one per conversation.
struct KeepingList : JTChatDelegate {
    std::map<std::string, std::shared_ptr<JTSessionInfo>> kept;
    void willUpdateChatSession(const std::shared_ptr<JTSessionInfo>& session) override
    {
        kept[session->sessionID] = session;
    }
};

// A chat pushed over a list screen, as the list opens it; popped back when it goes.
struct OpenChat {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<JTChatVC> chat;

    OpenChat(
        const std::shared_ptr<JTSessionInfo>& session, std::weak_ptr<JTChatDelegate> delegate = {})
    {
        window = bench::openWindow();
        auto list = std::make_shared<ui::ViewController>();
        list->setTitle("消息");
        nav = ui::NavigationController::create(list);
        window->setRootViewController(nav);
        chat
            = JTChatVC::create(JTSessionInfo::createWithSession(*session), JTChatBridge::instant());
        chat->setDelegate(std::move(delegate));
        nav->pushViewController(chat, false);
        window->layoutIfNeeded();
    }
    ~OpenChat()
    {
        nav->popViewController(false);
        foundation::RunLoop::main().drain();
        chat.reset();
        window->setRootViewController(nullptr);
        foundation::RunLoop::main().drain();
    }
    OpenChat(const OpenChat&) = delete;
    OpenChat& operator=(const OpenChat&) = delete;
};

// Opening -----------------------------------------------------------------------------------

void openToFirstFrame(benchmark::State& state, const std::shared_ptr<JTSessionInfo>& session)
{
    if (!session) {
        state.SkipWithError("the conversation was not stored");
        return;
    }
    ui::ImageContext frame({ 375, 667 }, 2.0);
    {
        // Once per process, not per chat: fonts, the emoticon table, the contacts file.
        OpenChat warm(session);
        ui::Renderer::render(*warm.window, frame.context());
    }
    std::size_t shown = 0;
    for (auto _ : state) {
        {
            OpenChat open(session);
            frame.context().clear();
            ui::Renderer::render(*open.window, frame.context());
            shown = open.chat->chatTableView()->visibleCells().size();
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.counters["visible"] = double(shown);
    if (shown == 0)
        state.SkipWithError("the first frame shows no row");
}

void BM_OpenChat20000ToFirstFrame(benchmark::State& state)
{
    openToFirstFrame(state, longConversation());
}
BENCHMARK(BM_OpenChat20000ToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenChat50ToFirstFrame(benchmark::State& state)
{
    openToFirstFrame(state, shortConversation());
}
BENCHMARK(BM_OpenChat50ToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolling up ------------------------------------------------------------------------------

// From the bottom to the first message, a third of the table per step; each step with the
// main-queue tasks it leaves is one stretch. Counters: the longest stretch and the steps.
void scrollUpThroughHistory(benchmark::State& state, const std::shared_ptr<JTSessionInfo>& session)
{
    if (!session) {
        state.SkipWithError("the conversation was not stored");
        return;
    }
    ui::ImageContext frame({ 375, 667 }, 2.0);
    double longest = 0;
    std::size_t steps = 0;
    std::vector<double> stepSeconds;
    double longestWithPage = 0;
    // The main thread's own CPU time per step: on a loaded machine the wall-clock stretch also
    // holds the time the scheduler gave to others.
    double longestCpu = 0;
    bool reachedFirst = false;
    for (auto _ : state) {
        OpenChat open(session);
        ui::Renderer::render(*open.window, frame.context());
        auto table = open.chat->chatTableView();
        double step = table->bounds().height() / 3;
        foundation::StallMeter meter;
        steps = 0;
        // Bounded: a chat that never reaches its top ends the loop.
        for (int i = 0; i < 100000; ++i) {
            double y = table->contentOffset().y;
            const auto& messages = open.chat->model()->messages();
            if (y <= 0 && !messages.empty()
                && messages.front()->messageID == session->sessionID + "-0")
                break;
            std::size_t loaded = messages.size();
            double started = foundation::StallMeter::now();
            double startedCpu = threadCpuSeconds();
            meter.measure([&] {
                table->setContentOffset({ 0, std::max(0.0, y - step) });
                open.window->layoutIfNeeded();
                foundation::RunLoop::main().drain();
                open.window->layoutIfNeeded();
                ui::Renderer::render(*open.window, frame.context());
            });
            double took = foundation::StallMeter::now() - started;
            longestCpu = std::max(longestCpu, threadCpuSeconds() - startedCpu);
            stepSeconds.push_back(took);
            if (open.chat->model()->messages().size() != loaded)
                longestWithPage = std::max(longestWithPage, took);
            ++steps;
        }
        const auto& messages = open.chat->model()->messages();
        reachedFirst = !messages.empty() && messages.front()->messageID == session->sessionID + "-0"
            && table->cellForRowAtIndexPath({ 0, 0 }) != nullptr;
        longest = std::max(longest, meter.longest());
    }
    state.counters["longest_step_ms"] = longest * 1000;
    // Where the longest comes from: the steps that read a page, and the spread of all steps.
    state.counters["longest_page_step_ms"] = longestWithPage * 1000;
    state.counters["longest_step_cpu_ms"] = longestCpu * 1000;
    std::sort(stepSeconds.begin(), stepSeconds.end());
    if (!stepSeconds.empty()) {
        state.counters["median_step_ms"] = stepSeconds[stepSeconds.size() / 2] * 1000;
        state.counters["p99_step_ms"] = stepSeconds[stepSeconds.size() * 99 / 100] * 1000;
    }
    state.counters["steps"] = double(steps);
    if (!reachedFirst)
        state.SkipWithError("scrolling up did not reach the first message");
}

void BM_ScrollUp20000(benchmark::State& state)
{
    scrollUpThroughHistory(state, longConversation());
}
BENCHMARK(BM_ScrollUp20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ScrollUp50(benchmark::State& state)
{
    scrollUpThroughHistory(state, shortConversation());
}
BENCHMARK(BM_ScrollUp50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Memory ------------------------------------------------------------------------------------

void BM_OpenAndLeave10LongChats(benchmark::State& state)
{
    std::vector<std::shared_ptr<JTSessionInfo>> sessions;
    for (int i = 0; i < kLeftChats; ++i) {
        auto s = storeConversation("3000" + std::to_string(i) + "_1001", kLong);
        if (!s) {
            state.SkipWithError("a conversation was not stored");
            return;
        }
        sessions.push_back(std::move(s));
    }
    auto list = std::make_shared<KeepingList>();
    {
        // Once before measuring: fonts, caches of the first chat.
        OpenChat warm(shortConversation(), list);
    }
    double grown = 0;
    for (auto _ : state) {
        list->kept.clear();
        malloc_trim(0);
        long before = residentKilobytes();
        for (const auto& s : sessions) {
            OpenChat open(s, list);
        }
        malloc_trim(0);
        long after = residentKilobytes();
        grown = double(after - before) / 1024.0;
    }
    state.counters["rss_growth_mb"] = grown;
    state.counters["kept"] = double(list->kept.size());
}
BENCHMARK(BM_OpenAndLeave10LongChats)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// The longest main-thread stall of each user action on the conversation list, with 2,000 stored
// conversations beside the same action on 20 in the same run (the raw reference: what the action
// costs when the data is small). Goal: every action's longest stall within 16 ms at 2,000.
//  - launch: the list made and shown in its tab, its stored conversations loaded, to the first
//    laid-out frame;
//  - new message: a message for a conversation down the list received, merged on the writer
//    queue and its row moved to the top;
//  - delete: the swipe's delete button on a row;
//  - back to the tab: another tab shown, then the messages tab again.
// Each iteration's time is the longest stall foundation::StallMeter saw in it (every main loop
// task and each direct call: the tap, the layout). Drawing is the platform's and costs what the
// screen shows; it is reported beside as draw_ms.
//
// No IM server runs: the list's login fails quietly and the actions drive the screen directly.
#include "app/EIM_XMPP/ImAddress.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/UI/conversations/JTConversationNeighbours.h"
#include "app/UI/conversations/JTSessionListVC.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStall.h"
#include "bench/BenchTempFolder.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StallMeter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "conversation list stall bench: %s\n", what.c_str());
    std::abort();
}

class BenchUser : public JTCurrentUserProvider {
public:
    explicit BenchUser(std::string user)
        : user_(std::move(user))
    {
    }
    [[nodiscard]] std::string userID() const override { return user_; }
    [[nodiscard]] std::string corpID() const override { return "1001"; }

private:
    std::string user_;
};

// Screens the list opens, and the sounds it plays: nothing.
class QuietNeighbours : public JTConversationNeighbours {
public:
    JTChatScreen makeChat(const std::shared_ptr<JTSessionInfo>&, std::int64_t) override
    {
        return {};
    }
    void requestWorkCircleUnread(JTWorkCircleUnreadBlock) override { }
    void playIncomingSound() override { }
    void stopUrgentLetterVoice() override { }
};

const char* const kNames[] = { "张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强" };
const char* const kTexts[] = { "好的，收到", "明天上午十点在三楼会议室开会，记得带上周报[微笑]",
    "[图片]", "[语音]", "这份合同我已经改完了，你看一下有没有问题，没问题的话今天下午就发给客户",
    "[鸡毛信]", "哈哈[得意][得意]", "晚上一起吃饭吗？" };
constexpr std::int64_t kNow = 1765500000;

struct Fixture {
    bench::TempFolder home { "orbalt-conversation-stall-bench" };
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<JTSessionListVC> list;
    int count = 0;
    int messages = 0;

    Fixture()
    {
        foundation::AppHome::setHome(home.path());
        if (!foundation::AppHome::ensureFolders())
            die("cannot make the app folders");
        foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
        ImAddress::setDomain("orbalt.test");
        JTConversationNeighbours::install(std::make_shared<QuietNeighbours>());
        window = bench::openWindow();
    }

    // The signed-in user whose store holds `n` conversations: each size has its own user.
    void use(int n)
    {
        if (n == count)
            return;
        closeList();
        JTIMSessionDataBaseNew::releaseShareInstance();
        std::string user = std::to_string(10000 + n);
        JTCurrentUserProvider::install(std::make_shared<BenchUser>(user));
        auto contacts = JTContactsDatabase::create(user, "1001");
        auto store = JTIMSessionDataBaseNew::shareInstance();
        if (!contacts || !store)
            die("no stores");
        JTContactsDatabase::Contacts people;
        std::vector<std::shared_ptr<JTSessionInfo>> sessions;
        for (int i = 0; i < n; ++i) {
            auto c = std::make_shared<JTContacter>();
            c->contacterID = std::to_string(20000 + i);
            c->corpID = 1001;
            c->name = std::string(kNames[i % 8]) + std::to_string(i);
            people.push_back(c);
            auto s = std::make_shared<JTSessionInfo>();
            s->sessionType = std::int64_t(JTSessionType::Single);
            s->contacterID = c->contacterID;
            s->sessionID = s->buddyID = c->contacterID + "_1001";
            s->sessionName = c->name;
            s->sessionDetailText = kTexts[i % 8];
            s->timeStampShow = s->timeStampSort = kNow - i * 60;
            s->unReadCount = i % 3 == 0 ? i % 50 : 0;
            s->isTop = i % 97 == 0;
            sessions.push_back(std::move(s));
        }
        if (!contacts->updateLocalContactData(people) || !store->updateSessionTable(sessions))
            die("cannot store the conversations");
        count = n;
    }

    void openList(foundation::StallMeter* meter)
    {
        JTConversationEngineSettings settings;
        settings.reachabilityHost = "127.0.0.1";
        list = JTSessionListVC::create(settings);
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({ ui::NavigationController::create(list),
            ui::NavigationController::create(std::make_shared<ui::ViewController>()) });
        auto show = [&] {
            window->setRootViewController(tabs);
            window->layoutIfNeeded();
        };
        meter ? meter->measure(show) : show();
        bench::settleQueues();
        frame(meter);
    }

    void closeList()
    {
        if (!list)
            return;
        bench::settleQueues();
        window->setRootViewController(nullptr);
        tabs.reset();
        list.reset();
        bench::settleQueues();
    }

    // The next frame's layout (measured) and drawing (timed apart).
    double frame(foundation::StallMeter* meter) { return bench::drawFrame(*window, meter); }

    [[nodiscard]] std::size_t listed() const
    {
        return list->engine()->topSessionArray().size() + list->engine()->norSessionArray().size();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void report(benchmark::State& state, const bench::StallWorst& worst)
{
    worst.report(state, "conversations", static_cast<double>(fixture().listed()));
}

void BM_LaunchConversationList(benchmark::State& state)
{
    auto& f = fixture();
    f.use(static_cast<int>(state.range(0)));
    // Once untimed: fonts, pictures and the first store read are not the list's per-launch work.
    f.closeList();
    f.openList(nullptr);
    bench::StallWorst worst;
    for (auto _ : state) {
        f.closeList();
        foundation::StallMeter meter;
        f.openList(&meter);
        worst.add(state, meter, f.frame(nullptr));
    }
    report(state, worst);
}

void BM_NewMessageMovesItsRow(benchmark::State& state)
{
    auto& f = fixture();
    f.use(static_cast<int>(state.range(0)));
    if (!f.list)
        f.openList(nullptr);
    bench::StallWorst worst;
    for (auto _ : state) {
        // A conversation from the lower half of the list.
        const auto& rows = f.list->engine()->norSessionArray();
        std::string sessionID
            = rows[rows.size() / 2 + static_cast<std::size_t>(f.messages % 7)]->sessionID;
        auto m = std::make_shared<MessageModel>();
        m->messageID = "stall" + std::to_string(f.messages++);
        m->from = sessionID;
        m->to = std::to_string(10000 + f.count) + "_1001";
        m->msg = "新消息 " + m->messageID;
        m->timeStamp = kNow + f.messages;
        foundation::StallMeter meter;
        meter.measure([&] { f.list->engine()->receiveMessage(m); });
        if (!foundation::RunLoop::main().runUntil(
                [&] {
                    const auto& now = f.list->engine()->norSessionArray();
                    return !now.empty() && now.front()->sessionID == sessionID;
                },
                60))
            die("the message's conversation did not come to the top");
        bench::settleQueues();
        worst.add(state, meter, f.frame(&meter));
    }
    report(state, worst);
}

void BM_DeleteConversation(benchmark::State& state)
{
    auto& f = fixture();
    f.use(static_cast<int>(state.range(0)));
    if (!f.list)
        f.openList(nullptr);
    bench::StallWorst worst;
    for (auto _ : state) {
        std::size_t before = f.listed();
        bench::timeAction(
            state, worst, *f.window,
            [&] {
                f.list->buttonClicked(0, { JTSessionListVC::kNormalSection, 3 });
            },
            bench::settleQueues);
        if (f.listed() + 1 != before)
            die("the row was not deleted");
    }
    report(state, worst);
}

void BM_BackToMessagesTab(benchmark::State& state)
{
    auto& f = fixture();
    f.use(static_cast<int>(state.range(0)));
    if (!f.list)
        f.openList(nullptr);
    bench::StallWorst worst;
    for (auto _ : state) {
        f.tabs->setSelectedIndex(1);
        f.frame(nullptr);
        bench::settleQueues();
        bench::timeAction(
            state, worst, *f.window, [&] { f.tabs->setSelectedIndex(0); }, bench::settleQueues);
    }
    report(state, worst);
}

// References (20 conversations) first, then the load (2,000).
#define STALL_BENCH(fn, n)                                                                         \
    BENCHMARK(fn)->Arg(n)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond)

STALL_BENCH(BM_LaunchConversationList, 20);
STALL_BENCH(BM_NewMessageMovesItsRow, 20);
STALL_BENCH(BM_DeleteConversation, 20);
STALL_BENCH(BM_BackToMessagesTab, 20);
STALL_BENCH(BM_LaunchConversationList, 2000);
STALL_BENCH(BM_NewMessageMovesItsRow, 2000);
STALL_BENCH(BM_DeleteConversation, 2000);
STALL_BENCH(BM_BackToMessagesTab, 2000);

}  // namespace

BENCHMARK_MAIN();

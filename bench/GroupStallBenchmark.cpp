// The longest main-thread stall of each user action on a group's screens, for a group of 500
// members beside the same action for a group of 10 in the same run (the raw reference: what the
// action costs when the group is small). Goal: every action's longest stall within 16 ms at 500.
//  - group settings: the screen pushed, the group's detail answered (on the main queue, as the
//    IM library answers), the member grid built and the record saved, to the laid-out frame;
//  - member selector: the "@" picker pushed, the detail answered, the members listed.
// Each iteration's time is the longest stall foundation::StallMeter saw in it (every main loop
// task and each direct call: the push, the layout). Drawing is the platform's and is reported
// beside as draw_ms.
#include "app/EIM_XMPP/Model/RoomInfoModel.h"
#include "app/EIM_XMPP/NRIMError.h"
#include "app/UI/chat/JTChatGroupSettingVC.h"
#include "app/UI/chat/JTGroupChatSelectorVC.h"
#include "app/account/JTProfile.h"
#include "app/account/JTUserInfoManager.h"
#include "app/api/models/JTModels.h"
#include "app/api/models/JTSessionInfo.h"
#include "app/contacts/JTContactsDatabase.h"
#include "app/conversations/JTIMSessionDataBaseNew.h"
#include "app/storage/JTCurrentUserProvider.h"
#include "bench/BenchCorp.h"
#include "bench/BenchScreen.h"
#include "bench/BenchStall.h"
#include "bench/BenchTempFolder.h"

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

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCorpSize = 500;

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "group stall bench: %s\n", what.c_str());
    std::abort();
}

// The detail answer of group `jid` with `members` members, the signed-in user its owner.
std::shared_ptr<RoomInfoModel> detailAnswer(const std::string& jid, int members)
{
    auto room = std::make_shared<RoomInfoModel>();
    room->roomJid = jid;
    room->roomName = "大群" + std::to_string(members);
    room->roomOwner = std::make_shared<RoomMemberModel>("10000_1001", "");
    room->adminList = { std::make_shared<RoomMemberModel>("10001_1001", "") };
    for (int i = 0; i < members; ++i)
        room->roomMemberList.push_back(
            std::make_shared<RoomMemberModel>(bench::memberID(i) + "_1001", ""));
    return room;
}

// The IM library's answers, on the main queue in a later turn.
JTChatGroupSettingBridge bridgeFor(int members)
{
    JTChatGroupSettingBridge bridge;
    bridge.getRoomInfo = [members](const std::string& jid, JTIM_SDK_Manager::RoomBlock ok,
                             JTIM_SDK_Manager::ErrorBlock) {
        auto room = detailAnswer(jid, members);
        foundation::DispatchQueue::main()->async([ok, room] { ok(room); });
    };
    bridge.getRoomAdmin
        = [](const std::string&, JTIM_SDK_Manager::UserBlock, JTIM_SDK_Manager::ErrorBlock failed) {
              foundation::DispatchQueue::main()->async([failed] { failed(NRIMError(500)); });
          };
    bridge.setGroupSessionSilence = [](bool, const std::string&) {};
    return bridge;
}

struct Fixture {
    bench::TempFolder home { "orbalt-group-stall-bench" };
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> nav;

    Fixture()
    {
        foundation::AppHome::setHome(home.path());
        (void)foundation::AppHome::ensureFolders();
        (void)bench::signInWithCorpOf(kCorpSize);
        window = bench::openWindow();
        nav = ui::NavigationController::create(std::make_shared<ui::ViewController>());
        window->setRootViewController(nav);
        window->layoutIfNeeded();
    }

    // The stored group conversation of `members` members.
    std::shared_ptr<JTSessionInfo> group(int members)
    {
        auto s = std::make_shared<JTSessionInfo>("group" + std::to_string(members));
        s->sessionName = "大群" + std::to_string(members);
        s->roomInfoModel = std::make_shared<RoomInfoModel>();
        s->roomInfoModel->roomJid = s->sessionID;
        return s;
    }

    // Pushes `screen`, lets its answers come, lays out the frame; the drawing's seconds.
    double show(const std::shared_ptr<ui::ViewController>& screen, foundation::StallMeter& meter)
    {
        meter.measure([&] {
            nav->pushViewController(screen, false);
            window->layoutIfNeeded();
        });
        bench::settleQueues();
        return bench::drawFrame(*window, &meter);
    }

    void back()
    {
        nav->popToRootViewController(false);
        window->layoutIfNeeded();
        bench::settleQueues();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_OpenGroupSettings(benchmark::State& state)
{
    auto& f = fixture();
    const int members = static_cast<int>(state.range(0));
    bench::StallWorst worst;
    {
        // Once untimed: the screen's pictures and fonts load the first time.
        foundation::StallMeter warm;
        (void)f.show(JTChatGroupSettingVC::create(f.group(members), bridgeFor(members)), warm);
        f.back();
    }
    std::size_t shown = 0;
    for (auto _ : state) {
        auto screen = JTChatGroupSettingVC::create(f.group(members), bridgeFor(members));
        foundation::StallMeter meter;
        double drawn = f.show(screen, meter);
        worst.add(state, meter, drawn);
        shown = screen->memberManagerView() ? screen->memberManagerView()->contacters().size() : 0;
        f.back();
    }
    if (shown < static_cast<std::size_t>(members))
        die("the grid shows " + std::to_string(shown) + " members");
    worst.report(state, "members", members);
}

void BM_OpenMemberSelector(benchmark::State& state)
{
    auto& f = fixture();
    const int members = static_cast<int>(state.range(0));
    bench::StallWorst worst;
    {
        foundation::StallMeter warm;
        (void)f.show(
            JTGroupChatSelectorVC::create(
                f.group(members), "请选择@的人", true, [](const auto&) {}, bridgeFor(members)),
            warm);
        f.back();
    }
    long shown = 0;
    for (auto _ : state) {
        auto screen = JTGroupChatSelectorVC::create(
            f.group(members), "请选择@的人", true, [](const auto&) {}, bridgeFor(members));
        foundation::StallMeter meter;
        double drawn = f.show(screen, meter);
        worst.add(state, meter, drawn);
        shown = screen->tableView()->numberOfRowsInSection(0);
        f.back();
    }
    if (shown < members - 1)
        die("the selector lists " + std::to_string(shown) + " members");
    worst.report(state, "members", members);
}

#define STALL_BENCH(fn, n)                                                                         \
    BENCHMARK(fn)->Arg(n)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond)

STALL_BENCH(BM_OpenGroupSettings, 10);
STALL_BENCH(BM_OpenMemberSelector, 10);
STALL_BENCH(BM_OpenGroupSettings, 500);
STALL_BENCH(BM_OpenMemberSelector, 500);

}  // namespace

BENCHMARK_MAIN();

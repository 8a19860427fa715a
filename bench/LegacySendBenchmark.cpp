// The older interface's one-to-one texts against the facade's, both sent to the IM stand-in on
// loopback and settled by its receipts in the same run (at most kWindow unanswered), and the
// hub's outbox settling 10,000 receipts with 1,000 older sends waiting beside them or none.
#include "app/EIM_XMPP/ImOutbox.h"
#include "app/EIM_XMPP/Model/MessageModel.h"
#include "app/EIM_XMPP/NRIMChatManager.h"
#include "app/EIM_XMPP/XMPPManager.h"
#include "app/EIM_XMPP/legacy/XMPPManagerLegacy.h"
#include "bench/BenchImStandIn.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "testservers/im/ImServer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr const char* kKey = "appk";
constexpr const char* kPassword = "907531";
constexpr int kWindow = 100;

// A stand-in that keeps everything the offline peer is sent, signed in as the sender.
imserver::ImServer* signedIn()
{
    static std::unique_ptr<imserver::ImServer> server
        = []() -> std::unique_ptr<imserver::ImServer> {
        imserver::Options o;
        o.domain = "orbalt.test";
        o.maxOfflineMessagesPerUser = 1u << 24;
        o.maxOfflineBytesPerUser = 1u << 30;
        o.maxOfflineBytesTotal = 1u << 30;
        o.maxReceivedEntries = 16;
        auto s = std::make_unique<imserver::ImServer>(o);
        if (!s->start())
            return nullptr;
        if (!s->addUser({ std::string("sender#") + kKey, kPassword, "S", "", "" })
            || !s->addUser({ std::string("peer#") + kKey, kPassword, "P", "", "" }))
            return nullptr;
        if (!bench::signInToStandIn(*s, "sender", kKey, kPassword))
            return nullptr;
        return s;
    }();
    return server.get();
}

// Sends `count` texts through `send` with at most kWindow unanswered; false when one failed or
// they did not all settle in 60 s.
template <class Send> bool sendAll(int count, Send send)
{
    int settled = 0;
    int failed = 0;
    int sent = 0;
    auto done = [&](bool ok) {
        ++settled;
        failed += !ok;
    };
    while (settled < count) {
        while (sent < count && sent - settled < kWindow) {
            auto m = std::make_shared<MessageModel>();
            m->to = "peer";
            m->msg = "text " + std::to_string(sent);
            send(m, done);
            ++sent;
        }
        if (!foundation::RunLoop::main().runUntil([&] { return settled == sent; }, 60))
            return false;
    }
    return failed == 0;
}

void BM_FacadeTexts(benchmark::State& state)
{
    if (!signedIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    auto chat = NRIMChatManager::defaultManager();
    for (auto _ : state) {
        const bool ok = sendAll(static_cast<int>(state.range(0)), [&](auto m, auto& done) {
            chat->sendText(
                m, [](std::shared_ptr<MessageModel>, double) {},
                [&done](bool ok, NRIMError, std::shared_ptr<MessageModel>) { done(ok); });
        });
        if (!ok)
            state.SkipWithError("a text failed");
    }
}

void BM_LegacyTexts(benchmark::State& state)
{
    if (!signedIn()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    auto legacy = XMPPManagerLegacy::defaultManager();
    for (auto _ : state) {
        const bool ok = sendAll(static_cast<int>(state.range(0)), [&](auto m, auto& done) {
            legacy->sendmessages(m, nullptr,
                [&done](bool ok, std::int32_t, std::shared_ptr<MessageModel>) { done(ok); });
        });
        if (!ok)
            state.SkipWithError("a text failed");
    }
}

// 10,000 receipts settled in send order, with `range(0)` older records waiting for theirs
// (sent earlier, never answered).
void BM_OutboxSettle(benchmark::State& state)
{
    auto clock = std::make_shared<foundation::TestClock>();
    const int waiting = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ImOutbox box(clock);
        for (int i = 0; i < waiting; ++i) {
            auto m = std::make_shared<MessageModel>();
            m->messageID = "legacy-" + std::to_string(i);
            box.wait(m, nullptr, "room@conference.orbalt.test");
        }
        std::vector<std::string> ids;
        for (int i = 0; i < 10000; ++i) {
            auto m = std::make_shared<MessageModel>();
            m->messageID = "facade-" + std::to_string(i) + "-0123456789abcdef";
            ids.push_back(m->messageID);
            box.wait(m, [](bool, NRIMError, std::shared_ptr<MessageModel>) {});
        }
        state.ResumeTiming();
        for (const auto& id : ids)
            benchmark::DoNotOptimize(box.settle(id, true));
    }
}

}  // namespace

BENCHMARK(BM_FacadeTexts)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyTexts)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutboxSettle)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

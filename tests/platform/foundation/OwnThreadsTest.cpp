// The threads of foundation end at the end of a run: the queues' pool runs what is queued and is
// joined, later work runs where it is asked for; the real clock's timer thread is joined with the
// clock; the interface watch and HTTP's I/O thread stop. Each in a child process of its own, as
// the end of the process-wide pool cannot be undone; the census before the ends shows that each
// thread was there to be ended.
#include "platform/foundation/OwnThreads.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Reachability.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace foundation {
namespace {

bool hasName(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(OwnThreadsTest, NamesCarryThePrefixAndAreCutToWhatTheKernelKeeps)
{
    struct Case {
        const char* name;
        const char* comm;
    };
    for (const Case& c : { Case { "clock", "ob-clock" }, Case { "", "ob-" },
             Case { "a-very-long-thread-name", "ob-a-very-long-" } }) {
        SCOPED_TRACE(c.name);
        std::string seen;
        std::thread([&] {
            nameOwnThread(c.name);
            char comm[16] = {};
            ::pthread_getname_np(::pthread_self(), comm, sizeof comm);
            seen = comm;
        }).join();
        EXPECT_EQ(seen, c.comm);
    }
}

TEST(OwnThreadsTest, TheCensusTellsOursFromOthersAndLeavesOutTheCaller)
{
    std::atomic<int> stage { 0 };
    auto named = [&](const char* name, bool ours) {
        return std::thread([&, name, ours] {
            if (ours)
                nameOwnThread(name);
            else
                ::pthread_setname_np(::pthread_self(), name);
            ++stage;
            while (stage.load() < 3)
                std::this_thread::yield();
        });
    };
    std::thread a = named("census-a", true);
    std::thread b = named("lib-thread", false);
    while (stage.load() < 2)
        std::this_thread::yield();
    const ThreadCensus census = otherThreads();
    stage = 3;
    a.join();
    b.join();
    EXPECT_TRUE(hasName(census.ours, "ob-census-a"));
    EXPECT_TRUE(hasName(census.others, "lib-thread"));
    EXPECT_FALSE(hasName(census.ours, "lib-thread"));
    char self[16] = {};
    ::pthread_getname_np(::pthread_self(), self, sizeof self);
    EXPECT_FALSE(hasName(census.others, self) || hasName(census.ours, self));
    EXPECT_EQ(describeOwnThreadsLeft({}), "threads of ours still alive: none");
    EXPECT_EQ(describeOwnThreadsLeft({ "ob-clock", "ob-queues" }),
        "threads of ours still alive: ob-clock, ob-queues");
}

// Exits with 0 when every step held, else with the number of the step that failed.
[[noreturn]] void endEveryThread()
{
    auto fail = [](int step, const std::string& what) {
        std::fprintf(stderr, "step %d: %s\n", step, what.c_str());
        std::fflush(stderr);
        std::_Exit(step);
    };
    // The pool: work queued before its end all runs.
    auto queue = DispatchQueue::createSerial("own-threads-test");
    std::atomic<int> ran { 0 };
    for (int i = 0; i < 50; ++i)
        queue->async([&] { ++ran; });
    // The clock's thread, started by a call far ahead.
    auto clock = std::make_shared<RealClock>();
    (void)clock->after(3600, [] {});
    // The interface watch, started by a notifier.
    ReachabilityTestApi::setInterfaceWatchAllowed(true);
    auto reachability = Reachability::forInternetConnection();
    reachability->startNotifier(1);
    reachability->stopNotifier();
    // HTTP's I/O thread, started by a request to a port nobody listens on.
    HttpClient http;
    HttpRequest request;
    request.url = "http://127.0.0.1:9/";
    request.timeoutSeconds = 30;
    (void)http.send(request, [](HttpResult) {});

    // Each thread names itself as it starts.
    const std::vector<std::string> started = { "ob-queues", "ob-clock", "ob-netlink", "ob-http" };
    auto allStarted = [&] {
        const auto ours = otherThreads().ours;
        return std::all_of(started.begin(), started.end(),
            [&](const std::string& name) { return hasName(ours, name); });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!allStarted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const auto before = otherThreads().ours;
    for (const std::string& name : started) {
        if (!hasName(before, name))
            fail(1, "no " + name + " to end");
    }
    if (!DispatchQueue::endBackgroundThreads(5))
        fail(2, "the pool did not end");
    if (ran.load() != 50)
        fail(3, "ran " + std::to_string(ran.load()) + " of 50 queued");
    // After the end, work runs on the thread that asks for it.
    std::thread::id ranOn;
    queue->sync([&] { ranOn = std::this_thread::get_id(); });
    if (ranOn != std::this_thread::get_id())
        fail(4, "late work ran elsewhere");
    clock.reset();
    // The process's clock, which the requests' time-outs used.
    Clock::setShared(nullptr);
    if (!Reachability::endInterfaceWatch())
        fail(5, "the interface watch did not end");
    if (!http.end(5))
        fail(6, "the HTTP thread did not end");
    const auto left = ownThreadsLeft(5);
    if (!left.empty())
        fail(7, describeOwnThreadsLeft(left));
    std::_Exit(0);
}

TEST(OwnThreadsTest, EveryThreadOfFoundationEndsAndIsGone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endEveryThread(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace foundation

// The IM stand-in as the IM benchmarks use it: started in process once, with plain streams (both
// sides pay the same, and TLS is not what they measure). Threads are told apart by name: the
// stand-in's (its listeners and the connection threads they start) are kStandInThread, the main
// thread and the pool's kClientThread, so CPU time and reads split into the two sides.
#pragma once

#include "app/EIM_XMPP/CImServerConfigModel.h"
#include "app/EIM_XMPP/NRIMCommon.h"
#include "app/EIM_XMPP/NRIMNetwork.h"
#include "testservers/im/ImServer.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace bench {

inline constexpr const char* kStandInThread = "im-standin";
inline constexpr const char* kClientThread = "im-client";

// Names the calling thread and every pool thread kClientThread.
inline void nameClientThreads()
{
    (void)pthread_setname_np(pthread_self(), kClientThread);
    // One blocking task per pool thread, so that every one of them takes a task and its name.
    const unsigned width = std::max(4u, std::thread::hardware_concurrency());
    std::atomic<unsigned> named { 0 };
    std::atomic<unsigned> left { width };
    for (unsigned i = 0; i < width; ++i)
        foundation::DispatchQueue::createSerial("bench.name")->async([&] {
            (void)pthread_setname_np(pthread_self(), kClientThread);
            ++named;
            while (named < width)
                std::this_thread::yield();
            --left;
        });
    while (left > 0)
        std::this_thread::yield();
}

// The program's stand-in for domain orbalt.test, started on the first call; nullptr when it
// did not start.
inline imserver::ImServer* imStandIn()
{
    static std::unique_ptr<imserver::ImServer> server = [] {
        imserver::Options o;
        o.domain = "orbalt.test";
        auto s = std::make_unique<imserver::ImServer>(o);
        // The stand-in's threads inherit the name of the thread that starts it.
        (void)pthread_setname_np(pthread_self(), kStandInThread);
        const bool started = s->start();
        nameClientThreads();
        return started ? std::move(s) : nullptr;
    }();
    return server.get();
}

// Signs our client in to `server` as `user` of `appKey` over plain streams, the network up;
// false when the login fails or takes more than 30 s.
inline bool signInToStandIn(const imserver::ImServer& server, const std::string& user,
    const char* appKey, const char* password)
{
    foundation::Reachability::setStatusOverride(foundation::NetworkStatus::ReachableViaWiFi);
    (void)NRIMNetwork::sharedInstance();
    auto& settings = ImServiceSettings::current();
    settings.configServiceUrl = "http://127.0.0.1:" + std::to_string(server.httpPort());
    settings.allowPlaintextStream = true;
    auto common = NRIMCommon::defaultManager();
    common->onCreateAppkey(appKey);
    bool done = false, ok = false;
    common->loginWithUserName(
        user, password,
        [&] {
            done = true;
            ok = true;
        },
        [&](NRIMError) { done = true; });
    return foundation::RunLoop::main().runUntil([&] { return done; }, 30) && ok;
}

}  // namespace bench

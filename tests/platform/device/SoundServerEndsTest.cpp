// The desktop's sound server ends just as SDL starts to watch its devices (its subscription
// request then comes back null, as libpulse answers on a connection whose server went away): the
// app goes on, and the output still opens.
#include "platform/device/AudioOutput.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SoundServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<bool> serverGoneAtSubscribe { false };
std::atomic<int> subscriptions { 0 };

}  // namespace

extern "C" {

struct pa_context;
struct pa_operation;
using pa_context_success_cb_t = void (*)(pa_context*, int, void*);

// Stands for the server ending between SDL's connecting and its subscribing.
__attribute__((visibility("default"))) pa_operation* pa_context_subscribe(
    pa_context* context, unsigned mask, pa_context_success_cb_t done, void* data)
{
    using Subscribe = pa_operation* (*)(pa_context*, unsigned, pa_context_success_cb_t, void*);
    static const auto subscribe
        = reinterpret_cast<Subscribe>(::dlsym(RTLD_NEXT, "pa_context_subscribe"));
    ++subscriptions;
    if (serverGoneAtSubscribe)
        return nullptr;
    return subscribe(context, mask, done, data);
}

}  // extern "C"

namespace {

TEST(SoundServerEndsTest, AServerThatEndsAsSdlWatchesItsDevicesDoesNotEndTheApp)
{
    std::string why;
    auto server = testsupport::SoundServer::start(why);
    ASSERT_TRUE(server) << why;
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", server->runtimeFolder().string());
    testsupport::ScopedEnv address("PULSE_SERVER", server->address());
    testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "pulseaudio");
    serverGoneAtSubscribe = true;
    subscriptions = 0;
    auto output = device::AudioOutput::open(48000, 2);
    ASSERT_TRUE(output);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output->state() == device::AudioOutput::State::Opening
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(output->state(), device::AudioOutput::State::Open);
    // Closing the last output stops SDL's audio, which joins its device watch: the null request
    // has been let go of by then.
    output.reset();
    EXPECT_TRUE(device::AudioOutput::endAll(20));
    serverGoneAtSubscribe = false;
    EXPECT_EQ(subscriptions.load(), 1);
}

}  // namespace

// The task logic's tests: 张伟 signed in to corp 1001 against a fresh stand-in platform server,
// a virtual clock that stands still (so every send of a test falls in one millisecond), his
// task store synced once, and helpers that run the logic's asynchronous calls to their end.
#pragma once

#include "app/UI/tasks/logic/JTTaskLogic.h"
#include "app/tasks/JTTaskDAO.h"
#include "tests/app/api/service/ServiceTestSupport.h"
#include "tests/support/Settle.h"
#include "tests/support/TestClock.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tasklogictest {

// A WAV recording of `seconds` of a 440 Hz tone, 8 kHz mono 16-bit.
inline foundation::Data toneWav(double seconds)
{
    const std::uint32_t samples = static_cast<std::uint32_t>(seconds * 8000);
    const std::uint32_t dataBytes = samples * 2;
    foundation::Data out;
    auto text = [&](const char* s) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(s[i]));
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    text("RIFF");
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    text("data");
    u32(dataBytes);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(
            static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 8000.0))));
    return out;
}

// A small JPEG-looking payload: the file server stores bytes as they come.
inline foundation::Data fakeJpeg(std::size_t size, std::uint8_t fill = 0x5a)
{
    foundation::Data out(size, fill);
    out[0] = 0xff;
    out[1] = 0xd8;
    out[2] = 0xff;
    return out;
}

// What the blocks of one send reported.
struct SendOutcome {
    std::shared_ptr<JTTaskStatusInfo> entry;
    int successes = 0;
    int failures = 0;
    std::optional<JTError> error;
    [[nodiscard]] bool finished() const { return successes + failures > 0; }
};

// The seeded task of 张伟 and 李娜.
inline constexpr const char* kTask = "4001";

class TaskLogicTest : public servicetest::ServiceTest {
protected:
    void SetUp() override
    {
        servicetest::ServiceTest::SetUp();
        foundation::Clock::setShared(clock_);
        enterOwnCorp();
        ASSERT_EQ(syncContacts(), std::nullopt);
        ASSERT_FALSE(onWorker([] { return JTTaskLogic().reloadTaskData(); }).empty());
    }
    void TearDown() override
    {
        foundation::DispatchQueue::waitForBackgroundIdle(10);
        servicetest::ServiceTest::TearDown();
        foundation::Clock::setShared(nullptr);
    }

    // Runs `work` on the task work queue while main keeps turning; its result.
    template <class F> auto onWorker(F work) -> decltype(work())
    {
        using T = decltype(work());
        auto result = std::make_shared<std::optional<T>>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        JTTaskLogic::sharedQueue4TaskRefer()->async([work, result, done] {
            *result = work();
            done->store(true);
        });
        EXPECT_TRUE(wait([&] { return done->load(); }));
        return result->has_value() ? std::move(**result) : T {};
    }

    // Starts a send through `start` and records its blocks in the answered outcome.
    template <class Start> std::shared_ptr<SendOutcome> send(Start start)
    {
        auto outcome = std::make_shared<SendOutcome>();
        outcome->entry = start([outcome](const JTTaskLogic::StatusPtr&) { ++outcome->successes; },
            [outcome](const JTTaskLogic::StatusPtr&, const JTError& e) {
                ++outcome->failures;
                outcome->error = e;
            });
        return outcome;
    }
    std::shared_ptr<SendOutcome> sendText(const std::string& text, const char* task = kTask)
    {
        return send([&](auto s, auto f) { return logic_.sendTextStatus(text, task, s, f); });
    }
    std::shared_ptr<SendOutcome> sendVoice(const foundation::Data& wav, const char* length = "5")
    {
        return send([&](auto s, auto f) { return logic_.sendAudio(wav, length, kTask, s, f); });
    }
    std::shared_ptr<SendOutcome> sendPicture(
        const foundation::Data& data, const std::string& width, const std::string& height)
    {
        return send([&](auto s, auto f) {
            return logic_.sendPicture(data, "jpg", width, height, kTask, s, f);
        });
    }
    bool finish(const std::shared_ptr<SendOutcome>& outcome)
    {
        bool ok = wait([&] { return outcome->finished(); });
        // A second block would show up once every answer is in and the queues are drained.
        return networkSettled() && ok;
    }

    // For after a wait for at least what a test expects: every HTTP answer on its way has been
    // handled, with the requests and work it set off, and the clock's queues are idle, so that
    // counts read then are final. False when a request stays unanswered (one held on purpose).
    [[nodiscard]] bool networkSettled()
    {
        const bool settled = testsupport::settleNetwork();
        return clock_->runUntilIdle() && settled;
    }
    // Waits until the server holds at least `n` requests and every request the client has on
    // its way is held (a repeat sent alongside has arrived and is held too); the count then.
    [[nodiscard]] std::size_t heldSettled(std::size_t n)
    {
        (void)wait([&] {
            // A held request keeps its worker busy: no long wait for the workers to idle.
            clock_->runUntilIdle(0.05);
            const auto held = static_cast<std::size_t>(server_->heldRequestCount());
            return held >= n && foundation::HttpClient::shared().inFlightCount() == held;
        });
        return static_cast<std::size_t>(server_->heldRequestCount());
    }

    static std::shared_ptr<JTTaskDAO> store() { return JTTaskDAO::createWithUserID("10001"); }

    struct ServerEntry {
        std::string id;
        std::string packet;
        std::string content;
    };
    // The entries of a task as the server holds them, read by 李娜, in id order.
    std::vector<ServerEntry> serverEntries(const std::string& task = kTask)
    {
        auto client = li();
        auto answer = client.get("tasks/" + task + "/statuses", { { "If-Modified-Since", "0" } });
        std::vector<ServerEntry> out;
        const auto list = answer.json();
        for (const auto& s : list.items())
            out.push_back(
                { s["status_id"].asString(), s["packet_id"].asString(), s["content"].asString() });
        return out;
    }
    platformserver::test::ApiClient li()
    {
        auto client = otherUser("13800000002", "lina-pass2");
        EXPECT_EQ(client.post("user/login_corp", { { "corp_id", "1001" } }).status, 200);
        return client;
    }

    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    JTTaskLogic logic_;
};

}  // namespace tasklogictest

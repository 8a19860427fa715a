// A body page build that the test holds: it tells when it has begun on the pool, waits there
// until the test lets it go, and then, unless it was told to stop meanwhile, builds the page as
// the viewer's does. So a test knows a build is in flight while it pops, switches or ends the
// screen, and sees whether the work heard the stop. The wait is bounded (a hang guard only);
// the gate opens itself when the test's handle goes.
#pragma once

#include "app/UI/Mail_Nav/model/MailPageBuilder.h"

#include "platform/foundation/DispatchQueue.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace mailuitest {

class PageBuildGate {
public:
    PageBuildGate() = default;
    ~PageBuildGate() { open(); }
    PageBuildGate(const PageBuildGate&) = delete;
    PageBuildGate& operator=(const PageBuildGate&) = delete;

    // The build to hand the viewer or the builder.
    [[nodiscard]] MailPageBuilder::Build build() const
    {
        return [state = state_](const std::string& body,
                   const mail::ShouldStop& shouldStop) -> std::optional<mailbody::Page> {
            ++state->begun;
            state->released.wait(kHangSeconds);
            if (shouldStop()) {
                ++state->stopped;
                return std::nullopt;
            }
            return MailPageBuilder::viewerPage(body, shouldStop);
        };
    }
    // Builds that have begun, and those that found themselves stopped when let go.
    [[nodiscard]] int begun() const { return state_->begun.load(); }
    [[nodiscard]] int stopped() const { return state_->stopped.load(); }
    // Lets every build waiting now, and every later one, go on.
    void open()
    {
        if (state_->isOpen.exchange(true))
            return;
        for (int i = 0; i < kMaxBuilds; ++i)
            state_->released.signal();
    }

private:
    static constexpr double kHangSeconds = 60;
    // More than any test starts through one gate.
    static constexpr int kMaxBuilds = 64;
    struct State {
        foundation::DispatchSemaphore released { 0 };
        std::atomic<int> begun { 0 };
        std::atomic<int> stopped { 0 };
        std::atomic<bool> isOpen { false };
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace mailuitest

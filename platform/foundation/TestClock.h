// A virtual clock for tests. Time stands still until the test advances it; due calls fire in
// due order, each on its queue, and the main queue is drained after each, so a test reads like
// a timeline: do something, runFor(1.0), assert.
#pragma once

#include "platform/foundation/Clock.h"

#include <map>
#include <mutex>
#include <optional>
#include <tuple>

namespace foundation {

class TestClock final : public Clock {
public:
    // Starts at `start` seconds since 1970 (2026-01-01 00:00:00 UTC by default).
    explicit TestClock(double start = 1767225600.0);

    [[nodiscard]] double now() const override;
    [[nodiscard]] double monotonic() const override;
    TimerID after(double seconds, std::function<void()> fn,
        std::shared_ptr<DispatchQueue> queue = nullptr) override;
    bool cancel(TimerID id) override;

    // Advances virtual time by `seconds`, firing every call that falls due on the way in due
    // order (ties in scheduling order) and draining the main queue after each.
    void runFor(double seconds);
    // Drains the main queue and waits (in real time, at most `realLimitSeconds`) until the
    // background queues have no work, repeating until both are idle. Fires no timers.
    // Returns false when the background did not go idle within the limit.
    bool runUntilIdle(double realLimitSeconds = 10.0);
    // Sets the wall time without firing anything (for date tests).
    void setNow(double secondsSince1970);
    // Calls still pending.
    [[nodiscard]] std::size_t pendingCount() const;
    // Calls fired so far: each would have been a wake-up of the real clock's timer thread.
    [[nodiscard]] std::size_t firedCount() const;
    // Seconds until the first pending call falls due; nullopt when none is pending.
    [[nodiscard]] std::optional<double> nextDueIn() const;

private:
    struct Pending {
        std::function<void()> fn;
        std::shared_ptr<DispatchQueue> queue;
    };
    bool fireNextDue(double until);

    mutable std::mutex mutex_;
    double now_;
    double elapsed_ = 0;
    TimerID nextID_ = 1;
    std::size_t fired_ = 0;
    // Keyed by (due, id) so equal due times keep scheduling order.
    std::map<std::tuple<double, TimerID>, Pending> pending_;
    std::map<TimerID, double> dueByID_;
};

}  // namespace foundation

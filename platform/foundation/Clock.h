// Every timer, delay, time-out and animation reads foundation::Clock. The app runs on the real
// clock; tests install a TestClock and advance it, so no test sleeps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace foundation {

class DispatchQueue;
using TimerID = std::uint64_t;

class Clock {
public:
    virtual ~Clock() = default;

    // Wall time in seconds since 1970-01-01 UTC.
    [[nodiscard]] virtual double now() const = 0;
    // Seconds on a clock that never goes back, for measuring intervals.
    [[nodiscard]] virtual double monotonic() const = 0;

    // Runs `fn` on `queue` (the main queue when null) once `seconds` have passed; a negative
    // delay counts as zero. Returns an id for cancel(); ids are never 0.
    virtual TimerID after(
        double seconds, std::function<void()> fn, std::shared_ptr<DispatchQueue> queue = nullptr)
        = 0;
    // Cancels a pending call. False when it already ran or was cancelled.
    virtual bool cancel(TimerID id) = 0;

    // The process-wide clock: a RealClock unless a test installed another.
    [[nodiscard]] static std::shared_ptr<Clock> shared();
    // Installs `clock` (nullptr restores the real clock). Tests install a TestClock in SetUp.
    static void setShared(std::shared_ptr<Clock> clock);
};

// Wall and steady system clocks; pending calls wait on one timer thread and are then handed
// to their queue.
class RealClock final : public Clock {
public:
    RealClock();
    ~RealClock() override;
    RealClock(const RealClock&) = delete;
    RealClock& operator=(const RealClock&) = delete;

    [[nodiscard]] double now() const override;
    [[nodiscard]] double monotonic() const override;
    TimerID after(double seconds, std::function<void()> fn,
        std::shared_ptr<DispatchQueue> queue = nullptr) override;
    bool cancel(TimerID id) override;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;  // the timer thread, started by the first after(); joined on death
};

}  // namespace foundation

// A count-down latch for one waiting thread: beginMonitor blocks until criticalValue arrivals
// (handUp, from any thread) have been counted, then returns holding the lock until
// finishMonitor. The latch serves one round: after it opened, beginMonitor passes at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class JTExternalConcurrencyCondition {
public:
    explicit JTExternalConcurrencyCondition(std::int64_t criticalValue);
    JTExternalConcurrencyCondition(const JTExternalConcurrencyCondition&) = delete;
    JTExternalConcurrencyCondition& operator=(const JTExternalConcurrencyCondition&) = delete;

    // One arrival; the one that reaches criticalValue opens the latch.
    bool handUp();
    // Waits until the latch is open and keeps the lock; call finishMonitor on the same thread.
    bool beginMonitor();
    bool finishMonitor();

    [[nodiscard]] std::int64_t criticalValue() const { return criticalValue_; }
    // Arrivals in the current round, and whether the latch has opened (for tests and logs).
    [[nodiscard]] std::int64_t counter() const;
    [[nodiscard]] bool isOpen() const;

private:
    const std::int64_t criticalValue_;
    std::int64_t counter_ = 0;
    std::int64_t condition_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::unique_lock<std::mutex> held_;
};

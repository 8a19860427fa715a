// The process-wide stopwatch for timing code: begin, then finish answers the milliseconds in
// between on foundation::Clock's monotonic time. Thread-safe.
#pragma once

#include <memory>
#include <mutex>

class JTTimeMonitor {
public:
    [[nodiscard]] static std::shared_ptr<JTTimeMonitor> sharedTimeMonitor();

    JTTimeMonitor(const JTTimeMonitor&) = delete;
    JTTimeMonitor& operator=(const JTTimeMonitor&) = delete;

    // Starts a measurement unless one is running (the first start is kept).
    void beginMonitor();
    // Whole milliseconds since beginMonitor, logged as ">>>>>>>>>>cost time = N ms"; -1 when no
    // measurement is running.
    double finishMonitor();
    [[nodiscard]] bool isBusy() const;

private:
    JTTimeMonitor() = default;

    mutable std::mutex mutex_;
    double start_ = 0;  // monotonic seconds
    bool isBusy_ = false;
};

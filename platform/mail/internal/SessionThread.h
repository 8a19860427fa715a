// A mail session's own thread: runs queued jobs one after another (each may block in libetpan
// for the length of a command) and posts their completions to the main queue. stop() drops
// what is queued, cancels what runs through the stream registered with setCancel(), and lets
// the thread end by itself; completions of a stopped thread never run.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace mail::internal {

class SessionThread {
public:
    using Job = std::function<void()>;

    // `owned` (the connection the jobs use) lives on the thread and dies there after stop().
    [[nodiscard]] static std::shared_ptr<SessionThread> start(std::shared_ptr<void> owned);
    ~SessionThread();
    SessionThread(const SessionThread&) = delete;
    SessionThread& operator=(const SessionThread&) = delete;

    // Queues `job` behind the others. Any thread. Ignored once stopped.
    void post(Job job);
    // Runs `task` on the main queue unless the thread was stopped by then. Any thread.
    void complete(std::function<void()> task);
    // What interrupts the running job (the current connection's cancel). Thread-safe.
    void setCancel(std::function<void()> cancel);
    // Main thread. Idempotent.
    void stop();
    [[nodiscard]] bool isStopped() const;

private:
    SessionThread() = default;
    void run(std::shared_ptr<void> owned);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::function<void()> cancel_;
    std::shared_ptr<bool> stopped_ = std::make_shared<bool>(false);  // read on the main thread
    bool stopping_ = false;
};

}  // namespace mail::internal

// A mail session's own thread: runs queued jobs one after another (each may block in libetpan
// for the length of a command) and posts their completions to the main queue. A job is a read
// or a write. cancelReads() drops the queued reads, interrupts a running one through the hook
// of setInterrupt() and refuses later ones, while writes (queued, running and posted later)
// run to their end with their completions: a write the server may already have done is never
// cut short. stop() drops everything queued, cancels what runs through the hook of setCancel()
// and lets the thread end by itself; completions of a stopped thread never run. Threads are
// joined once ended (at the next start, or by endSessionThreads at the end of the process).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace mail::internal {

class SessionThread {
public:
    using Job = std::function<void()>;
    enum class Work { Read, Write };

    // `owned` (the connection the jobs use) lives on the thread and dies there after stop().
    [[nodiscard]] static std::shared_ptr<SessionThread> start(std::shared_ptr<void> owned);
    ~SessionThread();
    SessionThread(const SessionThread&) = delete;
    SessionThread& operator=(const SessionThread&) = delete;

    // Queues `job` behind the others. Any thread. Ignored once stopped, and for a read once
    // reads were cancelled.
    void post(Job job, Work work);
    // Runs `task` on the main queue unless the thread was stopped by then, or the job that
    // asks is a read and reads were cancelled by then. Called from a job.
    void complete(std::function<void()> task);
    // What interrupts the running job for good (the connection's cancel). Thread-safe.
    void setCancel(std::function<void()> cancel);
    // What cuts the running read short and leaves the connection usable for the writes after
    // it; called with the thread's lock held, only while a read runs. Thread-safe.
    void setInterrupt(std::function<void()> interrupt);
    // Main thread. Idempotent.
    void cancelReads();
    // Main thread. Idempotent.
    void stop();
    [[nodiscard]] bool isStopped() const;
    // Writes queued or running.
    [[nodiscard]] int pendingWrites() const;

private:
    SessionThread() = default;
    static void* entry(void* argument);
    void run(std::shared_ptr<void> owned);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Work, Job>> jobs_;
    std::optional<Work> running_;
    std::function<void()> cancel_;
    std::function<void()> interrupt_;
    // Read on the main thread when a completion is about to run; written there too.
    std::shared_ptr<bool> stopped_ = std::make_shared<bool>(false);
    std::shared_ptr<bool> readsCancelled_ = std::make_shared<bool>(false);
    bool stopping_ = false;
    bool refusingReads_ = false;
};

class SessionThreadTestApi {
public:
    // Runs on every session thread that has stopped, just before it releases its connection
    // (a test holds a thread there to end the process around it). nullptr removes it.
    // Process-wide, any thread.
    static void setBeforeRelease(std::function<void()> hook);
};

}  // namespace mail::internal

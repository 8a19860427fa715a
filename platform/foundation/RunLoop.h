// The main thread's run loop. Everything the app shows and every completion runs here, one task
// at a time. Other threads post to it; the app's main() runs it; tests pump it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace foundation {

class RunLoop {
public:
    // The loop of the thread that started the process.
    [[nodiscard]] static RunLoop& main();
    // True on the main thread.
    [[nodiscard]] static bool isMainThread();

    // Queues `task` to run on the main thread. Thread-safe.
    void post(std::function<void()> task);

    // Runs tasks until stop() is called. Main thread only.
    void run();
    // Makes run() return after the task in progress. Thread-safe.
    void stop();

    // Runs every task already queued and those they queue; returns how many ran. Main thread.
    std::size_t drain();
    // Runs tasks as they come until `done()` is true or `realSeconds` of real time pass.
    // For tests that wait on real I/O (sockets, child servers). Returns done().
    bool runUntil(const std::function<bool()>& done, double realSeconds);
    // Waits for the next posted task at most `realSeconds` and runs what is queued.
    // Returns how many tasks ran.
    std::size_t runOnce(double realSeconds);

    [[nodiscard]] std::size_t queuedCount() const;

    // Makes the calling thread the main thread (tests that run on a worker thread).
    void adoptCurrentThread();

private:
    RunLoop();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    // Read by every view call to check its thread: no lock.
    std::atomic<std::thread::id> thread_;
    bool stopping_ = false;
};

}  // namespace foundation

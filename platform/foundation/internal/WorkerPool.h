// The shared pool of threads that drains every queue other than main. A queue hands the pool a
// job (a serial queue's turn, a concurrent queue's drainer); the pool runs jobs in the order
// they came on at most width() threads at once. A pool thread that blocks (a sync onto another
// queue, a group or semaphore wait) says so with a BlockingScope, and the pool may start a
// stand-in so queued jobs keep running; the surplus thread leaves once the block ends.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace foundation::internal {

// One unit of pool work. runTurn() runs on a pool thread; the pool holds the job until it
// returns.
class PoolJob {
public:
    virtual ~PoolJob() = default;
    virtual void runTurn() = 0;
};

class WorkerPool {
public:
    // Threads beyond width() exist only while pool threads are blocked; never more than this.
    static constexpr std::size_t kMaxThreads = 256;

    // The process-wide pool; never destroyed (detached threads may run during exit).
    [[nodiscard]] static WorkerPool& shared();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Jobs that may run side by side when no pool thread is blocked.
    [[nodiscard]] std::size_t width() const { return width_; }
    // Queues `job` behind the jobs already waiting. Thread-safe.
    void submit(std::shared_ptr<PoolJob> job);
    // Pool threads alive now.
    [[nodiscard]] std::size_t threadCount() const;
    // True on a pool thread.
    [[nodiscard]] static bool isPoolThread();

    // The end of the process's pool (main thread, once, after the last work that matters was
    // waited for): the threads run what is queued, leave and are joined, within `seconds`.
    // False when one is still busy then (it is left running). A job submitted after the end
    // runs on the thread that submits it, so a late sync still finds its queue served.
    [[nodiscard]] bool end(double seconds);

    // Marks the calling pool thread as blocked for its lifetime. Does nothing off the pool.
    class BlockingScope {
    public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope&) = delete;
        BlockingScope& operator=(const BlockingScope&) = delete;

    private:
        bool counted_;
    };

private:
    explicit WorkerPool(std::size_t width);
    // Under mutex_: true when one more thread should start for the waiting jobs.
    [[nodiscard]] bool needsThreadLocked() const;
    [[nodiscard]] bool hasSurplusLocked() const { return threads_ - blocked_ > width_; }
    void startThread();
    void workerLoop();
    // Watches for a job for a short while before the thread parks; true when one came.
    [[nodiscard]] bool spinForJob();

    // Under mutex_: the handles of threads that have left, taken out to be joined.
    [[nodiscard]] std::vector<std::thread> takeLeftLocked();

    const std::size_t width_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable left_;  // a thread left (end() waits for the last)
    std::vector<std::thread> handles_;  // every thread started and not joined yet
    std::vector<std::thread::id> leftIDs_;  // threads past their last job, to be joined
    bool ending_ = false;
    std::deque<std::shared_ptr<PoolJob>> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::size_t blocked_ = 0;
    std::atomic<std::size_t> queued_ { 0 };  // jobs_.size(), readable without the lock
    std::atomic<std::size_t> spinning_ { 0 };  // threads in spinForJob()
};

}  // namespace foundation::internal

// What a dispatch queue other than main is underneath: a list of tasks drained by the shared
// WorkerPool. A queue's state outlives the DispatchQueue object while work is pending, so
// dropping a queue (even from inside its own task) lets its queued tasks finish.
#pragma once

#include "platform/foundation/internal/WorkerPool.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace foundation::internal {

using Task = std::function<void()>;

// Work queued or running on queues other than main, process-wide. Never destroyed: detached
// pool threads may finish a task while the process runs its exit handlers.
void backgroundWorkAdded();
void backgroundWorkDone();
[[nodiscard]] std::size_t backgroundWorkCount();
[[nodiscard]] bool waitForBackgroundIdle(double realSeconds);

// The queue whose task the calling thread runs. Set for the span of a task and restored after,
// so a sync that runs inline inside another queue's task shows the inner queue meanwhile.
class CurrentQueue {
public:
    CurrentQueue(const void* queue, const std::string* label);
    ~CurrentQueue();
    CurrentQueue(const CurrentQueue&) = delete;
    CurrentQueue& operator=(const CurrentQueue&) = delete;

    [[nodiscard]] static const void* queue();
    [[nodiscard]] static const std::string* label();

private:
    const void* previousQueue_;
    const std::string* previousLabel_;
};

// A one-shot latch for a caller that waits for its task to run elsewhere. A pool thread that
// waits counts as blocked, so the pool keeps a thread for the work it waits for.
class Latch {
public:
    void open();
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class QueueState : public PoolJob {
public:
    [[nodiscard]] virtual bool isCurrent() const = 0;
    // `barrier` matters on concurrent queues only.
    virtual void async(Task task, bool barrier) = 0;
    // Runs `task` and returns once it ran. The caller is not a task of this queue.
    virtual void sync(const Task& task, bool barrier) = 0;
};

// Tasks run one at a time in the order they came. The queue is on the pool at most once (the
// "scheduled" flag); a turn runs up to kBatch tasks, then goes to the back of the pool so one
// busy queue does not hold a thread while others wait. A sync onto an idle queue claims it and
// runs on the calling thread, which keeps the order and needs no pool thread at all.
class SerialQueueState final : public QueueState,
                               public std::enable_shared_from_this<SerialQueueState> {
public:
    static constexpr int kBatch = 32;

    explicit SerialQueueState(std::string label);

    [[nodiscard]] bool isCurrent() const override;
    void async(Task task, bool barrier) override;
    void sync(const Task& task, bool barrier) override;
    void runTurn() override;

private:
    // Ends a claim: back to idle, or onto the pool when tasks came meanwhile.
    void release();

    const std::string label_;
    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool scheduled_ = false;  // on the pool, running, or claimed by an inline sync
};

// Tasks run side by side on up to `width` drainer jobs; a barrier waits for the running ones,
// runs alone, then lets the rest go.
class ConcurrentQueueState final : public QueueState,
                                   public std::enable_shared_from_this<ConcurrentQueueState> {
public:
    static constexpr int kBatch = 32;

    ConcurrentQueueState(std::string label, std::size_t width);

    [[nodiscard]] bool isCurrent() const override;
    void async(Task task, bool barrier) override;
    void sync(const Task& task, bool barrier) override;
    void runTurn() override;

private:
    struct Item {
        Task task;
        bool barrier;
    };
    [[nodiscard]] bool canRunFrontLocked() const;
    // Under mutex_: counts and returns the drainers to start for what can run now.
    [[nodiscard]] std::size_t claimDrainersLocked();
    void startDrainers(std::size_t count);

    const std::string label_;
    const std::size_t width_;
    std::mutex mutex_;
    std::deque<Item> items_;
    std::size_t running_ = 0;
    std::size_t drainers_ = 0;  // drainer jobs on the pool or running
    bool barrierRunning_ = false;
};

}  // namespace foundation::internal

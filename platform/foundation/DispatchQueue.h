// Queues in the shape of the platform's: the main queue (the main RunLoop), serial queues,
// concurrent queues with barriers, and global concurrent queues by priority. Every queue but
// main is drained by one shared pool of threads, so an idle queue costs no thread. Delays go
// through foundation::Clock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace foundation {
namespace internal {
class QueueState;
}  // namespace internal

enum class QueuePriority { High, Default, Low, Background };

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Task = std::function<void()>;

    [[nodiscard]] static std::shared_ptr<DispatchQueue> main();
    [[nodiscard]] static std::shared_ptr<DispatchQueue> global(
        QueuePriority priority = QueuePriority::Default);
    [[nodiscard]] static std::shared_ptr<DispatchQueue> createSerial(std::string label);
    [[nodiscard]] static std::shared_ptr<DispatchQueue> createConcurrent(std::string label);

    virtual ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    [[nodiscard]] const std::string& label() const { return label_; }
    [[nodiscard]] bool isMain() const { return kind_ == Kind::Main; }
    [[nodiscard]] bool isSerial() const { return kind_ != Kind::Concurrent; }

    void async(Task task);
    // Runs `task` on the queue and waits for it. On the main queue from the main thread, and on
    // a serial queue from inside its own task, it runs inline instead of dead-locking. A sync
    // onto an idle serial queue also runs on the calling thread (as the queue's task, in order).
    // Waiting here from another queue's task does not starve the pool.
    void sync(const Task& task);
    // Runs `task` on this queue after `seconds` on the shared Clock.
    void after(double seconds, Task task);
    // On a concurrent queue: waits for the running tasks, runs alone, then lets the rest go.
    // On a serial queue the same as async/sync.
    void asyncBarrier(Task task);
    void syncBarrier(const Task& task);

    // True when the calling thread is running a task of this queue.
    [[nodiscard]] bool isCurrent() const;
    // The label of the queue whose task the calling thread runs ("" outside any queue).
    [[nodiscard]] static std::string currentLabel();

    // Work queued or running on queues other than main, process-wide.
    [[nodiscard]] static std::size_t backgroundWorkCount();
    // Waits in real time until backgroundWorkCount() is 0. False on time-out.
    static bool waitForBackgroundIdle(double realSeconds);
    // The end of the process's background threads (main thread, once, at the end of a run):
    // they run what is queued, leave and are joined within `realSeconds`; false when one is
    // still busy then. Work queued afterwards runs on the thread that queues it.
    static bool endBackgroundThreads(double realSeconds);

protected:
    enum class Kind { Main, Serial, Concurrent };
    DispatchQueue(std::string label, Kind kind);

private:
    void enqueue(Task task, bool barrier);

    std::string label_;
    Kind kind_;
    std::shared_ptr<internal::QueueState> state_;  // null for main
};

// Tracks a set of tasks; notify runs when all have left.
class DispatchGroup {
public:
    DispatchGroup();
    void enter();
    void leave();
    void async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Task task);
    // Runs `task` on `queue` once the group is empty (at once if it is empty now).
    void notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Task task);
    // Waits in real time; false on time-out. A negative limit waits for ever. A queue's task
    // waiting here lets the pool run other queues' work meanwhile.
    bool wait(double realSeconds = -1);

private:
    struct State;
    std::shared_ptr<State> state_;
};

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value);
    void signal();
    // Waits in real time; false on time-out. A negative limit waits for ever. A queue's task
    // waiting here lets the pool run other queues' work meanwhile.
    bool wait(double realSeconds = -1);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
};

// A timer on the shared Clock that fires on a queue (main by default); repeating timers fire
// every `interval` until invalidated.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;
    [[nodiscard]] static std::shared_ptr<Timer> scheduled(
        double interval, bool repeats, Block block, std::shared_ptr<DispatchQueue> queue = nullptr);
    ~Timer();

    void invalidate();
    // Fires now, outside the schedule (a repeating timer keeps its schedule).
    void fire();
    [[nodiscard]] bool isValid() const { return valid_.load(); }
    [[nodiscard]] double interval() const { return interval_; }

private:
    Timer(double interval, bool repeats, Block block, std::shared_ptr<DispatchQueue> queue);
    void schedule();

    double interval_;
    bool repeats_;
    Block block_;
    std::shared_ptr<DispatchQueue> queue_;
    std::atomic<bool> valid_ { true };
    std::mutex mutex_;
    std::uint64_t pending_ = 0;
};

}  // namespace foundation

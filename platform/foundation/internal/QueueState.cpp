// Serial and concurrent queue states on the shared pool. Workload: many small tasks from many
// threads onto a few hundred mostly idle queues (one per XMPP extension and store). A queue
// takes its own lock for each task and the pool's lock only when it goes from idle to
// scheduled, so a busy queue costs the pool one job per kBatch tasks.
#include "platform/foundation/internal/QueueState.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <utility>

namespace foundation::internal {
namespace {

struct BackgroundWork {
    std::atomic<std::size_t> count { 0 };
    std::mutex mutex;  // only for waiting on `idle`
    std::condition_variable idle;
};

BackgroundWork& backgroundWork()
{
    static BackgroundWork* work = new BackgroundWork();
    return *work;
}

thread_local const void* tCurrentQueue = nullptr;
thread_local const std::string* tCurrentLabel = nullptr;

}  // namespace

void backgroundWorkAdded()
{
    backgroundWork().count.fetch_add(1);
}

void backgroundWorkDone()
{
    BackgroundWork& work = backgroundWork();
    std::size_t before = work.count.fetch_sub(1);
    assert(before > 0 && "background work finished more often than it was added");
    if (before == 1) {
        // Taking the lock orders this wake-up after a waiter's check of the count.
        std::lock_guard lock(work.mutex);
        work.idle.notify_all();
    }
}

std::size_t backgroundWorkCount()
{
    return backgroundWork().count.load();
}

bool waitForBackgroundIdle(double realSeconds)
{
    BackgroundWork& work = backgroundWork();
    std::unique_lock lock(work.mutex);
    return work.idle.wait_for(lock, std::chrono::duration<double>(realSeconds),
        [&work] { return work.count.load() == 0; });
}

// CurrentQueue ----------------------------------------------------------------------------

CurrentQueue::CurrentQueue(const void* queue, const std::string* label)
    : previousQueue_(tCurrentQueue)
    , previousLabel_(tCurrentLabel)
{
    tCurrentQueue = queue;
    tCurrentLabel = label;
}

CurrentQueue::~CurrentQueue()
{
    tCurrentQueue = previousQueue_;
    tCurrentLabel = previousLabel_;
}

const void* CurrentQueue::queue()
{
    return tCurrentQueue;
}

const std::string* CurrentQueue::label()
{
    return tCurrentLabel;
}

// Latch -----------------------------------------------------------------------------------

void Latch::open()
{
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
}

void Latch::wait()
{
    std::unique_lock lock(mutex_);
    if (open_)
        return;
    WorkerPool::BlockingScope blocking;
    opened_.wait(lock, [this] { return open_; });
}

// SerialQueueState ------------------------------------------------------------------------

SerialQueueState::SerialQueueState(std::string label)
    : label_(std::move(label))
{
}

bool SerialQueueState::isCurrent() const
{
    return CurrentQueue::queue() == this;
}

void SerialQueueState::async(Task task, bool)
{
    backgroundWorkAdded();
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        schedule = !scheduled_;
        scheduled_ = true;
    }
    if (schedule)
        WorkerPool::shared().submit(shared_from_this());
}

void SerialQueueState::sync(const Task& task, bool)
{
    bool claimed = false;
    {
        std::lock_guard lock(mutex_);
        if (!scheduled_) {
            assert(tasks_.empty() && "an idle serial queue holds tasks");
            scheduled_ = true;
            claimed = true;
        }
    }
    if (claimed) {
        // Idle: nothing is ahead of this task, so the caller's thread runs it. The task may
        // drop the last DispatchQueue; the state stays until the claim ends.
        auto self = shared_from_this();
        backgroundWorkAdded();
        {
            CurrentQueue current(this, &label_);
            task();
        }
        backgroundWorkDone();
        release();
        return;
    }
    auto latch = std::make_shared<Latch>();
    async(
        [&task, latch] {
            task();
            latch->open();
        },
        false);
    latch->wait();
}

void SerialQueueState::runTurn()
{
    CurrentQueue current(this, &label_);
    for (int n = 0; n < kBatch; ++n) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                scheduled_ = false;
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        task = nullptr;  // release captures before the work counts as done
        backgroundWorkDone();
    }
    release();
}

void SerialQueueState::release()
{
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) {
            scheduled_ = false;
            return;
        }
    }
    WorkerPool::shared().submit(shared_from_this());
}

// ConcurrentQueueState --------------------------------------------------------------------

ConcurrentQueueState::ConcurrentQueueState(std::string label, std::size_t width)
    : label_(std::move(label))
    , width_(width)
{
    assert(width_ > 0 && "a concurrent queue needs room for one task");
}

bool ConcurrentQueueState::isCurrent() const
{
    return CurrentQueue::queue() == this;
}

bool ConcurrentQueueState::canRunFrontLocked() const
{
    if (items_.empty() || barrierRunning_)
        return false;
    return !items_.front().barrier || running_ == 0;
}

std::size_t ConcurrentQueueState::claimDrainersLocked()
{
    if (!canRunFrontLocked())
        return 0;  // a running drainer picks the front up when it becomes runnable
    std::size_t target = std::min(width_, running_ + items_.size());
    std::size_t start = target > drainers_ ? target - drainers_ : 0;
    drainers_ += start;
    return start;
}

void ConcurrentQueueState::startDrainers(std::size_t count)
{
    if (count == 0)
        return;
    auto self = shared_from_this();
    for (std::size_t i = 0; i < count; ++i)
        WorkerPool::shared().submit(self);
}

void ConcurrentQueueState::async(Task task, bool barrier)
{
    backgroundWorkAdded();
    std::size_t start = 0;
    {
        std::lock_guard lock(mutex_);
        items_.push_back({ std::move(task), barrier });
        start = claimDrainersLocked();
    }
    startDrainers(start);
}

void ConcurrentQueueState::sync(const Task& task, bool barrier)
{
    auto latch = std::make_shared<Latch>();
    async(
        [&task, latch] {
            task();
            latch->open();
        },
        barrier);
    latch->wait();
}

void ConcurrentQueueState::runTurn()
{
    CurrentQueue current(this, &label_);
    std::unique_lock lock(mutex_);
    for (int n = 0; n < kBatch && canRunFrontLocked(); ++n) {
        Item item = std::move(items_.front());
        items_.pop_front();
        ++running_;
        barrierRunning_ = item.barrier;
        // Tasks behind this one that may run beside it get drainers of their own; after a
        // barrier this is where the queue fans out again.
        std::size_t more = claimDrainersLocked();
        lock.unlock();
        startDrainers(more);
        item.task();
        item.task = nullptr;  // release captures before the work counts as done
        backgroundWorkDone();
        lock.lock();
        --running_;
        if (item.barrier)
            barrierRunning_ = false;
    }
    --drainers_;
    std::size_t more = claimDrainersLocked();
    lock.unlock();
    startDrainers(more);
}

}  // namespace foundation::internal

// Dispatch queues. Every queue but main is a state (internal/QueueState) drained by the shared
// worker pool; the queue object is a handle, and the state lives on while work is pending, so
// dropping the last reference to a queue from inside one of its own tasks is safe. Work on
// queues other than main is counted process-wide so TestClock::runUntilIdle can wait for it.
#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/internal/QueueState.h"
#include "platform/foundation/internal/WorkerPool.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <utility>
#include <vector>

namespace foundation {

DispatchQueue::DispatchQueue(std::string label, Kind kind)
    : label_(std::move(label))
    , kind_(kind)
{
    if (kind_ == Kind::Serial) {
        state_ = std::make_shared<internal::SerialQueueState>(label_);
    } else if (kind_ == Kind::Concurrent) {
        state_ = std::make_shared<internal::ConcurrentQueueState>(
            label_, internal::WorkerPool::shared().width());
    }
}

DispatchQueue::~DispatchQueue() = default;

// The process-wide queues are never destroyed: the threads that post to them (the clock's timer
// thread, the HTTP I/O thread, pool jobs) may run while the process exits, after the statics.
std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    static const auto* queue
        = new std::shared_ptr<DispatchQueue>(new DispatchQueue("main", Kind::Main));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QueuePriority priority)
{
    static const auto* queues = new std::array<std::shared_ptr<DispatchQueue>, 4> {
        std::shared_ptr<DispatchQueue>(new DispatchQueue("global.high", Kind::Concurrent)),
        std::shared_ptr<DispatchQueue>(new DispatchQueue("global.default", Kind::Concurrent)),
        std::shared_ptr<DispatchQueue>(new DispatchQueue("global.low", Kind::Concurrent)),
        std::shared_ptr<DispatchQueue>(new DispatchQueue("global.background", Kind::Concurrent)),
    };
    return (*queues)[static_cast<int>(priority)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label)
{
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), Kind::Serial));
}

std::shared_ptr<DispatchQueue> DispatchQueue::createConcurrent(std::string label)
{
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), Kind::Concurrent));
}

void DispatchQueue::enqueue(Task task, bool barrier)
{
    assert(task && "dispatching an empty task");
    if (kind_ == Kind::Main) {
        RunLoop::main().post(std::move(task));
        return;
    }
    state_->async(std::move(task), barrier);
}

void DispatchQueue::async(Task task)
{
    enqueue(std::move(task), false);
}

void DispatchQueue::asyncBarrier(Task task)
{
    enqueue(std::move(task), kind_ == Kind::Concurrent);
}

void DispatchQueue::sync(const Task& task)
{
    if (isCurrent() && kind_ != Kind::Concurrent) {
        task();  // the platform would dead-lock here; running inline is the useful answer
        return;
    }
    if (kind_ != Kind::Main) {
        state_->sync(task, false);
        return;
    }
    // Off the main thread a sync to main waits for the main loop to reach the task.
    auto latch = std::make_shared<internal::Latch>();
    RunLoop::main().post([&task, latch] {
        task();
        latch->open();
    });
    latch->wait();
}

void DispatchQueue::syncBarrier(const Task& task)
{
    if (kind_ != Kind::Concurrent || isCurrent()) {
        sync(task);
        return;
    }
    state_->sync(task, true);
}

void DispatchQueue::after(double seconds, Task task)
{
    Clock::shared()->after(seconds, std::move(task), shared_from_this());
}

bool DispatchQueue::isCurrent() const
{
    if (kind_ == Kind::Main)
        return RunLoop::isMainThread();
    return state_->isCurrent();
}

std::string DispatchQueue::currentLabel()
{
    if (const std::string* label = internal::CurrentQueue::label())
        return *label;
    return RunLoop::isMainThread() ? main()->label() : std::string();
}

std::size_t DispatchQueue::backgroundWorkCount()
{
    return internal::backgroundWorkCount();
}

bool DispatchQueue::waitForBackgroundIdle(double realSeconds)
{
    return internal::waitForBackgroundIdle(realSeconds);
}

bool DispatchQueue::endBackgroundThreads(double realSeconds)
{
    return internal::WorkerPool::shared().end(realSeconds);
}

// DispatchGroup ---------------------------------------------------------------------------

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable cv;
    long count = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Task>> waiting;
};

DispatchGroup::DispatchGroup()
    : state_(std::make_shared<State>())
{
}

void DispatchGroup::enter()
{
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void DispatchGroup::leave()
{
    decltype(state_->waiting) ready;
    {
        std::lock_guard lock(state_->mutex);
        assert(state_->count > 0 && "unbalanced DispatchGroup::leave");
        if (state_->count == 0)
            return;
        if (--state_->count == 0) {
            ready.swap(state_->waiting);
            state_->cv.notify_all();
        }
    }
    for (auto& [queue, task] : ready)
        queue->async(std::move(task));
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Task task)
{
    enter();
    queue->async([state = state_, task = std::move(task)] {
        task();
        // Leave through the shared state so the group object may already be gone.
        DispatchGroup group;
        group.state_ = state;
        group.leave();
    });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Task task)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            state_->waiting.emplace_back(queue, std::move(task));
            return;
        }
    }
    queue->async(std::move(task));
}

bool DispatchGroup::wait(double realSeconds)
{
    std::unique_lock lock(state_->mutex);
    auto empty = [this] { return state_->count == 0; };
    if (empty())
        return true;
    internal::WorkerPool::BlockingScope blocking;
    if (realSeconds < 0) {
        state_->cv.wait(lock, empty);
        return true;
    }
    return state_->cv.wait_for(lock, std::chrono::duration<double>(realSeconds), empty);
}

// DispatchSemaphore -----------------------------------------------------------------------

DispatchSemaphore::DispatchSemaphore(long value)
    : value_(value)
{
}

void DispatchSemaphore::signal()
{
    std::lock_guard lock(mutex_);
    ++value_;
    cv_.notify_one();
}

bool DispatchSemaphore::wait(double realSeconds)
{
    std::unique_lock lock(mutex_);
    auto available = [this] { return value_ > 0; };
    if (!available()) {
        if (realSeconds == 0)
            return false;
        // A pool thread parked here must not leave the queues it would have drained stuck.
        internal::WorkerPool::BlockingScope blocking;
        if (realSeconds < 0)
            cv_.wait(lock, available);
        else if (!cv_.wait_for(lock, std::chrono::duration<double>(realSeconds), available))
            return false;
    }
    --value_;
    return true;
}

// Timer -----------------------------------------------------------------------------------

Timer::Timer(double interval, bool repeats, Block block, std::shared_ptr<DispatchQueue> queue)
    : interval_(interval)
    , repeats_(repeats)
    , block_(std::move(block))
    , queue_(std::move(queue))
{
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduled(
    double interval, bool repeats, Block block, std::shared_ptr<DispatchQueue> queue)
{
    assert(block && "a timer needs a block");
    std::shared_ptr<Timer> timer(new Timer(std::max(0.0, interval), repeats, std::move(block),
        queue ? std::move(queue) : DispatchQueue::main()));
    timer->schedule();
    return timer;
}

void Timer::schedule()
{
    // A repeating timer of interval 0 would spin; the platform clamps it to a small interval.
    double delay = repeats_ ? std::max(interval_, 0.0001) : interval_;
    // The scheduled call keeps the timer alive, as the run loop keeps a scheduled timer.
    std::lock_guard lock(mutex_);
    pending_ = Clock::shared()->after(
        delay,
        [self = shared_from_this()] {
            if (!self->valid_.load())
                return;
            if (!self->repeats_)
                self->valid_.store(false);
            else
                self->schedule();
            self->block_(*self);
        },
        queue_);
}

void Timer::invalidate()
{
    if (!valid_.exchange(false))
        return;
    std::uint64_t pending;
    {
        std::lock_guard lock(mutex_);
        pending = pending_;
        pending_ = 0;
    }
    if (pending)
        Clock::shared()->cancel(pending);
}

void Timer::fire()
{
    if (!valid_.load())
        return;
    if (!repeats_)
        invalidate();
    block_(*this);
}

}  // namespace foundation

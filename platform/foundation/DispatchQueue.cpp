// Dispatch queues. Serial queues own one worker thread; concurrent queues own a small pool that
// grows on demand, and honour barriers. Worker threads are detached and hold the queue's state,
// so dropping the last reference to a queue from inside one of its own tasks is safe. Work on
// queues other than main is counted process-wide so TestClock::runUntilIdle can wait for it.
#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <deque>
#include <thread>

namespace foundation {
namespace {

// The process-wide count of work on queues other than main. Detached workers may still finish
// a task while the process runs its exit handlers, so this is never destroyed.
struct BackgroundWork {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t count = 0;
};

BackgroundWork& backgroundWork()
{
    static BackgroundWork* work = new BackgroundWork();
    return *work;
}

void backgroundWorkAdded()
{
    BackgroundWork& work = backgroundWork();
    std::lock_guard lock(work.mutex);
    ++work.count;
}

void backgroundWorkDone()
{
    BackgroundWork& work = backgroundWork();
    std::lock_guard lock(work.mutex);
    if (--work.count == 0)
        work.idle.notify_all();
}

// A one-shot latch for sync calls.
struct Latch {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    void open()
    {
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [this] { return done; });
    }
};

}  // namespace

struct DispatchQueue::Worker : std::enable_shared_from_this<DispatchQueue::Worker> {
    struct Item {
        Task task;
        bool barrier;
    };

    std::string label;
    std::size_t maxThreads;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Item> items;
    std::size_t threads = 0;
    std::size_t idle = 0;
    std::size_t running = 0;
    bool barrierRunning = false;
    bool shutdown = false;

    bool canRunFront() const
    {
        if (items.empty() || barrierRunning)
            return false;
        return !items.front().barrier || running == 0;
    }

    void push(Task task, bool barrier)
    {
        bool spawn = false;
        {
            std::lock_guard lock(mutex);
            items.push_back({ std::move(task), barrier });
            if (idle == 0 && threads < maxThreads) {
                ++threads;
                spawn = true;
            }
        }
        cv.notify_all();
        if (spawn)
            std::thread([self = shared_from_this()] { self->loop(); }).detach();
    }

    void loop();
};

namespace {
thread_local const void* tCurrentWorker = nullptr;
thread_local const std::string* tCurrentLabel = nullptr;
}  // namespace

void DispatchQueue::Worker::loop()
{
    tCurrentWorker = this;
    tCurrentLabel = &label;
    std::unique_lock lock(mutex);
    for (;;) {
        ++idle;
        cv.wait(lock, [this] { return canRunFront() || (shutdown && items.empty()); });
        --idle;
        if (!canRunFront()) {
            --threads;
            return;  // shut down with nothing left to run
        }
        Item item = std::move(items.front());
        items.pop_front();
        ++running;
        if (item.barrier)
            barrierRunning = true;
        lock.unlock();
        item.task();
        item.task = nullptr;  // release captures before the work counts as done
        backgroundWorkDone();
        lock.lock();
        --running;
        if (item.barrier)
            barrierRunning = false;
        cv.notify_all();
    }
}

DispatchQueue::DispatchQueue(std::string label, Kind kind)
    : label_(std::move(label))
    , kind_(kind)
{
    if (kind_ != Kind::Main) {
        worker_ = std::make_shared<Worker>();
        worker_->label = label_;
        unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        worker_->maxThreads = kind_ == Kind::Serial ? 1 : std::min(cores, 8u);
    }
}

DispatchQueue::~DispatchQueue()
{
    if (worker_) {
        std::lock_guard lock(worker_->mutex);
        worker_->shutdown = true;
        worker_->cv.notify_all();
    }
}

std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    static std::shared_ptr<DispatchQueue> queue(new DispatchQueue("main", Kind::Main));
    return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QueuePriority priority)
{
    static std::shared_ptr<DispatchQueue> queues[] = {
        std::shared_ptr<DispatchQueue>(new DispatchQueue("global.high", Kind::Concurrent)),
        std::shared_ptr<DispatchQueue>(new DispatchQueue("global.default", Kind::Concurrent)),
        std::shared_ptr<DispatchQueue>(new DispatchQueue("global.low", Kind::Concurrent)),
        std::shared_ptr<DispatchQueue>(new DispatchQueue("global.background", Kind::Concurrent)),
    };
    return queues[static_cast<int>(priority)];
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
    backgroundWorkAdded();
    worker_->push(std::move(task), barrier);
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
    auto latch = std::make_shared<Latch>();
    enqueue(
        [&task, latch] {
            task();
            latch->open();
        },
        false);
    // Off the main thread a sync to main waits for the main loop to reach the task.
    latch->wait();
}

void DispatchQueue::syncBarrier(const Task& task)
{
    if (kind_ != Kind::Concurrent || isCurrent()) {
        sync(task);
        return;
    }
    auto latch = std::make_shared<Latch>();
    enqueue(
        [&task, latch] {
            task();
            latch->open();
        },
        true);
    latch->wait();
}

void DispatchQueue::after(double seconds, Task task)
{
    Clock::shared()->after(seconds, std::move(task), shared_from_this());
}

bool DispatchQueue::isCurrent() const
{
    if (kind_ == Kind::Main)
        return RunLoop::isMainThread();
    return tCurrentWorker == worker_.get();
}

std::string DispatchQueue::currentLabel()
{
    if (tCurrentLabel)
        return *tCurrentLabel;
    return RunLoop::isMainThread() ? main()->label() : std::string();
}

std::size_t DispatchQueue::backgroundWorkCount()
{
    BackgroundWork& work = backgroundWork();
    std::lock_guard lock(work.mutex);
    return work.count;
}

bool DispatchQueue::waitForBackgroundIdle(double realSeconds)
{
    BackgroundWork& work = backgroundWork();
    std::unique_lock lock(work.mutex);
    return work.idle.wait_for(
        lock, std::chrono::duration<double>(realSeconds), [&work] { return work.count == 0; });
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
    if (realSeconds < 0) {
        cv_.wait(lock, available);
    } else if (!cv_.wait_for(lock, std::chrono::duration<double>(realSeconds), available)) {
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

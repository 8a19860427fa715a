// The shared worker pool. Threads start lazily, up to width(), when jobs wait and no thread is
// idle; they stay until the pool's end, and a surplus one that leaves early is joined by the
// next start. A blocked thread does not count towards
// width(), so a pool whose every thread waits in a sync still has a thread for the job the
// waits depend on. Call order: submit() and BlockingScope from any thread; nothing else.
// Workload: bursts of tiny jobs (most serial queue turns run one short task). Waking a parked
// thread costs far more than such a job, so a thread that runs dry watches for a new job a
// few microseconds before it parks, and submit() wakes nobody while a thread is watching.
#include "platform/foundation/internal/WorkerPool.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

namespace foundation::internal {
namespace {

thread_local bool tOnPool = false;

// Rounds a thread that ran dry watches for a job before parking (a few microseconds).
constexpr int kSpinRounds = 2000;

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

WorkerPool& WorkerPool::shared()
{
    static WorkerPool* pool = new WorkerPool(std::max(4u, std::thread::hardware_concurrency()));
    return *pool;
}

WorkerPool::WorkerPool(std::size_t width)
    : width_(width)
{
}

bool WorkerPool::isPoolThread()
{
    return tOnPool;
}

std::size_t WorkerPool::threadCount() const
{
    std::lock_guard lock(mutex_);
    return threads_;
}

bool WorkerPool::needsThreadLocked() const
{
    return jobs_.size() > idle_ && threads_ - blocked_ < width_ && threads_ < kMaxThreads;
}

void WorkerPool::submit(std::shared_ptr<PoolJob> job)
{
    assert(job && "submitting an empty pool job");
    bool start = false;
    bool wake = false;
    {
        std::unique_lock lock(mutex_);
        if (ending_) {
            lock.unlock();
            job->runTurn();
            return;
        }
        jobs_.push_back(std::move(job));
        queued_.store(jobs_.size(), std::memory_order_relaxed);
        // A watching thread takes the job; it wakes another if more are left (workerLoop).
        wake = idle_ > 0 && spinning_.load() == 0;
        if (needsThreadLocked()) {
            ++threads_;
            start = true;
        }
    }
    if (wake)
        wake_.notify_one();
    if (start)
        startThread();
}

std::vector<std::thread> WorkerPool::takeLeftLocked()
{
    std::vector<std::thread> left;
    // A thread may leave before its starter has stored its handle: its id waits for it.
    std::erase_if(leftIDs_, [&](std::thread::id id) {
        auto it = std::find_if(
            handles_.begin(), handles_.end(), [id](const auto& t) { return t.get_id() == id; });
        if (it == handles_.end())
            return false;
        left.push_back(std::move(*it));
        handles_.erase(it);
        return true;
    });
    return left;
}

void WorkerPool::startThread()
{
    std::vector<std::thread> left;
    try {
        std::thread thread([this] {
            nameOwnThread("queues");
            workerLoop();
        });
        std::lock_guard lock(mutex_);
        handles_.push_back(std::move(thread));
        left = takeLeftLocked();
    } catch (const std::system_error& e) {
        // Out of threads: the ones running still drain the jobs, only with less parallelism.
        {
            std::lock_guard lock(mutex_);
            --threads_;
        }
        logError("WorkerPool", std::string("cannot start a pool thread: ") + e.what());
    }
    // Past their last statement under the lock: each join returns at once.
    for (auto& thread : left)
        thread.join();
}

bool WorkerPool::spinForJob()
{
    spinning_.fetch_add(1);
    bool found = false;
    for (int i = 0; i < kSpinRounds && !found; ++i) {
        cpuRelax();
        found = queued_.load(std::memory_order_relaxed) > 0;
    }
    // Stops counting as watching before the caller re-checks under the lock, so a submit()
    // that saw this thread watching is seen by that re-check.
    spinning_.fetch_sub(1);
    return found;
}

void WorkerPool::workerLoop()
{
    tOnPool = true;
    std::unique_lock lock(mutex_);
    bool watched = false;
    for (;;) {
        if (hasSurplusLocked())
            break;  // a stand-in for a thread that is no longer blocked
        if (jobs_.empty() && ending_)
            break;
        if (jobs_.empty()) {
            if (!watched && !ending_) {
                lock.unlock();
                (void)spinForJob();
                lock.lock();
                watched = true;
                continue;
            }
            watched = false;
            ++idle_;
            wake_.wait(lock, [this] { return !jobs_.empty() || hasSurplusLocked() || ending_; });
            --idle_;
            continue;
        }
        watched = false;
        std::shared_ptr<PoolJob> job = std::move(jobs_.front());
        jobs_.pop_front();
        queued_.store(jobs_.size(), std::memory_order_relaxed);
        // Submits seen by a watching thread woke nobody; pass the rest on.
        bool passOn = !jobs_.empty() && idle_ > 0 && spinning_.load() == 0;
        lock.unlock();
        if (passOn)
            wake_.notify_one();
        job->runTurn();
        job.reset();  // the queue's last reference may go here, outside the pool's lock
        lock.lock();
    }
    --threads_;
    leftIDs_.push_back(std::this_thread::get_id());
    left_.notify_all();
}

bool WorkerPool::end(double seconds)
{
    assert(!tOnPool && "the pool is ended from a thread of its own");
    std::unique_lock lock(mutex_);
    ending_ = true;
    wake_.notify_all();
    const bool ended = left_.wait_for(
        lock, std::chrono::duration<double>(seconds), [this] { return threads_ == 0; });
    std::vector<std::thread> left = takeLeftLocked();
    lock.unlock();
    for (auto& thread : left)
        thread.join();
    return ended;
}

WorkerPool::BlockingScope::BlockingScope()
    : counted_(tOnPool)
{
    if (!counted_)
        return;
    WorkerPool& pool = shared();
    bool start = false;
    {
        std::lock_guard lock(pool.mutex_);
        ++pool.blocked_;
        if (pool.needsThreadLocked()) {
            ++pool.threads_;
            start = true;
        }
    }
    if (start)
        pool.startThread();
}

WorkerPool::BlockingScope::~BlockingScope()
{
    if (!counted_)
        return;
    WorkerPool& pool = shared();
    bool surplus = false;
    {
        std::lock_guard lock(pool.mutex_);
        --pool.blocked_;
        surplus = pool.hasSurplusLocked() && pool.idle_ > 0;
    }
    if (surplus)
        pool.wake_.notify_all();  // idle stand-ins leave
}

}  // namespace foundation::internal

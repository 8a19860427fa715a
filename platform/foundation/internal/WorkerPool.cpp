// The shared worker pool. Threads start lazily, up to width(), when jobs wait and no thread is
// idle; they are detached and stay for the process. A blocked thread does not count towards
// width(), so a pool whose every thread waits in a sync still has a thread for the job the
// waits depend on. Call order: submit() and BlockingScope from any thread; nothing else.
#include "platform/foundation/internal/WorkerPool.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <system_error>
#include <thread>

namespace foundation::internal {
namespace {

thread_local bool tOnPool = false;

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
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        wake = idle_ > 0;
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

void WorkerPool::startThread()
{
    try {
        std::thread([this] { workerLoop(); }).detach();
    } catch (const std::system_error& e) {
        // Out of threads: the ones running still drain the jobs, only with less parallelism.
        {
            std::lock_guard lock(mutex_);
            --threads_;
        }
        logError("WorkerPool", std::string("cannot start a pool thread: ") + e.what());
    }
}

void WorkerPool::workerLoop()
{
    tOnPool = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (hasSurplusLocked())
            break;  // a stand-in for a thread that is no longer blocked
        if (jobs_.empty()) {
            ++idle_;
            wake_.wait(lock, [this] { return !jobs_.empty() || hasSurplusLocked(); });
            --idle_;
            continue;
        }
        std::shared_ptr<PoolJob> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job->runTurn();
        job.reset();  // the queue's last reference may go here, outside the pool's lock
        lock.lock();
    }
    --threads_;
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

#include "platform/mail/internal/SessionThread.h"

#include "platform/foundation/RunLoop.h"
#include "platform/mail/ImapSession.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace mail::internal {
namespace {

// Every session thread not ended yet. Never destroyed: threads end while the process exits.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    int live = 0;
    std::vector<std::weak_ptr<SessionThread>> threads;
};

Registry& registry()
{
    static auto* registry = new Registry();
    return *registry;
}

}  // namespace
}  // namespace mail::internal

namespace mail {

int liveSessionThreads()
{
    auto& r = internal::registry();
    std::lock_guard lock(r.mutex);
    return r.live;
}

bool endSessionThreads(double seconds)
{
    assert(foundation::RunLoop::isMainThread() && "sessions stop on the main thread");
    auto& r = internal::registry();
    std::vector<std::shared_ptr<internal::SessionThread>> running;
    {
        std::lock_guard lock(r.mutex);
        for (const auto& weak : r.threads) {
            if (auto thread = weak.lock())
                running.push_back(std::move(thread));
        }
    }
    for (const auto& thread : running)
        thread->stop();
    running.clear();
    std::unique_lock lock(r.mutex);
    return r.ended.wait_for(
        lock, std::chrono::duration<double>(std::max(seconds, 0.0)), [&] { return r.live == 0; });
}

}  // namespace mail

namespace mail::internal {
namespace {

// Never destroyed: session threads read it while the process exits.
std::mutex& releaseHookMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::function<void()>& releaseHook()
{
    static auto* hook = new std::function<void()>();
    return *hook;
}

}  // namespace

void SessionThreadTestApi::setBeforeRelease(std::function<void()> hook)
{
    std::lock_guard lock(releaseHookMutex());
    releaseHook() = std::move(hook);
}

std::shared_ptr<SessionThread> SessionThread::start(std::shared_ptr<void> owned)
{
    std::shared_ptr<SessionThread> thread(new SessionThread());
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        ++r.live;
        std::erase_if(r.threads, [](const auto& weak) { return weak.expired(); });
        r.threads.push_back(thread);
    }
    // Detached: the thread keeps its state alive and ends once stopped, so destroying a
    // session never waits for a server (the end of the process does, endSessionThreads).
    std::thread([thread, owned = std::move(owned)]() mutable {
        thread->run(std::move(owned));
        thread.reset();
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        --r.live;
        r.ended.notify_all();
    }).detach();
    return thread;
}

SessionThread::~SessionThread() = default;

void SessionThread::post(Job job, Work work)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || (work == Work::Read && refusingReads_))
            return;
        jobs_.emplace_back(work, std::move(job));
    }
    wake_.notify_one();
}

void SessionThread::complete(std::function<void()> task)
{
    std::shared_ptr<bool> stopped;
    std::shared_ptr<bool> readsCancelled;
    {
        std::lock_guard lock(mutex_);
        stopped = stopped_;
        if (running_ == Work::Read)
            readsCancelled = readsCancelled_;
    }
    foundation::RunLoop::main().post([stopped, readsCancelled, task = std::move(task)] {
        if (!*stopped && !(readsCancelled && *readsCancelled))
            task();
    });
}

void SessionThread::setCancel(std::function<void()> cancel)
{
    std::lock_guard lock(mutex_);
    cancel_ = std::move(cancel);
}

void SessionThread::setInterrupt(std::function<void()> interrupt)
{
    std::lock_guard lock(mutex_);
    interrupt_ = std::move(interrupt);
}

void SessionThread::cancelReads()
{
    assert(foundation::RunLoop::isMainThread() && "sessions close on the main thread");
    std::lock_guard lock(mutex_);
    if (refusingReads_ || stopping_)
        return;
    refusingReads_ = true;
    *readsCancelled_ = true;
    std::erase_if(jobs_, [](const auto& entry) { return entry.first == Work::Read; });
    // Under the lock the running job cannot turn into the next one, so a write that follows
    // the read is never the one interrupted.
    if (running_ == Work::Read && interrupt_)
        interrupt_();
}

void SessionThread::stop()
{
    assert(foundation::RunLoop::isMainThread() && "sessions stop on the main thread");
    std::function<void()> cancel;
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
        *stopped_ = true;
        jobs_.clear();
        cancel = std::move(cancel_);
    }
    if (cancel)
        cancel();
    wake_.notify_one();
}

bool SessionThread::isStopped() const
{
    std::lock_guard lock(mutex_);
    return stopping_;
}

int SessionThread::pendingWrites() const
{
    std::lock_guard lock(mutex_);
    int count = running_ == Work::Write ? 1 : 0;
    for (const auto& entry : jobs_)
        count += entry.first == Work::Write ? 1 : 0;
    return count;
}

void SessionThread::run(std::shared_ptr<void> owned)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            running_.reset();
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                break;
            running_ = jobs_.front().first;
            job = std::move(jobs_.front().second);
            jobs_.pop_front();
        }
        job();
    }
    std::function<void()> hook;
    {
        std::lock_guard lock(releaseHookMutex());
        hook = releaseHook();
    }
    if (hook)
        hook();
    // The connection and its libetpan handles die here, off the main thread.
    {
        std::lock_guard lock(mutex_);
        running_.reset();
        jobs_.clear();
        cancel_ = nullptr;
        interrupt_ = nullptr;
    }
    owned.reset();
}

}  // namespace mail::internal

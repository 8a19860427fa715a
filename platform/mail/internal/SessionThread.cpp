#include "platform/mail/internal/SessionThread.h"

#include "platform/foundation/RunLoop.h"
#include "platform/mail/ImapSession.h"

#include <atomic>
#include <cassert>
#include <thread>
#include <utility>

namespace mail {
namespace {

std::atomic<int> liveThreads { 0 };

}  // namespace

int liveSessionThreads()
{
    return liveThreads.load();
}

}  // namespace mail

namespace mail::internal {

std::shared_ptr<SessionThread> SessionThread::start(std::shared_ptr<void> owned)
{
    std::shared_ptr<SessionThread> thread(new SessionThread());
    ++liveThreads;
    // Detached: the thread keeps its state alive and ends once stopped, so destroying a
    // session never waits for a server.
    std::thread([thread, owned = std::move(owned)]() mutable {
        thread->run(std::move(owned));
        thread.reset();
        --liveThreads;
    }).detach();
    return thread;
}

SessionThread::~SessionThread() = default;

void SessionThread::post(Job job)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SessionThread::complete(std::function<void()> task)
{
    std::shared_ptr<bool> stopped;
    {
        std::lock_guard lock(mutex_);
        stopped = stopped_;
    }
    foundation::RunLoop::main().post([stopped, task = std::move(task)] {
        if (!*stopped)
            task();
    });
}

void SessionThread::setCancel(std::function<void()> cancel)
{
    std::lock_guard lock(mutex_);
    cancel_ = std::move(cancel);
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

void SessionThread::run(std::shared_ptr<void> owned)
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
    // The connection and its libetpan handles die here, off the main thread.
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        cancel_ = nullptr;
    }
    owned.reset();
}

}  // namespace mail::internal

#include "platform/mail/internal/SessionThread.h"

#include "platform/foundation/OwnThreads.h"
#include "platform/foundation/RunLoop.h"
#include "platform/mail/ImapSession.h"

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <ctime>
#include <system_error>
#include <utility>
#include <vector>

namespace mail::internal {
namespace {

// Every session thread not ended yet. Never destroyed: threads end while the process exits.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    int live = 0;  // threads not done with their work
    std::vector<std::weak_ptr<SessionThread>> threads;
    // Every thread not joined yet, and whether it is done with its work. One done may still run
    // on its way out (thread-local destructors, the libraries' per-thread cleanup): only a join
    // says it has ended.
    std::vector<std::pair<pthread_t, bool>> unjoined;
};

Registry& registry()
{
    static auto* registry = new Registry();
    return *registry;
}

// Joins the threads done with their work that have ended by then: at once (`deadline`
// nullptr) or waiting at most until `deadline` (CLOCK_MONOTONIC) for each. Those that have
// not stay for a later call. True when no thread is left unjoined.
bool joinEnded(const timespec* deadline)
{
    auto& r = registry();
    std::vector<pthread_t> done;
    {
        std::lock_guard lock(r.mutex);
        for (auto it = r.unjoined.begin(); it != r.unjoined.end();) {
            if (it->second) {
                done.push_back(it->first);
                it = r.unjoined.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::vector<pthread_t> left;
    for (pthread_t id : done) {
        const int rc = deadline ? ::pthread_clockjoin_np(id, nullptr, CLOCK_MONOTONIC, deadline)
                                : ::pthread_tryjoin_np(id, nullptr);
        if (rc != 0)
            left.push_back(id);
    }
    std::lock_guard lock(r.mutex);
    for (pthread_t id : left)
        r.unjoined.emplace_back(id, true);
    return r.unjoined.empty();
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
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(seconds, 0.0)));
    constexpr long kBillion = 1'000'000'000;
    timespec deadline {};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(wait.count() / kBillion);
    deadline.tv_nsec += static_cast<long>(wait.count() % kBillion);
    if (deadline.tv_nsec >= kBillion) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= kBillion;
    }
    {
        std::unique_lock lock(r.mutex);
        if (!r.ended.wait_for(lock, wait, [&] { return r.live == 0; }))
            return false;
    }
    // Done with their work, they are waited for to their very end: none may still run while
    // the process's exit handlers free what it uses.
    return internal::joinEnded(&deadline);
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

namespace {

struct Start {
    std::shared_ptr<SessionThread> thread;
    std::shared_ptr<void> owned;
};

}  // namespace

void* SessionThread::entry(void* argument)
{
    foundation::nameOwnThread("mail-session");
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    start->thread->run(std::move(start->owned));
    start.reset();
    const pthread_t self = ::pthread_self();
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    --r.live;
    for (auto& [id, done] : r.unjoined) {
        if (::pthread_equal(id, self))
            done = true;
    }
    r.ended.notify_all();
    return nullptr;
}

std::shared_ptr<SessionThread> SessionThread::start(std::shared_ptr<void> owned)
{
    // Threads of sessions gone since the last start are joined when they have ended; none is
    // waited for here.
    (void)joinEnded(nullptr);
    std::shared_ptr<SessionThread> thread(new SessionThread());
    auto& r = registry();
    // Not detached, but joined once ended (above, or by endSessionThreads): the thread keeps
    // its state alive and ends once stopped, so destroying a session never waits for a server.
    // Registered before it runs, under the lock it ends under.
    std::lock_guard lock(r.mutex);
    pthread_t id {};
    auto* arguments = new Start { thread, std::move(owned) };
    if (const int rc = ::pthread_create(&id, nullptr, &SessionThread::entry, arguments); rc != 0) {
        delete arguments;
        throw std::system_error(rc, std::generic_category(), "session thread");
    }
    ++r.live;
    std::erase_if(r.threads, [](const auto& weak) { return weak.expired(); });
    r.threads.push_back(thread);
    r.unjoined.emplace_back(id, false);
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

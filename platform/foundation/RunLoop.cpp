// The main run loop: a task queue drained on the main thread. The main thread is the thread
// that runs static initialisation, which is the thread that started the process.
#include "platform/foundation/RunLoop.h"

#include "platform/foundation/StallMeter.h"

#include <cassert>
#include <chrono>

namespace foundation {
namespace {

// Captured during static initialisation, on the thread that starts the process.
const std::thread::id gProcessThread = std::this_thread::get_id();

}  // namespace

RunLoop::RunLoop()
    : thread_(gProcessThread)
{
}

RunLoop& RunLoop::main()
{
    static RunLoop* loop = new RunLoop();  // never destroyed: queues may post during exit
    return *loop;
}

bool RunLoop::isMainThread()
{
    return main().thread_.load() == std::this_thread::get_id();
}

void RunLoop::adoptCurrentThread()
{
    thread_.store(std::this_thread::get_id());
}

void RunLoop::post(std::function<void()> task)
{
    assert(task && "posting an empty task");
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

std::size_t RunLoop::queuedCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::size_t RunLoop::drain()
{
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty())
                return ran;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        if (StallMeter::isActive()) {
            const double started = StallMeter::now();
            task();
            StallMeter::record(StallMeter::now() - started);
        } else {
            task();
        }
        ++ran;
    }
}

std::size_t RunLoop::runOnce(double realSeconds)
{
    {
        std::unique_lock lock(mutex_);
        if (tasks_.empty() && realSeconds > 0) {
            wake_.wait_for(lock, std::chrono::duration<double>(realSeconds),
                [this] { return !tasks_.empty() || stopping_; });
        }
    }
    return drain();
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realSeconds)
{
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline = SteadyClock::now()
        + std::chrono::duration_cast<SteadyClock::duration>(
            std::chrono::duration<double>(realSeconds));
    drain();
    while (!done()) {
        std::unique_lock lock(mutex_);
        if (tasks_.empty()) {
            // Short waits keep a condition that changes off the main queue noticed soon.
            auto until = std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(5));
            wake_.wait_until(lock, until, [this] { return !tasks_.empty(); });
        }
        lock.unlock();
        drain();
        if (SteadyClock::now() >= deadline)
            return done();
    }
    return true;
}

void RunLoop::run()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
            if (stopping_ && tasks_.empty())
                break;
        }
        drain();
        std::lock_guard lock(mutex_);
        if (stopping_)
            break;
    }
    std::lock_guard lock(mutex_);
    stopping_ = false;
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

}  // namespace foundation

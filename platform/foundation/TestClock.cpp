// The virtual clock: pending calls sit in due order until the test advances time.
#include "platform/foundation/TestClock.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace foundation {
namespace {

// Waits for background queues while still running main-queue tasks, so a background task that
// waits for the main queue cannot dead-lock the test.
bool settle(double realLimitSeconds)
{
    // The first drain lets queued main tasks start their background work before that work is
    // counted. The last one runs whatever background tasks posted to the main queue just before
    // the count reached zero.
    RunLoop& loop = RunLoop::main();
    loop.drain();
    bool idle
        = loop.runUntil([] { return DispatchQueue::backgroundWorkCount() == 0; }, realLimitSeconds);
    loop.drain();
    return idle;
}

}  // namespace

TestClock::TestClock(double start)
    : now_(start)
{
}

double TestClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

double TestClock::monotonic() const
{
    std::lock_guard lock(mutex_);
    // Built on elapsed_, not now_, so setNow() can move the wall time without disturbing monotonic
    // time or any due time.
    return 1000.0 + elapsed_;
}

TimerID TestClock::after(
    double seconds, std::function<void()> fn, std::shared_ptr<DispatchQueue> queue)
{
    std::lock_guard lock(mutex_);
    TimerID id = nextID_++;
    // A negative delay counts as zero. Even then the call only becomes due; it fires when runFor()
    // next runs.
    double due = elapsed_ + std::max(0.0, seconds);
    // pending_ and dueByID_ describe the same calls and must change together under the lock. The
    // second map lets cancel() rebuild the (due, id) key from the id alone.
    pending_.emplace(std::make_tuple(due, id), Pending { std::move(fn), std::move(queue) });
    dueByID_.emplace(id, due);
    return id;
}

bool TestClock::cancel(TimerID id)
{
    std::lock_guard lock(mutex_);
    auto it = dueByID_.find(id);
    if (it == dueByID_.end())
        return false;
    pending_.erase(std::make_tuple(it->second, id));
    dueByID_.erase(it);
    return true;
}

bool TestClock::fireNextDue(double until)
{
    Pending call;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty())
            return false;
        auto first = pending_.begin();
        double due = std::get<0>(first->first);
        if (due > until)
            return false;
        // Both times move by the same step, which keeps any offset made by setNow(). With elapsed_
        // at 2.0 and a call due at 2.5, each advances by 0.5.
        now_ += due - elapsed_;
        elapsed_ = due;
        call = std::move(first->second);
        // The id is read from the map key, so this must come before pending_.erase(first). With
        // both entries gone, a callback that cancels its own id gets false.
        dueByID_.erase(std::get<1>(first->first));
        pending_.erase(first);
        ++fired_;
    }
    // The lock is released by now, so the callback can call after(), cancel() or now() without
    // blocking on mutex_.
    if (!call.queue || call.queue->isMain()) {
        call.fn();
    } else {
        call.queue->async(std::move(call.fn));
    }
    settle(10.0);
    return true;
}

void TestClock::runFor(double seconds)
{
    double target;
    {
        std::lock_guard lock(mutex_);
        target = elapsed_ + std::max(0.0, seconds);
    }
    settle(10.0);
    // Calls scheduled by a callback join the same pass if they fall due by the target, inclusive.
    // With runFor(1.0), a call that reschedules itself every 0.25 seconds fires four times.
    while (fireNextDue(target)) { }
    {
        std::lock_guard lock(mutex_);
        now_ += target - elapsed_;
        elapsed_ = target;
    }
    settle(10.0);
}

std::size_t TestClock::firedCount() const
{
    std::lock_guard lock(mutex_);
    return fired_;
}

std::optional<double> TestClock::nextDueIn() const
{
    std::lock_guard lock(mutex_);
    if (pending_.empty())
        return std::nullopt;
    return std::get<0>(pending_.begin()->first) - elapsed_;
}

bool TestClock::runUntilIdle(double realLimitSeconds)
{
    for (int round = 0; round < 1000; ++round) {
        if (!settle(realLimitSeconds))
            return false;
        // Work can arrive between the end of settle() and this check, hence another round. The
        // round cap makes queues that keep feeding each other end in false.
        if (RunLoop::main().queuedCount() == 0 && DispatchQueue::backgroundWorkCount() == 0)
            return true;
    }
    return false;
}

void TestClock::setNow(double secondsSince1970)
{
    std::lock_guard lock(mutex_);
    now_ = secondsSince1970;
}

std::size_t TestClock::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return pending_.size();
}

}  // namespace foundation

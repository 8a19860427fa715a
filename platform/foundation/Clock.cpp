// The process-wide clock and the real clock. Pending calls of the real clock wait on one timer
// thread, ordered by due time, and are handed to their queue when due.
#include "platform/foundation/Clock.h"

#include "platform/foundation/DispatchQueue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace foundation {
namespace {

std::mutex gSharedMutex;
std::shared_ptr<Clock>& sharedSlot()
{
    static std::shared_ptr<Clock> clock;
    return clock;
}

}  // namespace

std::shared_ptr<Clock> Clock::shared()
{
    std::lock_guard lock(gSharedMutex);
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<RealClock>();
    return slot;
}

void Clock::setShared(std::shared_ptr<Clock> clock)
{
    std::shared_ptr<Clock> old;
    {
        std::lock_guard lock(gSharedMutex);
        old = std::exchange(sharedSlot(), std::move(clock));
    }
    // The old clock dies here, outside the lock: its waiting calls may own objects that ask
    // for the clock as they die (a screen cancelling its timer).
}

struct RealClock::State {
    struct Pending {
        std::function<void()> fn;
        std::shared_ptr<DispatchQueue> queue;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::tuple<double, TimerID>, Pending> pending;
    std::map<TimerID, double> dueByID;
    TimerID nextID = 1;
    bool running = false;
    bool stopping = false;

    static double monotonicNow()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void loop()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (pending.empty()) {
                cv.wait(lock);
                continue;
            }
            auto first = pending.begin();
            double due = std::get<0>(first->first);
            double now = monotonicNow();
            if (due > now) {
                cv.wait_for(lock, std::chrono::duration<double>(due - now));
                continue;
            }
            Pending call = std::move(first->second);
            dueByID.erase(std::get<1>(first->first));
            pending.erase(first);
            lock.unlock();
            auto queue = call.queue ? call.queue : DispatchQueue::main();
            queue->async(std::move(call.fn));
            lock.lock();
        }
    }
};

RealClock::RealClock()
    : state_(std::make_shared<State>())
{
}

RealClock::~RealClock()
{
    // Calls still waiting die here, on the thread that drops the clock (the main thread at
    // exit), not later on the timer thread: they may hold views, which die on the main thread.
    std::map<std::tuple<double, TimerID>, State::Pending> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->pending);
        state_->dueByID.clear();
        state_->cv.notify_all();
    }
}

double RealClock::now() const
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double RealClock::monotonic() const
{
    return State::monotonicNow();
}

TimerID RealClock::after(
    double seconds, std::function<void()> fn, std::shared_ptr<DispatchQueue> queue)
{
    std::lock_guard lock(state_->mutex);
    TimerID id = state_->nextID++;
    double due = State::monotonicNow() + std::max(0.0, seconds);
    auto it
        = state_->pending
              .emplace(std::make_tuple(due, id), State::Pending { std::move(fn), std::move(queue) })
              .first;
    state_->dueByID.emplace(id, due);
    if (!state_->running) {
        state_->running = true;
        // Detached with shared state so the thread outlives a clock dropped at exit.
        std::thread([state = state_] { state->loop(); }).detach();
    }
    // The timer thread sleeps until the first call is due: only a new first call changes that
    // (a request's time-out, due long after, need not wake it).
    if (it == state_->pending.begin())
        state_->cv.notify_all();
    return id;
}

bool RealClock::cancel(TimerID id)
{
    std::lock_guard lock(state_->mutex);
    auto it = state_->dueByID.find(id);
    if (it == state_->dueByID.end())
        return false;
    state_->pending.erase(std::make_tuple(it->second, id));
    state_->dueByID.erase(it);
    return true;
}

}  // namespace foundation

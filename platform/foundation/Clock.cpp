// The process-wide clock and the real clock. Pending calls of the real clock wait on one timer
// thread, ordered by due time, and are handed to their queue when due. A call handed over can
// still be cancelled until it starts: its queue may be busy with the very task that cancels it.
#include "platform/foundation/Clock.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OwnThreads.h"

#include <pthread.h>

#include <atomic>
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
// Never destroyed: what dies while the process exits (a screen held by a static, a session)
// still asks for the clock, and a slot destroyed before it would hand out the clock it had
// already let go, which then dies twice.
std::shared_ptr<Clock>& sharedSlot()
{
    static auto* clock = new std::shared_ptr<Clock>();
    return *clock;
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

struct RealClock::State : std::enable_shared_from_this<RealClock::State> {
    struct Pending {
        std::function<void()> fn;
        std::shared_ptr<DispatchQueue> queue;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::tuple<double, TimerID>, Pending> pending;
    std::map<TimerID, double> dueByID;
    // Calls handed to their queue and not started yet; whoever sets the flag first (the call
    // starting, or cancel) decides whether it runs.
    std::map<TimerID, std::shared_ptr<std::atomic<bool>>> handedOver;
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
            TimerID id = std::get<1>(first->first);
            dueByID.erase(id);
            pending.erase(first);
            auto claimed = std::make_shared<std::atomic<bool>>(false);
            handedOver.emplace(id, claimed);
            lock.unlock();
            auto queue = call.queue ? call.queue : DispatchQueue::main();
            std::weak_ptr<State> weak = weak_from_this();
            queue->async([weak, id, claimed, fn = std::move(call.fn)] {
                bool cancelled = claimed->exchange(true);
                if (auto state = weak.lock()) {
                    std::lock_guard guard(state->mutex);
                    state->handedOver.erase(id);
                }
                if (!cancelled)
                    fn();
            });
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
        state_->handedOver.clear();
        state_->cv.notify_all();
    }
    // The thread waits only on the state's lock and hands calls over: it leaves at once.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();  // the last call it handed over ran on it and let go of the clock
        else
            thread_.join();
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
        thread_ = std::thread([state = state_] {
            // Named, or it takes the name of whichever thread first asked for a timer.
            nameOwnThread("clock");
            state->loop();
        });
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
    if (it == state_->dueByID.end()) {
        auto handed = state_->handedOver.find(id);
        if (handed == state_->handedOver.end())
            return false;
        bool stopped = !handed->second->exchange(true);
        state_->handedOver.erase(handed);
        return stopped;
    }
    state_->pending.erase(std::make_tuple(it->second, id));
    state_->dueByID.erase(it);
    return true;
}

}  // namespace foundation

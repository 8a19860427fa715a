// Delegates that each receive events on the queue they registered with. Held weakly: a
// delegate that is gone is skipped. Thread-safe.
#pragma once

#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace xmpp {

template <class Delegate> class MulticastDelegate {
public:
    static constexpr unsigned kAllEvents = ~0u;

    // `events`: the groups of events the delegate takes (bits the owner defines); an event
    // reaches only the delegates whose groups include its own.
    void add(const std::shared_ptr<Delegate>& delegate,
        std::shared_ptr<foundation::DispatchQueue> queue, unsigned events = kAllEvents)
    {
        if (!queue)
            queue = foundation::DispatchQueue::main();
        std::lock_guard lock(mutex_);
        entries_.push_back({ delegate, std::move(queue), events });
    }
    // Removes every registration of `delegate`.
    void remove(const Delegate* delegate)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) {
            auto d = e.delegate.lock();
            return !d || d.get() == delegate;
        });
    }
    [[nodiscard]] std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    // Calls `fn` for each delegate that takes `event`, asynchronously on its queue.
    void invoke(std::function<void(Delegate&)> fn, unsigned event = kAllEvents) const
    {
        std::shared_ptr<std::function<void(Delegate&)>> shared;
        for (const Entry& e : snapshot()) {
            if ((e.events & event) == 0)
                continue;
            if (!shared)
                shared = std::make_shared<std::function<void(Delegate&)>>(std::move(fn));
            e.queue->async([d = e.delegate, shared] {
                if (auto delegate = d.lock())
                    (*shared)(*delegate);
            });
        }
    }

    // Asks every delegate; `done` runs on `doneQueue` with true when any of them answered true
    // (false when there are none).
    void ask(std::function<bool(Delegate&)> fn, std::function<void(bool)> done,
        const std::shared_ptr<foundation::DispatchQueue>& doneQueue) const
    {
        auto entries = snapshot();
        if (entries.empty()) {
            doneQueue->async([done] { done(false); });
            return;
        }
        struct Tally {
            std::mutex mutex;
            std::size_t remaining;
            bool any = false;
        };
        auto tally = std::make_shared<Tally>();
        tally->remaining = entries.size();
        auto shared = std::make_shared<std::function<bool(Delegate&)>>(std::move(fn));
        for (const Entry& e : entries) {
            e.queue->async([d = e.delegate, shared, tally, done, doneQueue] {
                bool answer = false;
                if (auto delegate = d.lock())
                    answer = (*shared)(*delegate);
                std::lock_guard lock(tally->mutex);
                tally->any = tally->any || answer;
                if (--tally->remaining == 0)
                    doneQueue->async([done, any = tally->any] { done(any); });
            });
        }
    }

private:
    struct Entry {
        std::weak_ptr<Delegate> delegate;
        std::shared_ptr<foundation::DispatchQueue> queue;
        unsigned events;
    };
    std::vector<Entry> snapshot() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace xmpp

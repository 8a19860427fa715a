/*
 * Arrivals are counted under mutex_ until one sets condition_ to the critical value and wakes the
 * waiter, whose lock is parked in held_ between beginMonitor and finishMonitor.
 */
#include "app/Categories/JTExternalConcurrencyCondition.h"

#include <cassert>

JTExternalConcurrencyCondition::JTExternalConcurrencyCondition(std::int64_t criticalValue)
    : criticalValue_(criticalValue)
{
}

bool JTExternalConcurrencyCondition::handUp()
{
    {
        std::lock_guard lock(mutex_);
        if (++counter_ < criticalValue_)
            return true;
        // Later arrivals count from 0 again, but condition_ stays set.
        counter_ = 0;
        condition_ = criticalValue_;
    }
    changed_.notify_all();
    return true;
}

bool JTExternalConcurrencyCondition::beginMonitor()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return condition_ == criticalValue_; });
    // Until finishMonitor, handUp blocks, and the monitoring thread must not call counter or
    // isOpen.
    held_ = std::move(lock);
    return true;
}

bool JTExternalConcurrencyCondition::finishMonitor()
{
    assert(held_.owns_lock() && "finishMonitor without beginMonitor");
    if (held_.owns_lock())
        held_.unlock();
    return true;
}

std::int64_t JTExternalConcurrencyCondition::counter() const
{
    std::lock_guard lock(mutex_);
    return counter_;
}

bool JTExternalConcurrencyCondition::isOpen() const
{
    std::lock_guard lock(mutex_);
    return condition_ == criticalValue_;
}

/*
 * One shared instance holds a single start time and a busy flag under a mutex, so overlapping
 * measurements from different callers share the first start and end at the first finish.
 */
#include "app/Categories/JTTimeMonitor.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <cmath>

std::shared_ptr<JTTimeMonitor> JTTimeMonitor::sharedTimeMonitor()
{
    static const std::shared_ptr<JTTimeMonitor> instance(new JTTimeMonitor());
    return instance;
}

void JTTimeMonitor::beginMonitor()
{
    std::lock_guard lock(mutex_);
    if (isBusy_)
        return;
    isBusy_ = true;
    start_ = foundation::Clock::shared()->monotonic();
}

double JTTimeMonitor::finishMonitor()
{
    std::lock_guard lock(mutex_);
    // Cannot be mistaken for a measurement, as monotonic time does not run backwards.
    if (!isBusy_)
        return -1;
    double elapsed = foundation::Clock::shared()->monotonic() - start_;
    // Rounds down: 0.0129 seconds gives 12.
    auto ms = static_cast<long long>(std::floor(elapsed * 1000));
    foundation::logInfo("Categories", ">>>>>>>>>>cost time = " + std::to_string(ms) + " ms");
    isBusy_ = false;
    return double(ms);
}

bool JTTimeMonitor::isBusy() const
{
    std::lock_guard lock(mutex_);
    return isBusy_;
}

// The stall meter's registry of live meters. Only the main thread touches it, so it needs no
// lock; the count is atomic because the loop checks it on every task.
#include "platform/foundation/StallMeter.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <vector>

namespace foundation {
namespace {

std::atomic<int> gLive { 0 };

std::vector<StallMeter*>& meters()
{
    static std::vector<StallMeter*> all;
    return all;
}

}  // namespace

StallMeter::StallMeter()
{
    assert(RunLoop::isMainThread() && "a stall meter lives on the main thread");
    meters().push_back(this);
    gLive.fetch_add(1);
}

StallMeter::~StallMeter()
{
    auto& all = meters();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    gLive.fetch_sub(1);
}

void StallMeter::measure(const std::function<void()>& work)
{
    const double started = now();
    work();
    add(now() - started);
}

void StallMeter::reset()
{
    longest_ = 0;
    total_ = 0;
    count_ = 0;
}

bool StallMeter::isActive()
{
    return gLive.load(std::memory_order_relaxed) > 0;
}

void StallMeter::record(double seconds)
{
    if (!RunLoop::isMainThread())
        return;
    for (StallMeter* meter : meters())
        meter->add(seconds);
}

double StallMeter::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StallMeter::add(double seconds)
{
    longest_ = std::max(longest_, seconds);
    total_ += seconds;
    ++count_;
}

}  // namespace foundation

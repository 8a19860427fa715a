/*
 * Keeps one technology value and tells listeners when it changes. A write stores the value under
 * the instance's lock, then queues the notice for the main queue, so a listener that reads the
 * value back may find a newer one than the notice carries. A second lock guards the shared
 * instance.
 */
#include "platform/device/telephony/Telephony.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace device {
namespace {

std::mutex telephonyMutex;
std::shared_ptr<Telephony> sharedTelephony;

}  // namespace

std::shared_ptr<Telephony> Telephony::shared()
{
    std::lock_guard lock(telephonyMutex);
    if (!sharedTelephony)
        sharedTelephony = std::make_shared<Telephony>();
    return sharedTelephony;
}

void Telephony::resetShared()
{
    std::lock_guard lock(telephonyMutex);
    // Lets go of this reference only: holders keep the old instance, and the next shared() makes a
    // new one.
    sharedTelephony.reset();
}

RadioAccessTechnology Telephony::currentRadioAccessTechnology() const
{
    std::lock_guard lock(mutex_);
    return technology_;
}

void Telephony::setRadioAccessTechnology(RadioAccessTechnology technology)
{
    {
        std::lock_guard lock(mutex_);
        if (technology_ == technology)
            return;
        technology_ = technology;
    }
    // Listeners (the IM library's network watch) live on the main queue.
    foundation::DispatchQueue::main()->async([technology] {
        foundation::NotificationCenter::defaultCenter().post(kRadioTechnologyDidChangeNotification,
            {}, foundation::Dictionary { { "technology", static_cast<int>(technology) } });
    });
}

}  // namespace device

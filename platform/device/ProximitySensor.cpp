// The visible state is monitoring && near; every change of it posts one notification.
#include "platform/device/ProximitySensor.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace device {
namespace {

// Derives one visible flag from two inputs, the app's monitoring switch and the sensor reading.
// Both setters store their input and recompute the flag under the instance lock, then queue a
// notification once the lock is released if the flag flipped. The shared instance sits behind a
// separate mutex.
std::mutex proximitySensorMutex;
std::shared_ptr<ProximitySensor> sharedSensor;

}  // namespace

std::shared_ptr<ProximitySensor> ProximitySensor::shared()
{
    std::lock_guard lock(proximitySensorMutex);
    if (!sharedSensor)
        sharedSensor = std::make_shared<ProximitySensor>();
    return sharedSensor;
}

void ProximitySensor::resetShared()
{
    std::lock_guard lock(proximitySensorMutex);
    sharedSensor.reset();
}

void ProximitySensor::setProximityMonitoringEnabled(bool enabled)
{
    bool changed;
    {
        std::lock_guard lock(mutex_);
        monitoring_ = enabled;
        changed = updateStateLocked();
    }
    if (changed)
        postChange();
}

bool ProximitySensor::isProximityMonitoringEnabled() const
{
    std::lock_guard lock(mutex_);
    return monitoring_;
}

bool ProximitySensor::proximityState() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void ProximitySensor::setSensorNear(bool near)
{
    bool changed;
    {
        std::lock_guard lock(mutex_);
        sensorNear_ = near;
        changed = updateStateLocked();
    }
    if (changed)
        postChange();
}

bool ProximitySensor::updateStateLocked()
{
    bool state = monitoring_ && sensorNear_;
    // A near reading while monitoring is off leaves the state false and posts nothing; turning
    // monitoring on afterwards flips it to true.
    if (state == state_)
        return false;
    state_ = state;
    return true;
}

void ProximitySensor::postChange()
{
    // The block captures nothing, so it can outlive the sensor. Observers that read the state then
    // may find it changed again.
    foundation::DispatchQueue::main()->async([] {
        foundation::NotificationCenter::defaultCenter().post(
            UIDeviceProximityStateDidChangeNotification);
    });
}

}  // namespace device

// The proximity sensor beside the earpiece, in the shape of the platform's device object: the
// app turns monitoring on while a voice message plays and hears a notification when the phone
// comes to the ear or leaves it. The sensor side (setSensorNear) is a test switch here.
// Thread-safe; the notification is posted on the main queue.
#pragma once

#include <memory>
#include <mutex>

namespace device {

// Posted (no object, no userInfo) when proximityState() changes.
inline constexpr const char* UIDeviceProximityStateDidChangeNotification
    = "UIDeviceProximityStateDidChangeNotification";

class ProximitySensor {
public:
    [[nodiscard]] static std::shared_ptr<ProximitySensor> shared();
    // Forgets the shared sensor (tests).
    static void resetShared();

    ProximitySensor() = default;
    ProximitySensor(const ProximitySensor&) = delete;
    ProximitySensor& operator=(const ProximitySensor&) = delete;

    void setProximityMonitoringEnabled(bool enabled);
    [[nodiscard]] bool isProximityMonitoringEnabled() const;
    // True while something is near the sensor and monitoring is on; false otherwise.
    [[nodiscard]] bool proximityState() const;

    // Test switch: the sensor reads near or far. Seen only while monitoring is on.
    void setSensorNear(bool near);

private:
    // Call with the lock held; returns whether the visible state changed.
    bool updateStateLocked();
    void postChange();

    mutable std::mutex mutex_;
    bool monitoring_ = false;
    bool sensorNear_ = false;
    bool state_ = false;
};

}  // namespace device

// The IM library's network watch: the device's network type (-1 not yet known, 0 none,
// 1 mobile of unknown kind, 2 2G, 3 3G, 4 4G, 5 Wi-Fi) from the platform's reachability
// monitor and, on a mobile network, the device's radio access technology (LTE 4; EDGE or GPRS
// 2; any other 3; none known 1), and delegates told when it changes. A change to any reachable
// type, including from one reachable kind to another, counts as the network becoming active.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace device {
enum class RadioAccessTechnology;
}
namespace foundation {
class Reachability;
}

class NRIMNetworkDelegate {
public:
    virtual ~NRIMNetworkDelegate() = default;
    virtual void networkBeganActive() { }
    virtual void networkDidChangedFrom(std::int64_t from, std::int64_t to) { }
};

class NRIMNetwork {
public:
    // Created on first use; starts the reachability monitor.
    [[nodiscard]] static std::shared_ptr<NRIMNetwork> sharedInstance();
    ~NRIMNetwork();
    NRIMNetwork(const NRIMNetwork&) = delete;
    NRIMNetwork& operator=(const NRIMNetwork&) = delete;

    void startMonitoring() { }
    [[nodiscard]] bool isReachable() const;
    [[nodiscard]] bool isReachableViaWiFi() const { return currentNetworkType() == 5; }
    [[nodiscard]] bool isReachableVia2g() const { return currentNetworkType() == 2; }
    [[nodiscard]] bool isReachableVia3g() const { return currentNetworkType() == 3; }
    [[nodiscard]] bool isReachableVia4g() const { return currentNetworkType() == 4; }
    [[nodiscard]] bool isReachableViaWWAN() const
    {
        auto t = currentNetworkType();
        return t >= 2 && t <= 4;
    }
    [[nodiscard]] std::int64_t currentNetworkType() const { return currentNetworkType_; }

    // Delegates are held weakly; adding one that is there already changes nothing.
    void addDelegate(const std::shared_ptr<NRIMNetworkDelegate>& delegate);
    void removeDelegate(const NRIMNetworkDelegate* delegate);
    [[nodiscard]] std::size_t delegateCount() const;

    // Reads the monitor and the radio now (both also announce their changes on their own).
    void handleReachabilityStatusChanged();

private:
    NRIMNetwork();
    [[nodiscard]] std::int64_t typeNow() const;
    [[nodiscard]] static std::int64_t mobileType(device::RadioAccessTechnology technology);

    std::shared_ptr<foundation::Reachability> monitor_;
    std::int64_t currentNetworkType_ = -1;
    std::vector<std::weak_ptr<NRIMNetworkDelegate>> delegates_;
};

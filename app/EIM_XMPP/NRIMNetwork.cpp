// Network watch over foundation::Reachability (Wi-Fi or mobile) and device::Telephony (which
// mobile kind); both announce their changes on the main queue, and either may change the type
// alone: Wi-Fi to mobile without a new radio reading, 3G to 4G without a reachability change.
#include "app/EIM_XMPP/NRIMNetwork.h"

#include "platform/device/telephony/Telephony.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"

#include <algorithm>

// Reduces the platform's reachability and radio readings to one number and tells delegates when
// that number moves. Both notifications end in handleReachabilityStatusChanged(), which reads
// afresh through typeNow(), compares with the cached currentNetworkType_ and stays silent when
// they are equal. The cached number answers the isReachableVia… questions, while isReachable()
// asks the monitor itself, so the two can disagree until a change has been handled.
std::shared_ptr<NRIMNetwork> NRIMNetwork::sharedInstance()
{
    static std::shared_ptr<NRIMNetwork> instance(new NRIMNetwork());
    return instance;
}

NRIMNetwork::NRIMNetwork()
    : monitor_(foundation::Reachability::forInternetConnection())
{
    monitor_->startNotifier();
    // Read before the observers are added, so the first announcement is compared with a real type
    // and not with -1: a start on Wi-Fi stores 5 and tells nobody.
    currentNetworkType_ = typeNow();
    foundation::NotificationCenter::defaultCenter().addObserver(this,
        foundation::kReachabilityChangedNotification,
        [this](const foundation::Notification&) { handleReachabilityStatusChanged(); });
    foundation::NotificationCenter::defaultCenter().addObserver(this,
        device::kRadioTechnologyDidChangeNotification,
        [this](const foundation::Notification&) { handleReachabilityStatusChanged(); });
}

NRIMNetwork::~NRIMNetwork()
{
    // Both callbacks captured a bare `this`, so they must be gone before the object is.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    monitor_->stopNotifier();
}

std::int64_t NRIMNetwork::typeNow() const
{
    switch (monitor_->currentReachabilityStatus()) {
    case foundation::NetworkStatus::NotReachable:
        return 0;
    case foundation::NetworkStatus::ReachableViaWiFi:
        return 5;
    case foundation::NetworkStatus::ReachableViaWWAN:
        return mobileType(device::Telephony::shared()->currentRadioAccessTechnology());
    }
    // Reached only by a status outside the three cases; it counts as no network.
    return 0;
}

std::int64_t NRIMNetwork::mobileType(device::RadioAccessTechnology technology)
{
    switch (technology) {
    case device::RadioAccessTechnology::None:
        return 1;
    case device::RadioAccessTechnology::LTE:
        return 4;
    case device::RadioAccessTechnology::EDGE:
    case device::RadioAccessTechnology::GPRS:
        return 2;
    case device::RadioAccessTechnology::GSM:
    case device::RadioAccessTechnology::UMTS:
    case device::RadioAccessTechnology::HSPA:
    case device::RadioAccessTechnology::CDMA:
    case device::RadioAccessTechnology::NR:
    case device::RadioAccessTechnology::Other:
        break;
    }
    return 3;
}

bool NRIMNetwork::isReachable() const
{
    return monitor_->isReachable();
}

void NRIMNetwork::addDelegate(const std::shared_ptr<NRIMNetworkDelegate>& delegate)
{
    // Avoids a double entry; a delegate added again moves to the end of the list.
    removeDelegate(delegate.get());
    delegates_.push_back(delegate);
}

void NRIMNetwork::removeDelegate(const NRIMNetworkDelegate* delegate)
{
    // Also sweeps out delegates that have died, so a null argument removes just those.
    std::erase_if(delegates_, [delegate](const std::weak_ptr<NRIMNetworkDelegate>& d) {
        auto strong = d.lock();
        return !strong || strong.get() == delegate;
    });
}

std::size_t NRIMNetwork::delegateCount() const
{
    return static_cast<std::size_t>(std::count_if(delegates_.begin(), delegates_.end(),
        [](const std::weak_ptr<NRIMNetworkDelegate>& d) { return !d.expired(); }));
}

void NRIMNetwork::handleReachabilityStatusChanged()
{
    std::int64_t now = typeNow();
    if (now == currentNetworkType_)
        return;
    std::int64_t old = currentNetworkType_;
    // Stored before anyone is told, so a delegate that asks sees the new type, and a nested call
    // stops at the comparison above.
    currentNetworkType_ = now;
    // A delegate may leave or join while being told; tell the ones present now.
    std::vector<std::shared_ptr<NRIMNetworkDelegate>> present;
    for (auto& d : delegates_)
        if (auto strong = d.lock())
            present.push_back(std::move(strong));
    // Every delegate hears of the activity before the first hears of the change: 0 to 4 gives both
    // calls, 5 to 0 only the second.
    if (now > 0)
        for (auto& d : present)
            d->networkBeganActive();
    for (auto& d : present)
        d->networkDidChangedFrom(old, now);
}

// Network state on foundation::Reachability; monitors are made per call, as they are cheap.
#include "app/storage/NetworkState.h"

#include "platform/foundation/Reachability.h"

namespace NSUtil {
namespace {

// Probed by networkType(); Reachability only checks whether a host is on loopback.
constexpr const char* kProbeHost = "www.example.com";

}  // namespace

bool IsEnableWIFI()
{
    return foundation::Reachability::forLocalWiFi()->isReachable();
}

bool IsEnable3G()
{
    return foundation::Reachability::forInternetConnection()->isReachable();
}

bool hasNetwork()
{
    return IsEnableWIFI() || IsEnable3G();
}

bool networkExist()
{
    return hasNetwork();
}

std::int32_t networkType()
{
    switch (foundation::Reachability::withHostName(kProbeHost)->currentReachabilityStatus()) {
    case foundation::NetworkStatus::ReachableViaWiFi:
        return kNetworkTypeWiFi;
    case foundation::NetworkStatus::ReachableViaWWAN:
        return kNetworkTypeMobile;
    case foundation::NetworkStatus::NotReachable:
        break;
    }
    return kNetworkTypeNone;
}

}  // namespace NSUtil

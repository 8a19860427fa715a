// Whether the app can reach the network, for the screens that ask before a server call. Built
// on foundation::Reachability (tests force its status); no state of its own, any thread.
#pragma once

#include <cstdint>

namespace NSUtil {

// The status numbers networkType() answers.
inline constexpr std::int32_t kNetworkTypeNone = 0;
inline constexpr std::int32_t kNetworkTypeMobile = 1;
inline constexpr std::int32_t kNetworkTypeWiFi = 2;

// The local Wi-Fi reports a status other than not reachable.
[[nodiscard]] bool IsEnableWIFI();
// The internet in general reports a status other than not reachable.
[[nodiscard]] bool IsEnable3G();
// IsEnableWIFI(), or else IsEnable3G().
[[nodiscard]] bool hasNetwork();
// The same as hasNetwork(); the name the screens use.
[[nodiscard]] bool networkExist();
// 0 not reachable, 1 through the mobile network, 2 through Wi-Fi: the status of one fixed
// public host.
[[nodiscard]] std::int32_t networkType();

}  // namespace NSUtil

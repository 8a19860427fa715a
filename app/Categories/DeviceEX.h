// Device facts (screen scale, free memory, hardware address, identifiers, system major version)
// and push registration through device::PushRegistry. The screen belongs to the UI layer, which
// installs a scale provider at start-up; without one the device has no screen scale.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The package identifier that device identifiers are salted with.
inline constexpr std::string_view kAppPackageIdentifier = "com.orbalt.app";

// The main screen's scale, or nullopt when there is no screen.
using ScreenScaleProvider = std::function<std::optional<double>()>;
void setScreenScaleProvider(ScreenScaleProvider provider);

// The integer before the first "." of the system version (the kernel release here); computed
// once per process.
[[nodiscard]] int systemMajorVersion();
// (free + inactive memory) in megabytes; 0 when the statistics cannot be read.
[[nodiscard]] double availableMemory();
// True when the screen scale is 2 (within 2^-23); false without a screen.
[[nodiscard]] bool isRetinaScreen();
// The screen scale, 1 without a screen.
[[nodiscard]] double screenScale();
// "AA:BB:CC:DD:EE:FF" of the first network interface that has a hardware address (loopback
// excluded), or nullopt.
[[nodiscard]] std::optional<std::string> macaddress();
// SHA-1 of the UTF-8 text as 40 lower-case hexadecimal digits; nullopt for the empty text.
[[nodiscard]] std::optional<std::string> sha1ForString(std::string_view text);
// sha1ForString of the hardware address followed by the package identifier.
[[nodiscard]] std::optional<std::string> uniqueDeviceIdentifier();
// A per-vendor UUID derived from the machine id when there is one; else sha1ForString of the
// hardware address.
[[nodiscard]] std::optional<std::string> uniqueGlobalDeviceIdentifier();

// Registers user-notification settings for badge, sound and alert, then asks for a device
// token; the answers reach device::PushRegistry's delegate on the main queue.
void registerForRemoteNotification();

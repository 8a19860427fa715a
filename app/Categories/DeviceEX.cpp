// Device facts read from Linux (/proc/meminfo, /sys/class/net, /etc/machine-id, uname) in the
// shape the app asks for them; push registration goes through device::PushRegistry.
#include "app/Categories/DeviceEX.h"

#include "platform/device/PushRegistry.h"

#include <openssl/evp.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// A function-local static is built on first use, so setScreenScaleProvider also works from another
// file's static initialisation.
std::mutex& providerMutex()
{
    static std::mutex m;
    return m;
}

// Touch the returned reference only while holding providerMutex.
ScreenScaleProvider& providerStorage()
{
    static ScreenScaleProvider p;
    return p;
}

std::optional<double> currentScale()
{
    ScreenScaleProvider provider;
    {
        std::lock_guard lock(providerMutex());
        // Copied under the lock and called after it is released, so a provider that itself calls
        // setScreenScaleProvider does not deadlock.
        provider = providerStorage();
    }
    return provider ? provider() : std::nullopt;
}

std::string hexOf(const unsigned char* bytes, std::size_t n)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// A file that is absent or unreadable gives an empty string, which callers treat as no value.
std::string firstLine(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

void setScreenScaleProvider(ScreenScaleProvider provider)
{
    std::lock_guard lock(providerMutex());
    providerStorage() = std::move(provider);
}

// The leading number of the kernel release: atoi stops at the first character that is not a digit,
// so "6.8.0" gives 6. It is worked out once and kept, including the 0 of a failed uname.
int systemMajorVersion()
{
    static const int major = [] {
        utsname name {};
        if (uname(&name) != 0)
            return 0;
        return std::atoi(name.release);
    }();
    return major;
}

double availableMemory()
{
    std::ifstream in("/proc/meminfo");
    if (!in)
        return 0;
    // -1 marks a line not yet seen, since 0 kB is a possible reading.
    double freeKB = -1;
    double inactiveKB = -1;
    std::string key;
    double value;
    std::string unit;
    while (in >> key >> value) {
        // Takes the rest of the line, so the next key starts cleanly whether or not a unit follows
        // the number.
        std::getline(in, unit);
        if (key == "MemFree:")
            freeKB = value;
        else if (key == "Inactive:")
            inactiveKB = value;
    }
    if (freeKB < 0 || inactiveKB < 0)
        return 0;
    // The file counts in kB, so the result is in megabytes: 204800 free and 102400 inactive give
    // 300.
    return (freeKB + inactiveKB) / 1024;
}

bool isRetinaScreen()
{
    std::optional<double> scale = currentScale();
    // An unknown scale counts as not Retina. The tolerance of 2^-23 absorbs the rounding of a
    // scale that passed through a float.
    return scale && std::fabs(*scale - 2.0) < std::ldexp(1.0, -23);
}

double screenScale()
{
    return currentScale().value_or(1.0);
}

std::optional<std::string> macaddress()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> names;
    // With an error code, a directory that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator("/sys/class/net", ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting makes the same interfaces give the same address each
    // time, which the identifiers hashed from it depend on.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (name == "lo")
            continue;
        std::string address = firstLine(fs::path("/sys/class/net") / name / "address");
        // 17 characters are six pairs of digits and five colons. Interfaces with other address
        // lengths, or with all zeros, are passed over.
        if (address.size() != 17 || address == "00:00:00:00:00:00")
            continue;
        std::transform(address.begin(), address.end(), address.begin(),
            [](unsigned char c) { return char(std::toupper(c)); });
        return address;
    }
    return std::nullopt;
}

std::optional<std::string> sha1ForString(std::string_view text)
{
    // Empty text gives nullopt rather than the digest of nothing, so a missing MAC address cannot
    // become an identifier in uniqueGlobalDeviceIdentifier.
    if (text.empty())
        return std::nullopt;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), out, &length, EVP_sha1(), nullptr) != 1)
        return std::nullopt;
    return hexOf(out, length);
}

std::optional<std::string> uniqueDeviceIdentifier()
{
    // The order of the parts and the upper-case form of the address both enter the hash; changing
    // either changes every identifier.
    return sha1ForString(macaddress().value_or("") + std::string(kAppPackageIdentifier));
}

std::optional<std::string> uniqueGlobalDeviceIdentifier()
{
    std::string machine = firstLine("/etc/machine-id");
    // This fallback has another shape: 40 lower-case digits instead of a UUID, or nullopt when
    // there is no address either.
    if (machine.empty())
        return sha1ForString(macaddress().value_or(""));
    // Hashed with the package identifier so the raw machine id never leaves the machine.
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string salted = machine + std::string(kAppPackageIdentifier);
    if (EVP_Digest(salted.data(), salted.size(), d, &length, EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    // 36 characters of UUID text and the closing zero.
    char out[37];
    // Uses the first 16 of the 32 digest bytes and overwrites the version and variant bits, so the
    // text has the form of a version 4 UUID: 0xB7 in d[6] becomes 0x47, and 0xF3 in d[8] becomes
    // 0xB3.
    std::snprintf(out, sizeof out,
        "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", d[0], d[1], d[2],
        d[3], d[4], d[5], (d[6] & 0x0F) | 0x40, d[7], (d[8] & 0x3F) | 0x80, d[9], d[10], d[11],
        d[12], d[13], d[14], d[15]);
    return out;
}

void registerForRemoteNotification()
{
    auto registry = device::PushRegistry::shared();
    // The notification types are bit flags joined into one value, and they are handed over before
    // the registration is requested.
    registry->registerUserNotificationSettings(device::kNotificationTypeBadge
        | device::kNotificationTypeSound | device::kNotificationTypeAlert);
    registry->registerForRemoteNotifications();
}

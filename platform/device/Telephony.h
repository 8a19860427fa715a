// The phone's cellular side: which radio technology carries data now. Set by a test or the
// host; every change is announced on the main queue. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace device {

enum class RadioTechnology {
    None,  // no data connection
    WiFi,
    Mobile2G,  // GPRS or EDGE
    Mobile3G,
    Mobile4G,  // LTE
    MobileUnknown,  // a mobile connection of a kind not named here
};

// Posted on the main queue after the technology changed; userInfo "technology" holds the new
// value as an integer (RadioTechnology).
inline constexpr const char* kRadioTechnologyDidChangeNotification
    = "TelephonyRadioTechnologyDidChangeNotification";

class Telephony {
public:
    [[nodiscard]] static std::shared_ptr<Telephony> shared();
    static void resetShared();

    Telephony() = default;
    Telephony(const Telephony&) = delete;
    Telephony& operator=(const Telephony&) = delete;

    [[nodiscard]] RadioTechnology currentRadioTechnology() const;
    // Stores `technology`; a change (not a repeat) is announced.
    void setRadioTechnology(RadioTechnology technology);

private:
    mutable std::mutex mutex_;
    RadioTechnology technology_ = RadioTechnology::WiFi;
};

}  // namespace device

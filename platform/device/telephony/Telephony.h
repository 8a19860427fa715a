// The device's cellular side: the radio access technology of the mobile data connection. In
// the app a ModemWatch keeps it current from the desktop's modems; tests set it by hand. Every
// change is announced on the main queue. Thread-safe.
#pragma once

#include <memory>
#include <mutex>

namespace device {

enum class RadioAccessTechnology {
    None,  // no mobile data connection known
    GSM,  // GSM or compact GSM without packet data
    GPRS,
    EDGE,
    UMTS,
    HSPA,  // HSDPA, HSUPA, HSPA or HSPA+
    CDMA,  // CDMA2000 1xRTT or EV-DO
    LTE,  // LTE, LTE Cat-M and NB-IoT
    NR,  // 5G new radio
    Other,  // a connection the modem does not name, or a wireline modem
};

// Posted on the main queue after the technology changed; userInfo "technology" holds the new
// value as an integer (RadioAccessTechnology).
inline constexpr const char* kRadioTechnologyDidChangeNotification
    = "TelephonyRadioTechnologyDidChangeNotification";

class Telephony {
public:
    // The device's one instance, made on first use; resetShared() drops it (tests).
    [[nodiscard]] static std::shared_ptr<Telephony> shared();
    static void resetShared();

    Telephony() = default;
    Telephony(const Telephony&) = delete;
    Telephony& operator=(const Telephony&) = delete;

    [[nodiscard]] RadioAccessTechnology currentRadioAccessTechnology() const;
    // Stores `technology`; a change (not a repeat) is announced. Any thread.
    void setRadioAccessTechnology(RadioAccessTechnology technology);

private:
    mutable std::mutex mutex_;
    RadioAccessTechnology technology_ = RadioAccessTechnology::None;
};

}  // namespace device

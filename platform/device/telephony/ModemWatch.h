// Keeps a Telephony current from the desktop's mobile modems, as ModemManager publishes them on
// the system D-Bus: the access technology of the connected modem (the most advanced one when
// several are connected), None while none is connected, ModemManager is not on the bus or
// there is no bus at all. It never starts ModemManager and calls nothing of it while it is
// absent; it follows ModemManager leaving and coming back.
//
// The bus is spoken to on a thread of the watch's own with a GLib main context of its own, so
// the main thread never waits on D-Bus; Telephony announces each change on the main queue.
#pragma once

#include "platform/device/telephony/Telephony.h"

#include <cstdint>
#include <memory>
#include <string>

namespace device {

class ModemWatch {
public:
    // Starts following the modems on the bus at `busAddress` (a D-Bus address; empty: the
    // system bus) and writing into `telephony`. Never blocks on the bus.
    [[nodiscard]] static std::unique_ptr<ModemWatch> start(
        std::shared_ptr<Telephony> telephony, std::string busAddress = {});
    // Stops at once: a bus call in flight is cancelled. Telephony keeps the last value.
    ~ModemWatch();
    ModemWatch(const ModemWatch&) = delete;
    ModemWatch& operator=(const ModemWatch&) = delete;

    // ModemManager's AccessTechnologies bit flags as one technology: the most advanced one
    // they name; None for no flag (ModemManager's "unknown"), Other for flags it does not
    // name here (a wireline modem, or one added after this was written).
    [[nodiscard]] static RadioAccessTechnology technologyOf(std::uint32_t accessTechnologies);
    // ModemManager's modem state "connected": only such a modem carries data.
    static constexpr std::int32_t kModemStateConnected = 11;

    struct Worker;

private:
    explicit ModemWatch(std::unique_ptr<Worker> worker);

    std::unique_ptr<Worker> worker_;
};

}  // namespace device

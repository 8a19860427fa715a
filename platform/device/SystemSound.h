// Short system sounds and vibration, in the shape of the platform's system sound services.
// Nothing is heard on this machine: each play is recorded so tests can see what the app asked
// for. Thread-safe.
#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace device {

using SystemSoundID = std::uint32_t;
// Playing this id vibrates the phone.
inline constexpr SystemSoundID kSystemSoundID_Vibrate = 0x00000FFF;

class SystemSound {
public:
    struct Played {
        SystemSoundID id;
        std::optional<std::filesystem::path> file;  // for ids made from a file
        friend bool operator==(const Played&, const Played&) = default;
    };

    // An id for a sound file; fails when the file does not exist. Ids start at 4096 so they
    // never meet the built-in ones.
    [[nodiscard]] static foundation::Result<SystemSoundID> createSystemSoundID(
        const std::filesystem::path& file);
    static void disposeSystemSoundID(SystemSoundID id);
    // Plays a built-in id or one made from a file; an unknown made id is ignored.
    static void playSystemSound(SystemSoundID id);
    static void vibrate() { playSystemSound(kSystemSoundID_Vibrate); }

    // What was played since the last reset, in order (tests).
    [[nodiscard]] static std::vector<Played> played();
    static void resetForTesting();
};

}  // namespace device

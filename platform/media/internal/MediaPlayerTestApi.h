// Test hooks of MediaPlayer: a stand-in for the helper process (a thread of the test speaking the
// wire over a socket pair, for a lying or broken helper), and the real helper's pid.
#pragma once

#include "platform/media/MediaPlayer.h"
#include "platform/media/internal/PlayerProcess.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace media::internal {

class MediaPlayerTestApi {
public:
    // How players made from now on start their helper, given the file, the handler of its
    // events and the picture bound; null for the real one. Main thread.
    using Launcher = std::function<std::unique_ptr<PlayerProcess>(const std::filesystem::path& file,
        PlayerProcess::Handler handler, int maxSide, std::string& problem)>;
    static void setLauncher(Launcher launcher);
    // The helper started ahead for the next player, or -1 (none yet, or a stand-in's turn).
    [[nodiscard]] static pid_t spareHelperPid();
    // Waits at most `seconds` of real time until that helper has loaded its plug-ins and waits
    // for a file; false when there is none or it did not. Main thread.
    static bool waitForSpare(double seconds);
    // The resident memory helpers started from now on may use; 0 for PlayerProcess's bound.
    static void setHelperMemoryBound(long long bytes);

    // The helper's pid, or -1 when the player has none (failed, or a stand-in).
    [[nodiscard]] static pid_t helperPid(const MediaPlayer& player);
    // Takes the player's helper from it, alive (null when it has none): what it still sends
    // finds no player, and it ends when the caller drops it. Main thread.
    [[nodiscard]] static std::unique_ptr<PlayerProcess> releaseHelper(MediaPlayer& player);
    // What the player's helper said of its confinement; none before it did or without a helper.
    [[nodiscard]] static std::optional<PlayerProcess::Confinement> helperConfinement(
        const MediaPlayer& player);
    // The player's sound as the app plays it: the latest seek's number, the frames of its sound
    // heard so far, and whether the desktop's output was opened. None without a helper.
    struct Sound {
        std::uint32_t generation = 0;
        std::uint64_t heard = 0;
        bool device = false;
    };
    [[nodiscard]] static std::optional<Sound> sound(const MediaPlayer& player);
    // Holds or lets go the app's output alone, the helper not told: as an output that stalls.
    static void setSoundHeld(MediaPlayer& player, bool held);
    // The scope of the player's helper (HelperScope.h); null without a helper of ours. Lives as
    // long as the player keeps its helper.
    [[nodiscard]] static const HelperScope* helperScope(const MediaPlayer& player);
};

}  // namespace media::internal

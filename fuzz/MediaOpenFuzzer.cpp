// Opens arbitrary bytes as the attachment player opens a file: written to a file, opened, and
// once ready played as fast as it decodes, each stage for at most kStageSeconds of real time
// (the main run loop pumped meanwhile), then dropped, which stops and joins GStreamer's threads.
// What must hold besides no crash: the process connects to no network address (a playlist or a
// manifest is refused before anything is fetched), and no frame wider or taller than the
// player's bound reaches the view.
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/MediaPlayer.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr double kStageSeconds = 1.0;

class Recorder : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidBecomeReady(media::MediaPlayer&) override { ready = true; }
    void mediaPlayerDidReachEnd(media::MediaPlayer&) override { ended = true; }
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string&) override { failed = true; }
    bool ready = false;
    bool ended = false;
    bool failed = false;
};

const std::filesystem::path& inputPath()
{
    // Never destroyed, so the exit handler that removes the folder can still read it.
    static const auto* path = [] {
        std::string folder
            = (std::filesystem::temp_directory_path() / "orbalt-fuzz-media-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        // The name a sender would give it; GStreamer judges by the bytes.
        auto* made = new std::filesystem::path(std::filesystem::path(folder) / "attachment.mp4");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(inputPath().parent_path(), ignored);
        });
        return made;
    }();
    return *path;
}

void checkFrame(const media::MediaPlayer& player)
{
    const auto& frame = player.latestFrame();
    if (frame
        && (frame->pixelWidth() > media::MediaPlayer::kMaxPictureSide
            || frame->pixelHeight() > media::MediaPlayer::kMaxPictureSide)) {
        std::fprintf(
            stderr, "a %d×%d frame passed the bound\n", frame->pixelWidth(), frame->pixelHeight());
        std::abort();
    }
}

}  // namespace

// Nothing here has any address to reach: a network connection is a fetch the player let
// through. Local sockets (D-Bus, say) go to the system as they are.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length)
{
    if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
        std::fprintf(stderr, "the player connected to a network address\n");
        std::abort();
    }
    return static_cast<int>(::syscall(SYS_connect, fd, address, length));
}

// GLib's type system and quark table, and GStreamer's registry, plug-in features and caps
// caches, live for the process (as in scripts/lsan.supp). Debian's libraries keep no frame
// pointers: the slow unwinder sees through them to the frames named here. It costs every
// allocation, so scripts/test searches with the fast one and leak checks off, then runs the
// corpus and what the search added once more with these options (a leak pass).
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:g_type_register_static\n"
           "leak:g_type_register_fundamental\n"
           "leak:g_type_class_ref\n"
           "leak:g_type_add_interface_static\n"
           "leak:g_intern_string\n"
           "leak:g_intern_static_string\n"
           "leak:g_quark_from_string\n"
           "leak:g_quark_from_static_string\n"
           "leak:gst_init_check\n"
           "leak:gst_plugin_load_file\n"
           "leak:gst_plugin_feature_load\n"
           "leak:gst_element_register\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        media::MediaPlayer::setSyncToClock(false);
        // The player's open time-out never fires: each stage's bound is the real time here.
        foundation::Clock::setShared(std::make_shared<foundation::TestClock>());
        return true;
    }();
    (void)once;
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            return 0;
    }
    auto recorder = std::make_shared<Recorder>();
    auto player = media::MediaPlayer::create(inputPath(), recorder);
    auto& loop = foundation::RunLoop::main();
    loop.runUntil([&] { return recorder->ready || recorder->failed; }, kStageSeconds);
    if (recorder->ready && !recorder->failed) {
        checkFrame(*player);
        player->play();
        loop.runUntil([&] { return recorder->ended || recorder->failed; }, kStageSeconds);
    }
    checkFrame(*player);
    player.reset();
    // Whatever the dropped player had posted finds no one; the queue is left empty.
    loop.drain();
    return 0;
}

// Opens arbitrary bytes as the attachment player opens a file: written to a file, opened by the
// player (whose helper process decodes it), and once ready played as fast as it decodes, each
// stage for at most kStageSeconds of real time (the main run loop pumped meanwhile), then
// dropped, which kills the helper. The player's side (its process handling, the wire, the frame
// copies) runs in this instrumented process; the decoders run in the helper. A helper takes a
// second or so to load its plug-ins under the sanitizers: a few are kept loading ahead, so that
// an input waits for none.
//
// What must hold: this process connects to no network address; no frame wider or taller than
// the player's bound reaches the view; and a helper that died did so in a library, not in our
// code. The helper writes its sanitizer reports to a folder of this run
// (ORBALT_MEDIA_HELPER_REPORTS): one whose first frame outside the runtime is ours fails the run;
// one in a library is an outcome the player handles, and its input is kept for the record in
// $ORBALT_FUZZ_FAULTS_DIR (else $TMPDIR/orbalt-fuzz-library-faults) and named on stderr.
#include "fuzz/MediaFuzzChecks.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/internal/MediaPlayerTestApi.h"
#include "platform/media/internal/PlayerProcess.h"
#include "tests/support/SanitizerReports.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr double kStageSeconds = 1.0;
// For a helper to finish writing a report it began: the input's limit in scripts/test is 10 s.
constexpr double kReportSeconds = 5.0;
constexpr double kSpareSeconds = 5.0;
constexpr std::size_t kWarmHelpers = 3;

class Recorder : public media::MediaPlayerDelegate {
public:
    void mediaPlayerDidBecomeReady(media::MediaPlayer&) override { ready = true; }
    void mediaPlayerDidReachEnd(media::MediaPlayer&) override { ended = true; }
    void mediaPlayerDidFail(media::MediaPlayer&, const std::string&) override { failed = true; }
    bool ready = false;
    bool ended = false;
    bool failed = false;
};

const std::filesystem::path& scratch()
{
    // Never destroyed, so the exit handler that removes the folder can still read it.
    static const auto* path = [] {
        std::string folder
            = (std::filesystem::temp_directory_path() / "orbalt-fuzz-media-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        auto* made = new std::filesystem::path(folder);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return made;
    }();
    return *path;
}

// The name a sender would give it; GStreamer judges by the bytes.
std::filesystem::path inputPath()
{
    return scratch() / "attachment.mp4";
}

std::filesystem::path reportFolder()
{
    return scratch() / "reports";
}

bool hasReport()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(reportFolder(), ec))
        if (entry.is_regular_file(ec) && entry.file_size(ec) > 0)
            return true;
    return false;
}

std::filesystem::path faultsFolder()
{
    if (const char* folder = std::getenv("ORBALT_FUZZ_FAULTS_DIR"); folder && *folder)
        return folder;
    return std::filesystem::temp_directory_path() / "orbalt-fuzz-library-faults";
}

// Reads what the helper reported, if anything: our fault ends the run, a library's keeps the
// input.
void judgeReports(const std::uint8_t* data, std::size_t size)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(reportFolder(), ec)) {
        // Each helper opens its report file when it starts, the spare for the next input too:
        // an empty one is left alone while its helper lives.
        if (entry.file_size(ec) == 0) {
            const std::string name = entry.path().filename().string();
            const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + name.find('-') + 1));
            if (pid > 0 && ::kill(pid, 0) != 0)
                std::filesystem::remove(entry.path(), ec);
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string report = text.str();
        const auto fault
            = testsupport::classifyFault(report, ORBALT_SOURCE_DIR, "orbalt-media-helper");
        if (fault.owner == testsupport::FaultOwner::Ours) {
            std::fprintf(stderr, "the media helper failed in our code:\n%s\n", report.c_str());
            std::abort();
        }
        if (fault.owner != testsupport::FaultOwner::None) {
            const std::filesystem::path kept = faultsFolder()
                / ("input-"
                    + std::to_string(std::hash<std::string_view> {}(
                        std::string_view(reinterpret_cast<const char*>(data), size)))
                    + ".bin");
            std::filesystem::create_directories(kept.parent_path(), ec);
            std::ofstream(kept, std::ios::binary)
                .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
            std::fprintf(stderr, "library fault: %s; input kept as %s\n",
                fault.summary.empty() ? fault.frame.c_str() : fault.summary.c_str(), kept.c_str());
        }
        std::filesystem::remove(entry.path(), ec);
    }
}

std::deque<std::unique_ptr<media::internal::PlayerProcess>>& warmHelpers()
{
    static auto* helpers = new std::deque<std::unique_ptr<media::internal::PlayerProcess>>();
    return *helpers;
}

void startWarmHelpers()
{
    media::internal::PlayerProcess::Options options;
    options.helper = media::internal::PlayerProcess::helperPath();
    options.maxSide = media::MediaPlayer::kMaxPictureSide;
    while (warmHelpers().size() < kWarmHelpers) {
        std::string problem;
        auto helper = media::internal::PlayerProcess::spawn(options, problem);
        if (!helper)
            break;
        warmHelpers().push_back(std::move(helper));
    }
}

// The player's own way (the file handed to a helper started ahead), with more helpers ahead.
std::unique_ptr<media::internal::PlayerProcess> launchWarmHelper(const std::filesystem::path& file,
    media::internal::PlayerProcess::Handler handler, int, std::string& problem)
{
    startWarmHelpers();
    if (warmHelpers().empty()) {
        problem = "no helper";
        return nullptr;
    }
    auto helper = std::move(warmHelpers().front());
    warmHelpers().pop_front();
    helper->waitUntilIdle(kSpareSeconds);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool opened = fd >= 0 && helper->open(fd, true, false, std::move(handler));
    if (fd >= 0)
        ::close(fd);
    startWarmHelpers();
    if (!opened) {
        problem = "the helper was not handed the file";
        return nullptr;
    }
    return helper;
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

extern "C" const char* __asan_default_options()
{
    return mediafuzz::kAsanOptions;
}

extern "C" const char* __lsan_default_suppressions()
{
    return mediafuzz::kGlibCacheLeaks;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool once = [] {
        media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
        media::MediaPlayer::setSyncToClock(false);
        media::internal::MediaPlayerTestApi::setLauncher(&launchWarmHelper);
        // The player's time-outs never fire: each stage's bound is the real time here.
        foundation::Clock::setShared(std::make_shared<foundation::TestClock>());
        std::filesystem::create_directories(reportFolder());
        ::setenv("ORBALT_MEDIA_HELPER_REPORTS", reportFolder().c_str(), 1);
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
        mediafuzz::checkFrame(*player);
        player->play();
        loop.runUntil([&] { return recorder->ended || recorder->failed; }, kStageSeconds);
    }
    mediafuzz::checkFrame(*player);
    // A helper that began a sanitizer report is left to finish it (symbolizing takes a while)
    // and end by itself; killed halfway, it would leave a report that names no one.
    if (!recorder->failed && hasReport())
        loop.runUntil([&] { return recorder->failed; }, kReportSeconds);
    player.reset();
    // Whatever the dropped player had posted finds no one; the queue is left empty.
    loop.drain();
    judgeReports(data, size);
    return 0;
}

// Opens arbitrary bytes as the attachment player opens a file: written to a file, opened by the
// player (whose helper process decodes it), and once ready played as fast as it decodes, then
// dropped, which kills the helper. The player's side (its process handling, the wire, the frame
// copies) runs in this instrumented process; the decoders run in the helper. A helper takes a
// second or so to load its plug-ins under the sanitizers: a few are kept loading ahead, so that
// an input seldom waits for one.
//
// Each input takes at most kInputSeconds of real time, well under the 10 s scripts/test gives
// an input on a busy machine: a wait for a helper ahead, the opening, the playing, each cut
// short by that budget (the main run loop pumped meanwhile).
//
// What must hold: this process connects to no network address; no frame wider or taller than
// the player's bound reaches the view; and a helper that died did so in a library, not in our
// code. The helper writes its sanitizer reports to a folder of this run
// (ORBALT_MEDIA_HELPER_REPORTS), one file each. A report is read once its helper has ended, so
// it is whole: a helper still writing one when its input's time is up is taken from the player
// alive, with a copy of its input, and read at a later input or at the exit. One whose first
// frame outside the runtime is ours fails the run, and so does one that names no code at all
// (cut short, or with no frame to tell): only a report that shows a library's code is an
// outcome the player handles, and its input is kept for the record in $ORBALT_FUZZ_FAULTS_DIR
// (else $TMPDIR/orbalt-fuzz-library-faults) and named on stderr.
#include "fuzz/MediaFuzzChecks.h"
#include "platform/foundation/Log.h"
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

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kInputSeconds = 4.0;
// Of which at most this for a helper ahead to load its plug-ins (after it, the input goes to
// the helper anyway, which reads it once loaded), and this for each of opening and playing.
constexpr double kSpareSeconds = 1.5;
constexpr double kStageSeconds = 1.0;
constexpr std::size_t kWarmHelpers = 3;
// At the exit, for the helpers still writing a report.
constexpr double kExitReportSeconds = 30;

using Clock = std::chrono::steady_clock;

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

std::filesystem::path reportOf(pid_t pid)
{
    return reportFolder() / ("helper-" + std::to_string(pid) + ".log");
}

// Whether the helper `pid` began a report.
bool hasReport(pid_t pid)
{
    std::error_code ec;
    return std::filesystem::file_size(reportOf(pid), ec) > 0 && !ec;
}

std::filesystem::path faultsFolder()
{
    if (const char* folder = std::getenv("ORBALT_FUZZ_FAULTS_DIR"); folder && *folder)
        return folder;
    return std::filesystem::temp_directory_path() / "orbalt-fuzz-library-faults";
}

void keepInput(const std::string& input, const std::string& why)
{
    std::error_code ec;
    const std::filesystem::path kept
        = faultsFolder() / ("input-" + std::to_string(std::hash<std::string> {}(input)) + ".bin");
    std::filesystem::create_directories(kept.parent_path(), ec);
    std::ofstream(kept, std::ios::binary)
        .write(input.data(), static_cast<std::streamsize>(input.size()));
    std::fprintf(stderr, "library fault: %s; input kept as %s\n", why.c_str(), kept.c_str());
}

// Reads the whole report of a helper that has ended (`input`: what it was given): our fault, or
// one that shows no one's, ends the run; a library's keeps the input.
void judgeReport(const std::filesystem::path& file, const std::string& input)
{
    std::error_code ec;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string report = text.str();
    std::filesystem::remove(file, ec);
    const auto fault = testsupport::classifyFault(report, ORBALT_SOURCE_DIR, "orbalt-media-helper");
    switch (fault.owner) {
    case testsupport::FaultOwner::None:
        return;
    case testsupport::FaultOwner::Library:
        keepInput(input, fault.summary.empty() ? fault.frame : fault.summary);
        return;
    case testsupport::FaultOwner::Ours:
        std::fprintf(stderr, "the media helper failed in our code:\n%s\n", report.c_str());
        std::abort();
    case testsupport::FaultOwner::Unknown:
        std::fprintf(stderr,
            "the media helper's sanitizer report shows no one's code (cut short?):\n%s\n",
            report.c_str());
        std::abort();
    }
}

// A helper that was writing a report when its input's time was up, and what it was given.
struct Writing {
    std::unique_ptr<media::internal::PlayerProcess> helper;
    std::string input;
};

std::deque<Writing>& writing()
{
    static auto* helpers = new std::deque<Writing>();
    return *helpers;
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

// The end of this input's budget, and what is left of it.
Clock::time_point g_deadline;

double secondsLeft(double atMost)
{
    const double left = std::chrono::duration<double>(g_deadline - Clock::now()).count();
    return std::max(0.0, std::min(left, atMost));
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
    // Still loading after this: it reads the file once loaded, within the stages' time.
    helper->waitUntilIdle(secondsLeft(kSpareSeconds));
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

// Reads the reports of every helper that has ended: those that were writing (their own input),
// and any other (a helper ahead that died on its own: no input). `wait`: real seconds to wait
// for the writing ones first.
void judgeEnded(double wait)
{
    const auto until = Clock::now() + std::chrono::duration<double>(wait);
    for (auto& entry : writing())
        while (!entry.helper->hasEnded() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (auto entry = writing().begin(); entry != writing().end();) {
        if (!entry->helper->hasEnded()) {
            ++entry;
            continue;
        }
        judgeReport(reportOf(entry->helper->pid()), entry->input);
        entry = writing().erase(entry);
    }
    std::set<pid_t> alive;
    for (const auto& entry : writing())
        alive.insert(entry.helper->pid());
    for (const auto& helper : warmHelpers())
        if (!helper->hasEnded())
            alive.insert(helper->pid());
    std::error_code ec;
    std::vector<std::filesystem::path> ended;
    for (const auto& entry : std::filesystem::directory_iterator(reportFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + name.find('-') + 1));
        if (alive.count(pid) == 0)
            ended.push_back(entry.path());
    }
    for (const auto& file : ended)
        judgeReport(file, {});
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
        // The helpers say on every start that the sanitizers leave their address space open.
        foundation::setLogLevel(foundation::LogLevel::Error);
        std::filesystem::create_directories(reportFolder());
        ::setenv("ORBALT_MEDIA_HELPER_REPORTS", reportFolder().c_str(), 1);
        // After scratch()'s own exit handler, so that it runs first, while the folder is there.
        std::atexit([] { judgeEnded(kExitReportSeconds); });
        return true;
    }();
    (void)once;
    g_deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kInputSeconds));
    judgeEnded(0);
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        if (!out)
            return 0;
    }
    auto recorder = std::make_shared<Recorder>();
    auto player = media::MediaPlayer::create(inputPath(), recorder);
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
    auto& loop = foundation::RunLoop::main();
    loop.runUntil([&] { return recorder->ready || recorder->failed; }, secondsLeft(kStageSeconds));
    if (recorder->ready && !recorder->failed) {
        mediafuzz::checkFrame(*player);
        player->play();
        loop.runUntil(
            [&] { return recorder->ended || recorder->failed; }, secondsLeft(kStageSeconds));
    }
    mediafuzz::checkFrame(*player);
    // A helper that began a report is not killed halfway through it: it is read once whole.
    if (helper > 0 && hasReport(helper)) {
        if (auto writer = media::internal::MediaPlayerTestApi::releaseHelper(*player))
            writing().push_back({ std::move(writer), input });
    }
    player.reset();
    // Whatever the dropped player had posted finds no one; the queue is left empty.
    loop.drain();
    // This input's helper, if it died by itself, reported already: read with this input.
    if (helper > 0 && std::filesystem::exists(reportOf(helper))
        && std::none_of(writing().begin(), writing().end(),
            [&](const Writing& entry) { return entry.helper->pid() == helper; }))
        judgeReport(reportOf(helper), input);
    return 0;
}

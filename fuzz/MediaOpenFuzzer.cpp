// Opens arbitrary bytes as the attachment player opens a file: written to a file, opened by the
// player (whose helper process decodes it), and once ready played as fast as it decodes, then
// dropped, which kills the helper. The player's side (its process handling, the wire, the frame
// copies) runs in this instrumented process; the decoders run in the helper.
//
// Each input is handed to a helper that has loaded its plug-ins and waits for a file: a
// sanitized helper takes some 0.7 s of CPU to start, several seconds on a busy machine, so a few
// are kept starting ahead (the first before any input), and an input waits for one apart from
// its own budget. An input handed to a helper still loading was read, if at all, after its time
// was up. Then the input takes at most kInputSeconds of real time (opening, then playing, the
// main run loop pumped meanwhile). The wait and the input together stay well under the 10 s that
// scripts/test gives an input.
//
// What must hold: this process connects to no network address; no frame wider or taller than
// the player's bound reaches the view; a helper that died did so in a library, not in our code;
// and every input of the corpus (the folders and files on the command line) reached a decoder:
// at the end the run says how many inputs did, and fails when one of the corpus's did not.
// The helper writes its sanitizer reports to a folder of this run (ORBALT_MEDIA_HELPER_REPORTS),
// one file each. A report is read once its helper has ended, so it is whole: a helper still
// writing one when its input's time is up is taken from the player alive, with a copy of its
// input, and read at a later input or at the exit. One whose first frame outside the runtime is
// ours fails the run, and so does one that names no code at all (cut short, or with no frame to
// tell): only a report that shows a library's code is an outcome the player handles, and its
// input is kept for the record in $ORBALT_FUZZ_FAULTS_DIR (else
// $TMPDIR/orbalt-fuzz-library-faults) and named on stderr.
//
// Each helper starts a symbolizer for its reports, which outlives it when the helper is killed:
// this process adopts those (a child subreaper) and reaps them, and at the exit it ends the
// helpers ahead only once they have started theirs (killed while it answers, a symbolizer finds
// its pipe cut and says so).
//
// Everything the exit handler uses is made before it is registered or never destroyed.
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
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// When no helper has loaded after this long (real time, apart from the input's budget), the
// input goes undecoded; before the first input, the first helper has kFirstHelperSeconds.
constexpr double kHelperSeconds = 5.0;
constexpr double kFirstHelperSeconds = 60.0;
// An input's own budget, from the moment a waiting helper is handed it: opening for at most
// kOpenSeconds, then playing for the rest.
constexpr double kInputSeconds = 3.5;
constexpr double kOpenSeconds = 2.0;
constexpr std::size_t kHelpersAhead = 3;
// At the exit, for the helpers still writing a report, and for those ahead to finish starting.
constexpr double kExitReportSeconds = 30;
constexpr double kExitStartSeconds = 30;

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

Clock::time_point after(double seconds)
{
    return Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double secondsUntil(Clock::time_point until)
{
    return std::max(0.0, std::chrono::duration<double>(until - Clock::now()).count());
}

// Never destroyed, so the exit handler can still read it.
const std::filesystem::path& scratch()
{
    static const auto* path = [] {
        std::string folder
            = (std::filesystem::temp_directory_path() / "orbalt-fuzz-media-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        return new std::filesystem::path(folder);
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

std::deque<std::unique_ptr<media::internal::PlayerProcess>>& helpersAhead()
{
    static auto* helpers = new std::deque<std::unique_ptr<media::internal::PlayerProcess>>();
    return *helpers;
}

void startHelpersAhead()
{
    media::internal::PlayerProcess::Options options;
    options.helper = media::internal::PlayerProcess::helperPath();
    options.maxSide = media::MediaPlayer::kMaxPictureSide;
    while (helpersAhead().size() < kHelpersAhead) {
        std::string problem;
        auto helper = media::internal::PlayerProcess::spawn(options, problem);
        if (!helper)
            break;
        helpersAhead().push_back(std::move(helper));
    }
}

// The symbolizers of the helpers handed a file or ended here, which this process adopts when
// their helper dies; each is reaped once it ended.
std::set<pid_t>& symbolizers()
{
    static auto* pids = new std::set<pid_t>();
    return *pids;
}

// A helper's symbolizer is a child of its main thread, started before the helper says it waits.
void noteSymbolizersOf(pid_t helper)
{
    const std::string pid = std::to_string(helper);
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    pid_t child = 0;
    while (children >> child)
        symbolizers().insert(child);
}

// Reaps the noted symbolizers that ended; true when none is left.
bool reapSymbolizers()
{
    for (auto pid = symbolizers().begin(); pid != symbolizers().end();) {
        const pid_t reaped = ::waitpid(*pid, nullptr, WNOHANG);
        // Not ours yet while its helper lives; gone when no process has the pid.
        const bool gone = reaped == *pid || (reaped < 0 && ::kill(*pid, 0) != 0);
        pid = gone ? symbolizers().erase(pid) : std::next(pid);
    }
    return symbolizers().empty();
}

// The first helper ahead to have loaded and to wait for a file, within `seconds`; null when
// none has. One that ended meanwhile is dropped (and another started); one still loading is never
// killed (its symbolizer may be answering), and the next input waits for it again.
std::unique_ptr<media::internal::PlayerProcess> takeWaitingHelper(double seconds)
{
    // Each in turn for a moment: they load side by side, not always in the order they started.
    constexpr double kTurnSeconds = 0.05;
    const auto until = after(seconds);
    do {
        startHelpersAhead();
        for (auto helper = helpersAhead().begin(); helper != helpersAhead().end(); ++helper) {
            if ((*helper)->waitUntilIdle(std::min(kTurnSeconds, secondsUntil(until)))) {
                auto taken = std::move(*helper);
                helpersAhead().erase(helper);
                startHelpersAhead();
                return taken;
            }
            if ((*helper)->hasEnded()) {
                helpersAhead().erase(helper);
                break;
            }
        }
    } while (secondsUntil(until) > 0 && !helpersAhead().empty());
    return nullptr;
}

// The waiting helper the next player is handed (see launchWaitingHelper), and whether it took
// the file.
std::unique_ptr<media::internal::PlayerProcess> g_handed;
bool g_opened = false;

std::unique_ptr<media::internal::PlayerProcess> launchWaitingHelper(
    const std::filesystem::path& file, media::internal::PlayerProcess::Handler handler, int,
    std::string& problem)
{
    auto helper = std::move(g_handed);
    const int fd = helper ? ::open(file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    g_opened = fd >= 0 && helper->open(fd, true, false, std::move(handler));
    if (fd >= 0)
        ::close(fd);
    if (!g_opened) {
        problem = "the helper was not handed the file";
        return nullptr;
    }
    noteSymbolizersOf(helper->pid());
    return helper;
}

// What the run decoded, by input; the corpus's inputs by their bytes' hash, with a name each.
std::size_t g_inputs = 0;
std::size_t g_decoded = 0;
std::size_t g_verdicts = 0;

std::map<std::size_t, std::string>& corpus()
{
    static auto* inputs = new std::map<std::size_t, std::string>();
    return *inputs;
}

std::set<std::size_t>& corpusDecoded()
{
    static auto* decoded = new std::set<std::size_t>();
    return *decoded;
}

std::size_t hashOf(std::string_view bytes)
{
    return std::hash<std::string_view> {}(bytes);
}

// A corpus file as libFuzzer runs it: cut to the longest input it makes (-max_len, else 1 MB).
void addToCorpus(const std::filesystem::path& file, std::size_t maxLength)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string input = bytes.str();
    corpus().emplace(hashOf(std::string_view(input).substr(0, maxLength)), file.string());
}

void noteUndecoded(const std::string& input, const char* why)
{
    const auto named = corpus().find(hashOf(input));
    std::fprintf(stderr, "not decoded: %s (%zu bytes%s%s)\n", why, input.size(),
        named != corpus().end() ? ", corpus input " : "",
        named != corpus().end() ? named->second.c_str() : "");
}

// Reads the reports of every helper that has ended: those that were writing (their own input),
// and any other (a helper ahead that died on its own: no input). `wait`: real seconds to wait
// for the writing ones first.
void judgeEnded(double wait)
{
    const auto until = after(wait);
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
    for (const auto& helper : helpersAhead())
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
    reapSymbolizers();
}

// The helpers ahead go once they have loaded (a helper's symbolizer has answered by then, and
// ends quietly when the helper does), then their symbolizers are reaped.
void endHelpersAhead()
{
    const auto until = after(kExitStartSeconds);
    for (auto& helper : helpersAhead()) {
        helper->waitUntilIdle(secondsUntil(until));
        noteSymbolizersOf(helper->pid());
    }
    helpersAhead().clear();
    const auto reaped = after(5);
    while (!reapSymbolizers() && Clock::now() < reaped)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // At the exit nothing else reaps a child of this process: every one that has ended goes,
    // with any symbolizer adopted unnoted (a helper that died while loading leaves one).
    while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
}

void atExit()
{
    judgeEnded(kExitReportSeconds);
    endHelpersAhead();
    std::size_t corpusDone = 0;
    for (const auto& [hash, name] : corpus())
        corpusDone += corpusDecoded().count(hash);
    std::fprintf(stderr,
        "decoded %zu of %zu inputs (%zu came to a verdict in their time); %zu of the %zu in the "
        "corpus\n",
        g_decoded, g_inputs, g_verdicts, corpusDone, corpus().size());
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
    if (corpusDone < corpus().size()) {
        for (const auto& [hash, name] : corpus())
            if (corpusDecoded().count(hash) == 0)
                std::fprintf(stderr, "corpus input not decoded: %s\n", name.c_str());
        std::fflush(stderr);
        std::_Exit(1);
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

extern "C" const char* __asan_default_options()
{
    return mediafuzz::kAsanOptions;
}

extern "C" const char* __lsan_default_suppressions()
{
    return mediafuzz::kGlibCacheLeaks;
}

// Before any input (outside libFuzzer's time-out for one): the corpus is listed, the player set
// up, and the first helpers started, the first of them waited for.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    std::size_t maxLength = 1 << 20;
    for (int i = 1; i < *argc; ++i)
        if (const std::string_view arg = (*argv)[i]; arg.substr(0, 9) == "-max_len=")
            maxLength = std::strtoull(arg.data() + 9, nullptr, 10);
    for (int i = 1; i < *argc; ++i) {
        const std::filesystem::path arg = (*argv)[i];
        std::error_code ec;
        if (arg.empty() || arg.string().front() == '-')
            continue;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, ec))
                if (entry.is_regular_file(ec))
                    addToCorpus(entry.path(), maxLength);
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            addToCorpus(arg, maxLength);
        }
    }
    // The helpers' symbolizers come to this process when their helper is killed.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    media::MediaPlayer::setAudioOutput(media::AudioOutput::Silence);
    media::MediaPlayer::setSyncToClock(false);
    media::internal::MediaPlayerTestApi::setLauncher(&launchWaitingHelper);
    // The player's time-outs never fire: each stage's bound is the real time here.
    foundation::Clock::setShared(std::make_shared<foundation::TestClock>());
    // The helpers say on every start that the sanitizers leave their address space open.
    foundation::setLogLevel(foundation::LogLevel::Error);
    std::filesystem::create_directories(reportFolder());
    ::setenv("ORBALT_MEDIA_HELPER_REPORTS", reportFolder().c_str(), 1);
    (void)writing();
    (void)corpusDecoded();
    (void)symbolizers();
    std::atexit(&atExit);
    startHelpersAhead();
    if (!helpersAhead().empty())
        helpersAhead().front()->waitUntilIdle(kFirstHelperSeconds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    judgeEnded(0);
    const std::string input(reinterpret_cast<const char*>(data), size);
    ++g_inputs;
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        if (!out) {
            noteUndecoded(input, "the input could not be written");
            return 0;
        }
    }
    g_handed = takeWaitingHelper(kHelperSeconds);
    if (!g_handed) {
        noteUndecoded(input, "no helper had loaded in time");
        return 0;
    }
    const auto deadline = after(kInputSeconds);
    auto recorder = std::make_shared<Recorder>();
    g_opened = false;
    auto player = media::MediaPlayer::create(inputPath(), recorder);
    g_handed.reset();
    if (!g_opened) {
        noteUndecoded(input, "the helper was not handed the file");
        return 0;
    }
    ++g_decoded;
    corpusDecoded().insert(hashOf(input));
    const pid_t helper = media::internal::MediaPlayerTestApi::helperPid(*player);
    auto& loop = foundation::RunLoop::main();
    loop.runUntil([&] { return recorder->ready || recorder->failed; },
        std::min(kOpenSeconds, secondsUntil(deadline)));
    if (recorder->ready && !recorder->failed) {
        mediafuzz::checkFrame(*player);
        player->play();
        loop.runUntil([&] { return recorder->ended || recorder->failed; }, secondsUntil(deadline));
    }
    mediafuzz::checkFrame(*player);
    const bool reporting = helper > 0 && hasReport(helper);
    if (recorder->ready || recorder->failed || reporting)
        ++g_verdicts;
    // A helper that began a report is not killed halfway through it: it is read once whole.
    if (reporting) {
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

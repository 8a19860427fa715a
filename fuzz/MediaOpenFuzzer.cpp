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
// main run loop pumped meanwhile).
//
// A helper's start never fails an input: the input waits for the helpers ahead as long as they
// make progress, that is, use CPU (with the processes they started, their symbolizer). One that
// used none for kStallSeconds is stuck, and one that used kSpinCpuSeconds (some 40 starts' worth)
// without loading spins: each is given up and another started in its place. A stuck start is no
// fault of the input, which that helper never saw, but may be one of ours: the helper is aborted
// so that its sanitizer writes the stack it was in, and that report is judged as any (below; one
// of our code fails the run, a library's is said on stderr). The run also fails when the helper
// cannot start at all: kMaxFailedStarts in a row ended, were given up or could not be spawned.
//
// The wait is no part of an input's time, so the run takes two of libFuzzer's flags over (it
// parses them after LLVMFuzzerInitialize). -timeout=T bounds the input's own part instead of the
// whole call: a timer started when the input begins, stopped while it waits for a helper, aborts
// the input on the main thread once T is spent, and libFuzzer keeps the input as a crash file.
// -max_total_time=S counts from the end of the corpus (the seed pass: some 15 s on two idle cores,
// up to 100 s beside busy loops) instead of the start: the run searches for S seconds after the
// corpus, then asks libFuzzer to stop through its -stop_file (libFuzzer finishes the round of
// mutations it is in first), and says how many new inputs it searched.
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
// its pipe cut and says so), waiting for them, and for the reports still being written, as long
// as they make progress.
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
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// An input's own budget, from the moment a waiting helper is handed it: opening for at most
// kOpenSeconds, then playing for the rest.
constexpr double kInputSeconds = 3.5;
constexpr double kOpenSeconds = 2.0;
constexpr std::size_t kHelpersAhead = 3;
// A helper (loading, or writing a report) that used no CPU for kStallSeconds of real time is
// stuck; one that used kSpinCpuSeconds of CPU while waited for spins (a sanitized helper loads
// on some 0.7 s of CPU). Its CPU time is read every kSampleSeconds.
constexpr double kStallSeconds = 60;
constexpr double kSpinCpuSeconds = 30;
constexpr double kSampleSeconds = 0.5;
// Starts in a row that failed (the helper ended or was given up before it took a file, or could
// not be spawned) before the run says the helper cannot start; a failed spawn is tried again
// after kRespawnSeconds.
constexpr std::size_t kMaxFailedStarts = 5;
constexpr double kRespawnSeconds = 1;
// libFuzzer's slow-unit files (written to the working folder) would count the wait for a helper
// too: the input's own part has its bound instead.
constexpr const char* kNoSlowUnits = "-report_slow_units=1000000000";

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

Clock::duration durationOf(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

Clock::time_point after(double seconds)
{
    return Clock::now() + durationOf(seconds);
}

double secondsUntil(Clock::time_point until)
{
    return std::max(0.0, std::chrono::duration<double>(until - Clock::now()).count());
}

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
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

// Reads the whole report of a helper that has ended (`input`: what it was given; none for a
// helper that had not been given one): our fault, or one that shows no one's, ends the run; a
// library's keeps the input.
void judgeReport(const std::filesystem::path& file, const std::optional<std::string>& input)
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
        if (input)
            keepInput(*input, fault.summary.empty() ? fault.frame : fault.summary);
        else
            std::fprintf(stderr, "library fault in a helper that had no input: %s\n",
                (fault.summary.empty() ? fault.frame : fault.summary).c_str());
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

// Progress ----

// The CPU seconds process `pid` has used, with those of its children it reaped; 0 when it is
// gone.
double ownCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // Its name, in parentheses, may hold anything: the fields after it follow the last ')'.
    const auto name = stat.rfind(')');
    if (name == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    unsigned long long ticks = 0;
    // Field 3 is the state; utime, stime, cutime and cstime are 14 to 17.
    for (int number = 3; number <= 17 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::strtoull(field.c_str(), nullptr, 10);
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The CPU seconds `pid` and the processes it started (a helper's symbolizer) have used.
double treeCpuSeconds(pid_t pid, int depth = 0)
{
    double seconds = ownCpuSeconds(pid);
    if (depth == 3)
        return seconds;
    std::error_code ec;
    for (const auto& task :
        std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        while (children >> child)
            seconds += treeCpuSeconds(child, depth + 1);
    }
    return seconds;
}

// Whether a helper is getting on: slow on a busy machine, it keeps using CPU; stuck (a deadlock,
// a wait that never ends) it uses none; spinning, far more than its work takes.
class Progress {
public:
    enum class State { Advancing, Stuck, Spinning };

    explicit Progress(pid_t pid)
        : pid_(pid)
        , lastCpu_(treeCpuSeconds(pid))
        , rose_(Clock::now())
        , sampled_(rose_)
    {
    }

    // What it shows now; its CPU time is read at most every kSampleSeconds.
    State sample()
    {
        const auto now = Clock::now();
        if (now - sampled_ >= durationOf(kSampleSeconds)) {
            sampled_ = now;
            // A child it reaps moves to its own count; one reaped by no one leaves the sum.
            const double cpu = treeCpuSeconds(pid_);
            if (cpu > lastCpu_) {
                usedCpu_ += cpu - lastCpu_;
                rose_ = now;
            }
            lastCpu_ = cpu;
        }
        if (usedCpu_ >= kSpinCpuSeconds)
            return State::Spinning;
        if (now - rose_ >= durationOf(kStallSeconds))
            return State::Stuck;
        return State::Advancing;
    }
    // CPU seconds used since it was first watched.
    [[nodiscard]] double usedCpuSeconds() const { return usedCpu_; }

private:
    pid_t pid_;
    double lastCpu_;
    double usedCpu_ = 0;
    Clock::time_point rose_;
    Clock::time_point sampled_;
};

// Helpers ----

// A helper started ahead, loading until it says it waits for a file.
struct Ahead {
    std::unique_ptr<media::internal::PlayerProcess> helper;
    Progress progress;
};

std::deque<Ahead>& helpersAhead()
{
    static auto* helpers = new std::deque<Ahead>();
    return *helpers;
}

// A helper that was writing a report when its input's time was up, or that was given up while
// loading (aborted, it writes one, and had no input), and what it was given.
struct Writing {
    std::unique_ptr<media::internal::PlayerProcess> helper;
    std::optional<std::string> input;
    Progress progress;
};

std::deque<Writing>& writing()
{
    static auto* helpers = new std::deque<Writing>();
    return *helpers;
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

void endWriting();
void judgeEnded();
double stopInputTimer();

// Starts that failed in a row; the next spawn after one failed.
std::size_t g_failedStarts = 0;
Clock::time_point g_nextSpawn;

// A helper that did not come to take a file: said on stderr, and once kMaxFailedStarts did in a
// row, the helper cannot start, which ends the run (after reading the reports of those given up).
void noteFailedStart(const std::string& what)
{
    std::fprintf(stderr, "media helper start failed: %s\n", what.c_str());
    if (++g_failedStarts < kMaxFailedStarts)
        return;
    std::fprintf(
        stderr, "the media helper cannot start: %zu starts in a row failed\n", g_failedStarts);
    stopInputTimer();
    endWriting();
    judgeEnded();
    std::error_code ignored;
    std::filesystem::remove_all(scratch(), ignored);
    std::fflush(stderr);
    std::_Exit(1);
}

void startHelpersAhead()
{
    media::internal::PlayerProcess::Options options;
    options.helper = media::internal::PlayerProcess::helperPath();
    options.maxSide = media::MediaPlayer::kMaxPictureSide;
    while (helpersAhead().size() < kHelpersAhead && Clock::now() >= g_nextSpawn) {
        std::string problem;
        auto helper = media::internal::PlayerProcess::spawn(options, problem);
        if (!helper) {
            g_nextSpawn = after(kRespawnSeconds);
            noteFailedStart("a helper could not be spawned: " + problem);
            return;
        }
        const pid_t pid = helper->pid();
        helpersAhead().push_back({ std::move(helper), Progress(pid) });
    }
}

// A helper ahead stuck or spinning: aborted, so that its sanitizer writes the stack it was in,
// which is read once it ended (as a helper's that ended on its own: it had no input). What
// became of it.
std::string giveUp(Ahead ahead, Progress::State state)
{
    const pid_t pid = ahead.helper->pid();
    char what[160];
    if (state == Progress::State::Stuck)
        std::snprintf(what, sizeof what, "helper %d used no CPU for %.0f s while loading",
            static_cast<int>(pid), kStallSeconds);
    else
        std::snprintf(what, sizeof what, "helper %d used %.1f s of CPU and had not loaded",
            static_cast<int>(pid), ahead.progress.usedCpuSeconds());
    noteSymbolizersOf(pid);
    // Not reaped yet (hasEnded said so): the pid is still this helper's.
    ::kill(pid, SIGABRT);
    writing().push_back({ std::move(ahead.helper), std::nullopt, Progress(pid) });
    return std::string(what) + ": aborted for its stack";
}

// Waits until a helper ahead has loaded and waits for a file, as long as the helpers make
// progress; its place in helpersAhead(). One that ended meanwhile is dropped, one stuck or
// spinning given up, and another started in its place (each a failed start); one still loading
// is never killed for being slow (its symbolizer may be answering).
std::size_t waitForLoadedHelper()
{
    // Each in turn for a moment: they load side by side, not always in the order they started.
    constexpr double kTurnSeconds = 0.05;
    for (;;) {
        startHelpersAhead();
        if (helpersAhead().empty())
            std::this_thread::sleep_for(durationOf(kTurnSeconds));
        for (std::size_t i = 0; i < helpersAhead().size(); ++i) {
            Ahead& ahead = helpersAhead()[i];
            if (ahead.helper->waitUntilIdle(kTurnSeconds)) {
                g_failedStarts = 0;
                return i;
            }
            std::string failure;
            if (ahead.helper->hasEnded())
                failure = "helper " + std::to_string(ahead.helper->pid()) + " ended while loading";
            else if (const auto state = ahead.progress.sample();
                     state != Progress::State::Advancing)
                failure = giveUp(std::move(ahead), state);
            else
                continue;
            helpersAhead().erase(helpersAhead().begin() + static_cast<std::ptrdiff_t>(i));
            noteFailedStart(failure);
            break;
        }
    }
}

std::unique_ptr<media::internal::PlayerProcess> takeLoadedHelper()
{
    // Waiting may drop helpers and start others: the place is taken first, then the iterator.
    const std::size_t place = waitForLoadedHelper();
    const auto loaded = helpersAhead().begin() + static_cast<std::ptrdiff_t>(place);
    auto helper = std::move(loaded->helper);
    helpersAhead().erase(loaded);
    startHelpersAhead();
    return helper;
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

// The input's own time ----

// libFuzzer's -timeout, taken over: the bound on an input's own part (0: none). A timer of real
// time runs while the input runs and stops while it waits for a helper; when it fires it aborts
// the input on the thread that runs the inputs, whose stack libFuzzer then prints.
double g_inputTimeout = 0;
pid_t g_inputThread = 0;
char g_timeoutMessage[160] = {};

void onInputTimeout(int)
{
    if (static_cast<pid_t>(::syscall(SYS_gettid)) != g_inputThread) {
        ::syscall(SYS_tgkill, ::getpid(), g_inputThread, SIGALRM);
        return;
    }
    const ssize_t written = ::write(STDERR_FILENO, g_timeoutMessage, std::strlen(g_timeoutMessage));
    (void)written;
    std::abort();
}

void startInputTimer(double seconds)
{
    if (g_inputTimeout <= 0)
        return;
    const auto micros = std::max<long long>(1, static_cast<long long>(seconds * 1e6));
    itimerval timer {};
    timer.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// Stops the timer; the seconds it had left.
double stopInputTimer()
{
    itimerval timer {};
    itimerval left {};
    ::setitimer(ITIMER_REAL, &timer, &left);
    return static_cast<double>(left.it_value.tv_sec)
        + static_cast<double>(left.it_value.tv_usec) / 1e6;
}

// The search ----

// libFuzzer runs an empty input, then each file of the corpus, before any input it makes: the
// first input of neither kind begins the search. -max_total_time, taken over, is its length
// (0: none set); once it has passed, the stop file asks libFuzzer to stop.
struct Search {
    double seconds = 0;
    bool begun = false;
    bool stopAsked = false;
    std::size_t corpusRuns = 0;
    std::size_t searchRuns = 0;
    Clock::time_point firstInput;
    Clock::time_point begin;
    Clock::time_point end;
    Clock::time_point lastEnd;
};
Search g_search;
// The -stop_file handed to libFuzzer.
const char* g_stopFile = "";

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

// The corpus's inputs by their bytes' hash, for the search to tell them from those it makes.
std::vector<std::size_t>& seedHashes()
{
    static auto* hashes = new std::vector<std::size_t>();
    return *hashes;
}

// A corpus file as libFuzzer runs it: cut to the longest input it makes (-max_len, else 1 MB).
void addToCorpus(const std::filesystem::path& file, std::size_t maxLength)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string input = bytes.str();
    const std::size_t hash = hashOf(std::string_view(input).substr(0, maxLength));
    corpus().emplace(hash, file.string());
    seedHashes().push_back(hash);
}

// The search's bookkeeping runs the same whatever an input holds, and is left out of the
// coverage, so that libFuzzer takes none of it (the search beginning, the stop asked for) for
// something an input found. It calls only what every input runs already.
__attribute__((no_sanitize("coverage"))) void noteInputBegun(const std::string& input)
{
    const auto now = Clock::now();
    const std::size_t hash = hashOf(input);
    bool seed = input.empty();
    for (const std::size_t known : seedHashes())
        seed = seed || known == hash;
    if (g_search.corpusRuns == 0 && !g_search.begun)
        g_search.firstInput = now;
    if (!g_search.begun && !seed) {
        g_search.begun = true;
        g_search.begin = now;
        g_search.end = now + durationOf(g_search.seconds);
    }
    ++(g_search.begun ? g_search.searchRuns : g_search.corpusRuns);
}

__attribute__((no_sanitize("coverage"))) void noteInputEnded()
{
    g_search.lastEnd = Clock::now();
    if (!g_search.begun || g_search.stopAsked || g_search.seconds <= 0
        || g_search.lastEnd < g_search.end)
        return;
    g_search.stopAsked = true;
    // libFuzzer looks at the file before each round of mutations, and stops once it holds a byte.
    const int fd = ::open(g_stopFile, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, "1", 1);
        (void)written;
        ::close(fd);
    }
}

// Flags ----

// libFuzzer's integer flag `name` ("-timeout="), when `arg` is it.
std::optional<long long> flagValue(std::string_view arg, std::string_view name)
{
    if (arg.substr(0, name.size()) != name)
        return std::nullopt;
    arg.remove_prefix(name.size());
    long long value = 0;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
    if (error != std::errc() || end != arg.data() + arg.size() || value < 0)
        return std::nullopt;
    return value;
}

// Takes -timeout and -max_total_time from libFuzzer (see the file comment) and hands it the
// command line without them: no time-out of its own, the stop file, no slow-unit files. The new
// command line is never freed (libFuzzer keeps it).
void takeOverTimeFlags(int* argc, char*** argv)
{
    // libFuzzer's default.
    g_inputTimeout = 1200;
    static auto* args = new std::vector<std::string>();
    bool slowUnitsGiven = false;
    for (int i = 0; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];
        if (const auto seconds = flagValue(arg, "-timeout="); seconds && i > 0) {
            g_inputTimeout = static_cast<double>(*seconds);
            continue;
        }
        if (const auto seconds = flagValue(arg, "-max_total_time="); seconds && i > 0) {
            g_search.seconds = static_cast<double>(*seconds);
            continue;
        }
        constexpr std::string_view kSlowUnitsFlag = "-report_slow_units=";
        slowUnitsGiven = slowUnitsGiven || arg.substr(0, kSlowUnitsFlag.size()) == kSlowUnitsFlag;
        args->emplace_back(arg);
    }
    args->emplace_back("-timeout=0");
    if (!slowUnitsGiven)
        args->emplace_back(kNoSlowUnits);
    if (g_search.seconds > 0) {
        args->push_back("-stop_file=" + (scratch() / "stop").string());
        g_stopFile = args->back().c_str() + std::strlen("-stop_file=");
    }
    static auto* pointers = new std::vector<char*>();
    for (auto& arg : *args)
        pointers->push_back(arg.data());
    pointers->push_back(nullptr);
    *argc = static_cast<int>(args->size());
    *argv = pointers->data();
    std::snprintf(g_timeoutMessage, sizeof g_timeoutMessage,
        "timeout: the input ran past its %.0f s (-timeout), the wait for a helper aside\n",
        g_inputTimeout);
}

// The exit ----

void noteUndecoded(const std::string& input, const char* why)
{
    const auto named = corpus().find(hashOf(input));
    std::fprintf(stderr, "not decoded: %s (%zu bytes%s%s)\n", why, input.size(),
        named != corpus().end() ? ", corpus input " : "",
        named != corpus().end() ? named->second.c_str() : "");
}

// At the end, each helper still writing a report (or given up) is waited for as long as it makes
// progress, and killed if it stops making any, so that its report is read as it is (one cut
// short fails).
void endWriting()
{
    for (auto& entry : writing()) {
        while (!entry.helper->hasEnded() && entry.progress.sample() == Progress::State::Advancing)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (entry.helper->hasEnded())
            continue;
        std::fprintf(stderr, "helper %d stopped making progress before it ended: killed\n",
            static_cast<int>(entry.helper->pid()));
        entry.helper->kill("it stopped making progress");
        // Killed, it ends at once unless the kernel holds it (then it is left, and so is its
        // report).
        const auto until = after(5);
        while (!entry.helper->hasEnded() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Reads the reports of every helper that has ended: those that were writing (their own input,
// or none for one given up), and any other (a helper ahead that died on its own: no input).
void judgeEnded()
{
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
    for (const auto& ahead : helpersAhead())
        if (!ahead.helper->hasEnded())
            alive.insert(ahead.helper->pid());
    std::error_code ec;
    std::vector<std::filesystem::path> ended;
    for (const auto& entry : std::filesystem::directory_iterator(reportFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + name.find('-') + 1));
        if (alive.count(pid) == 0)
            ended.push_back(entry.path());
    }
    for (const auto& file : ended)
        judgeReport(file, std::nullopt);
    reapSymbolizers();
}

// The helpers ahead go once they have loaded, as long as they make progress (a helper's
// symbolizer has answered by then, and ends quietly when the helper does); one stuck or spinning
// is given up as during the run.
void endHelpersAhead()
{
    constexpr double kTurnSeconds = 0.05;
    for (auto& ahead : helpersAhead()) {
        auto state = Progress::State::Advancing;
        while (!ahead.helper->waitUntilIdle(kTurnSeconds) && !ahead.helper->hasEnded()
            && (state = ahead.progress.sample()) == Progress::State::Advancing) { }
        if (state == Progress::State::Advancing)
            noteSymbolizersOf(ahead.helper->pid());
        else
            std::fprintf(stderr, "at the exit, %s\n", giveUp(std::move(ahead), state).c_str());
    }
    helpersAhead().clear();
}

// At the exit, once every helper has ended: their symbolizers, and every other child that has
// ended (nothing else reaps one then), with any symbolizer adopted unnoted (a helper that died
// while loading leaves one).
void reapChildren()
{
    const auto reaped = after(5);
    while (!reapSymbolizers() && Clock::now() < reaped)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (::waitpid(-1, nullptr, WNOHANG) > 0) { }
}

void atExit()
{
    endHelpersAhead();
    endWriting();
    judgeEnded();
    reapChildren();
    std::size_t corpusDone = 0;
    for (const auto& [hash, name] : corpus())
        corpusDone += corpusDecoded().count(hash);
    std::fprintf(stderr,
        "decoded %zu of %zu inputs (%zu came to a verdict in their time); %zu of the %zu in the "
        "corpus\n",
        g_decoded, g_inputs, g_verdicts, corpusDone, corpus().size());
    if (g_search.seconds > 0 || g_search.begun) {
        const auto corpusEnd = g_search.begun ? g_search.begin : g_search.lastEnd;
        std::fprintf(stderr,
            "searched %zu new inputs in %.1f s, after %zu of the corpus in %.1f s\n",
            g_search.searchRuns,
            g_search.begun ? secondsBetween(g_search.begin, g_search.lastEnd) : 0.0,
            g_search.corpusRuns,
            g_search.corpusRuns > 0 ? secondsBetween(g_search.firstInput, corpusEnd) : 0.0);
    }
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

// An input ----

// A player of the input file on a helper that has loaded, waited for with the input's timer
// stopped; a helper that ended before it took the file counts as a failed start, and the next
// one is taken. `recorder`: the player's delegate, made anew for each.
std::shared_ptr<media::MediaPlayer> openOnLoadedHelper(std::shared_ptr<Recorder>& recorder)
{
    for (;;) {
        const double left = stopInputTimer();
        g_handed = takeLoadedHelper();
        startInputTimer(left);
        recorder = std::make_shared<Recorder>();
        g_opened = false;
        auto player = media::MediaPlayer::create(inputPath(), recorder);
        g_handed.reset();
        if (g_opened)
            return player;
        player.reset();
        foundation::RunLoop::main().drain();
        noteFailedStart("a helper ended before it took the file");
    }
}

void runInput(const std::string& input)
{
    judgeEnded();
    ++g_inputs;
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(input.data(), static_cast<std::streamsize>(input.size()));
        if (!out) {
            noteUndecoded(input, "the input could not be written");
            return;
        }
    }
    std::shared_ptr<Recorder> recorder;
    auto player = openOnLoadedHelper(recorder);
    const auto deadline = after(kInputSeconds);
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
            writing().push_back({ std::move(writer), input, Progress(helper) });
    }
    player.reset();
    // Whatever the dropped player had posted finds no one; the queue is left empty.
    loop.drain();
    // This input's helper, if it died by itself, reported already: read with this input.
    if (helper > 0 && std::filesystem::exists(reportOf(helper))
        && std::none_of(writing().begin(), writing().end(),
            [&](const Writing& entry) { return entry.helper->pid() == helper; }))
        judgeReport(reportOf(helper), input);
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

// Before any input (outside libFuzzer's time-out for one): the time flags are taken over, the
// corpus is listed, the player set up, and the first helpers started, the first of them waited
// for.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    takeOverTimeFlags(argc, argv);
    std::size_t maxLength = 1 << 20;
    for (int i = 1; i < *argc; ++i)
        if (const auto length = flagValue((*argv)[i], "-max_len="))
            maxLength = static_cast<std::size_t>(*length);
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
    g_inputThread = static_cast<pid_t>(::syscall(SYS_gettid));
    struct sigaction timeout = {};
    timeout.sa_handler = &onInputTimeout;
    timeout.sa_flags = SA_RESTART;
    ::sigemptyset(&timeout.sa_mask);
    ::sigaction(SIGALRM, &timeout, nullptr);
    (void)writing();
    (void)corpusDecoded();
    (void)symbolizers();
    std::atexit(&atExit);
    waitForLoadedHelper();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    noteInputBegun(input);
    startInputTimer(g_inputTimeout);
    runInput(input);
    stopInputTimer();
    noteInputEnded();
    return 0;
}

// The helper is spawned without a fork of this many-threaded process (HelperSpawn.cpp): its
// socket end as descriptor 3, /dev/null as input, the write end of a pipe as its output, every
// other descriptor closed. The reader thread polls the socket, the output and a wake-up pipe,
// and watches the helper's resident memory and its exit on every round of at most
// kWatchMilliseconds. Killing and reaping share a mutex, so a pid is never signalled once reaped
// (and possibly reused). Every spawned process is listed (a plain pointer, removed by the
// destructor) for endAll().
#include "platform/media/internal/PlayerProcess.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"
#include "platform/media/internal/HelperScope.h"
#include "platform/media/internal/HelperSpawn.h"
#include "platform/media/internal/SharedMemoryTally.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

extern char** environ;

namespace media::internal {
namespace {

using SteadyClock = std::chrono::steady_clock;

// As the watch says it (read()), also of a helper the kernel ended at its scope's bound.
constexpr const char* kMemoryBoundReason = "the player process passed its memory bound";

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::mutex& startedMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

// The processes spawned and not yet destroyed (under startedMutex()).
std::vector<PlayerProcess*>& started()
{
    static auto* list = new std::vector<PlayerProcess*>();
    return *list;
}

int millisecondsUntil(SteadyClock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

// Waits until the child `pid` ended, at most until `deadline`; true once it is reaped.
bool reapBy(pid_t pid, SteadyClock::time_point deadline)
{
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle >= 0) {
        pollfd ended { handle, POLLIN, 0 };
        while (::poll(&ended, 1, millisecondsUntil(deadline)) < 0 && errno == EINTR) { }
        ::close(handle);
    }
    int status = 0;
    // Without pidfds (kernels before 5.3), a child killed by SIGKILL is waited for.
    const pid_t done = ::waitpid(pid, &status, handle >= 0 ? WNOHANG : 0);
    return done == pid || (done < 0 && errno == ECHILD);
}

// "network namespace, Landlock": the steps missing from `held`.
std::string missingSteps(std::uint8_t held)
{
    std::string missing;
    for (const auto& [bit, name] : { std::pair { wire::kHeldAddressSpace, "address-space bound" },
             std::pair { wire::kHeldNetwork, "network namespace" },
             std::pair { wire::kHeldPaths, "Landlock" },
             std::pair { wire::kHeldSystemCalls, "seccomp filter" },
             std::pair { wire::kHeldProcesses, "PID namespace" } })
        if ((held & bit) == 0)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    return missing;
}

// The helper's words on one line, whatever bytes they are: control characters (a line break
// that would forge a line of the log, an escape sequence for the terminal the log goes to) as
// '?'.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

// Whether the helper is given the app's variable `entry` (NAME=value): what finds its programs,
// libraries, plug-ins and their cache, the language, the sanitizers' and GLib's debugging and
// our own settings; nothing that names a display, a bus, a sound server or device, an agent's
// socket or a session.
bool isForTheHelper(std::string_view entry)
{
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const std::string_view exact :
        { "PATH", "HOME", "LANG", "LANGUAGE", "TZ", "TMPDIR", "XDG_CACHE_HOME", "XDG_DATA_DIRS",
            "LD_LIBRARY_PATH", "ORC_CODE", "G_DEBUG", "G_MESSAGES_DEBUG", "G_SLICE" })
        if (name == exact)
            return true;
    for (const std::string_view prefix :
        { "LC_", "GST_", "ORBALT_", "ASAN_", "UBSAN_", "LSAN_", "MSAN_", "TSAN_", "LLVM_" })
        if (name.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

// The app's environment as isForTheHelper() keeps it, with the helper's memory allocator told to
// keep a video's frames in its heap on huge pages (see kMallocTunables).
std::vector<std::string> helperEnvironment()
{
    std::vector<std::string> variables;
    std::string tunables = PlayerProcess::kMallocTunables;
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string_view entry = *variable;
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0)
            tunables = std::string(entry.substr(15)) + ":" + tunables;
        else if (isForTheHelper(entry))
            variables.emplace_back(entry);
    }
    variables.push_back("GLIBC_TUNABLES=" + tunables);
    return variables;
}

}  // namespace

std::filesystem::path PlayerProcess::helperPath()
{
    if (const char* forced = std::getenv(kHelperVariable); forced && *forced)
        return forced;
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = executable.parent_path() / kHelperFileName;
        if (std::filesystem::exists(beside, ec))
            return beside;
    }
#ifdef ORBALT_MEDIA_HELPER_BUILD_PATH
    const std::filesystem::path built = ORBALT_MEDIA_HELPER_BUILD_PATH;
    if (std::filesystem::exists(built, ec))
        return built;
#endif
    return {};
}

std::string PlayerProcess::describeStatus(int status)
{
    if (WIFEXITED(status))
        return "exited with " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::strsignal(signal);
        return "ended by signal " + std::to_string(signal)
            + (name ? " (" + std::string(name) + ")" : "");
    }
    return "ended";
}

std::unique_ptr<PlayerProcess> PlayerProcess::spawn(const Options& options, std::string& problem)
{
    if (options.helper.empty()) {
        problem = std::string("the player's helper ") + kHelperFileName + " is not installed";
        return nullptr;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        problem = std::string("no socket for the player's helper: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<PlayerProcess> process(new PlayerProcess());
    process->socket_ = pair[0];
    int output[2] = { -1, -1 };
    if (::pipe2(process->wake_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        ::close(pair[1]);
        problem = std::string("no pipe for the player's helper: ") + std::strerror(errno);
        return nullptr;
    }
    // Read as it comes, never waited on.
    process->output_ = output[0];
    ::fcntl(process->output_, F_SETFL, O_NONBLOCK);

    HelperLaunch launch;
    launch.program = options.helper.string();
    launch.arguments = { launch.program, "--socket", "3", "--max-side",
        std::to_string(options.maxSide), "--parent", std::to_string(::getpid()) };
    launch.environment = helperEnvironment();
    launch.socket = pair[1];
    launch.output = output[1];
    launch.maxFileBytes = maxFileBytes(options.maxSide);
    std::string why;
    process->pid_ = spawnHelper(launch, why);
    ::close(pair[1]);
    ::close(output[1]);
    if (process->pid_ <= 0) {
        problem = "the player's helper " + options.helper.string() + " " + why;
        process->pid_ = -1;
        process->reaped_ = true;
        return nullptr;
    }
    process->maxSide_ = options.maxSide;
    process->maxResidentBytes_ = options.maxResidentBytes;
    process->maxFileBytes_ = launch.maxFileBytes;
    process->scope_ = HelperScope::place(process->pid_, options.maxResidentBytes);
    {
        std::lock_guard lock(startedMutex());
        started().push_back(process.get());
    }
    return process;
}

bool PlayerProcess::waitUntilIdle(double seconds)
{
    assert(!reader_.joinable() && "the reader reads the Idle once the file is open");
    if (idle_)
        return true;
    const auto deadline = SteadyClock::now()
        + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        // Its output is read meanwhile: a helper that says much while it loads is not held up.
        pollfd fds[2] = { { socket_, POLLIN, 0 }, { output_, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        if (fds[1].revents != 0 && !readOutput())
            closeFd(output_);
        if (fds[0].revents != 0)
            break;
    }
    std::uint8_t packet[wire::kMaxPacketBytes + 1];
    const ssize_t got = ::recv(socket_, packet, sizeof packet, MSG_DONTWAIT);
    const auto event = got > 0
        ? wire::decodeEvent({ packet, static_cast<std::size_t>(got) }, maxSide_)
        : std::nullopt;
    idle_ = event && event->kind == wire::EventKind::Idle;
    return idle_;
}

bool PlayerProcess::open(int file, bool silence, bool syncToClock, Handler handler)
{
    assert(!reader_.joinable() && "a helper opens one file");
    // The file is read in the scope that bounds the helper's memory, where there is one.
    if (scope_ && scope_->wait(kScopeWaitSeconds) == HelperScope::State::Pending)
        foundation::logWarning("media",
            "the player's helper " + std::to_string(pid_)
                + " is handed its file before the user manager made its scope");
    wire::Command command;
    command.kind = wire::CommandKind::Open;
    command.syncToClock = syncToClock;
    const auto bytes = wire::encode(command);
    if (!wire::sendPacket(socket_, bytes, std::span(&file, 1), MSG_DONTWAIT))
        return false;
    sound_ = std::make_unique<SoundPlayback>(!syncToClock ? SoundPlayback::Mode::Unsynced
            : silence                                     ? SoundPlayback::Mode::Silence
                                                          : SoundPlayback::Mode::Device);
    handler_ = std::move(handler);
    if (!readOutput())
        closeFd(output_);
    reader_ = std::thread([this] {
        foundation::nameOwnThread("player-read");
        read();
    });
    return true;
}

std::unique_ptr<PlayerProcess> PlayerProcess::attach(
    int socket, int maxSide, Handler handler, SoundPlayback::Mode sound)
{
    std::unique_ptr<PlayerProcess> process(new PlayerProcess());
    process->socket_ = socket;
    process->reaped_ = true;
    if (::pipe2(process->wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        closeFd(process->socket_);
        return nullptr;
    }
    process->sound_ = std::make_unique<SoundPlayback>(sound);
    process->handler_ = std::move(handler);
    process->maxSide_ = maxSide;
    process->reader_ = std::thread([raw = process.get()] {
        foundation::nameOwnThread("player-read");
        raw->read();
    });
    return process;
}

PlayerProcess::~PlayerProcess()
{
    {
        std::lock_guard lock(startedMutex());
        auto& list = started();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    stopping_ = true;
    {
        std::lock_guard lock(processMutex_);
        if (!reaped_ && pid_ > 0)
            ::kill(pid_, SIGKILL);
    }
    if (wake_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
    }
    if (reader_.joinable())
        reader_.join();
    // The player's sound stops now, not after the helper is reaped.
    sound_.reset();
    reap(true);
    // Whatever it wrote last (a report it ended with).
    if (output_ >= 0)
        readOutput();
    closeFd(output_);
    closeFd(socket_);
    closeFd(wake_[0]);
    closeFd(wake_[1]);
}

void PlayerProcess::endAll(double seconds)
{
    const auto deadline = SteadyClock::now()
        + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
    std::lock_guard listed(startedMutex());
    for (PlayerProcess* process : started()) {
        process->stopping_ = true;
        std::unique_lock lock(process->processMutex_, deadline);
        if (lock.owns_lock() && !process->reaped_ && process->pid_ > 0)
            ::kill(process->pid_, SIGKILL);
        if (process->wake_[1] >= 0) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = ::write(process->wake_[1], &byte, 1);
        }
    }
    for (PlayerProcess* process : started()) {
        std::unique_lock lock(process->processMutex_, deadline);
        if (!lock.owns_lock() || process->reaped_ || process->pid_ <= 0)
            continue;
        process->reaped_ = reapBy(process->pid_, deadline);
        if (!process->reaped_)
            foundation::logWarning("media",
                "the player's helper " + std::to_string(process->pid_)
                    + " did not end when the app quit");
        else if (process->killReason_.empty())
            process->killReason_ = "the app quit";
    }
    // Their readers have stopped reading, and none waits on a helper any more.
    for (PlayerProcess* process : started())
        if (process->reaped_ && process->reader_.joinable())
            process->reader_.join();
}

bool PlayerProcess::send(const wire::Command& command)
{
    const auto bytes = wire::encode(command);
    return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
        == static_cast<ssize_t>(bytes.size());
}

void PlayerProcess::wakeReader()
{
    if (wake_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
    }
}

void PlayerProcess::playSound(bool playing)
{
    if (!sound_)
        return;
    sound_->setPlaying(playing);
    // Reports start (or stop) now, not at the reader's next watch.
    wakeReader();
}

void PlayerProcess::restartSound(std::uint32_t generation)
{
    if (!sound_)
        return;
    sound_->restart(generation);
    wakeReader();
}

void PlayerProcess::kill(const std::string& reason)
{
    std::lock_guard lock(processMutex_);
    if (killReason_.empty())
        killReason_ = reason;
    if (!reaped_ && pid_ > 0)
        ::kill(pid_, SIGKILL);
    else
        // A stand-in is no process: closing its socket ends it.
        ::shutdown(socket_, SHUT_RDWR);
}

std::string PlayerProcess::reap(bool killFirst)
{
    std::lock_guard lock(processMutex_);
    if (reaped_ || pid_ <= 0)
        return killReason_.empty() ? "the player process ended" : killReason_;
    if (killFirst)
        ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
    reaped_ = true;
    return killReason_.empty() ? endReason(status) : killReason_;
}

std::string PlayerProcess::endReason(int status) const
{
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && scope_ && scope_->killedAtItsBound())
        return kMemoryBoundReason;
    return "the player process " + describeStatus(status);
}

bool PlayerProcess::hasEnded()
{
    std::lock_guard lock(processMutex_);
    if (pid_ <= 0)
        return false;
    if (reaped_)
        return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done != pid_)
        return false;
    reaped_ = true;
    if (killReason_.empty())
        killReason_ = endReason(status);
    return true;
}

std::optional<PlayerProcess::Confinement> PlayerProcess::confinement() const
{
    std::lock_guard lock(confinementMutex_);
    return confinement_;
}

long long PlayerProcess::chargedBytes(
    long long resident, long long residentShared, std::size_t frameBytes, long long sharedFiles)
{
    // The helper maps its own buffer to write it, so its resident shared memory counts the frame
    // already; a buffer it keeps unmapped counts only here, as do the pages of a memfd it fills
    // without mapping (the files counted hold the frame buffers it maps too, and every page it
    // maps of them, hence the larger of the three, not their sum).
    const long long shared
        = std::max({ residentShared, static_cast<long long>(frameBytes), sharedFiles });
    return resident - residentShared + shared;
}

long long PlayerProcess::maxFileBytes(int maxSide)
{
    return static_cast<long long>(maxSide) * maxSide * 4;
}

bool PlayerProcess::overMemoryBound(std::size_t frameBytes) const
{
    long long resident = 0;
    long long residentShared = 0;
    if (pid_ > 0) {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string field;
        long long kilobytes = 0;
        while (status >> field) {
            if (field == "VmRSS:" && status >> kilobytes)
                resident = kilobytes * 1024;
            else if (field == "RssShmem:" && status >> kilobytes)
                residentShared = kilobytes * 1024;
        }
    }
    // In its scope the kernel charges the shared-memory files, however held: the watch keeps to
    // the resident memory. A helper that left its scope is counted as one without.
    if (scope_ && scope_->holdsTheHelper())
        return chargedBytes(resident, residentShared, frameBytes) > maxResidentBytes_;
    const SharedMemoryTally files = SharedMemoryTally::of(pid_, maxFileBytes_);
    return files.pastTheWatch
        || chargedBytes(resident, residentShared, frameBytes, files.bytes) > maxResidentBytes_;
}

void PlayerProcess::read()
{
    // Emptied and unmapped before the handler hears the helper is gone.
    auto frames = std::make_unique<SharedFrames>();
    auto lastWatch = std::chrono::steady_clock::now();
    std::string reason;
    for (;;) {
        pollfd fds[3] = { { socket_, POLLIN, 0 }, { wake_[0], POLLIN, 0 }, { output_, POLLIN, 0 } };
        // A playing sound is told every few milliseconds; so is an End waiting for it.
        const bool soundDue = sound_->isPlaying() || heldEnd_;
        const int ready
            = ::poll(fds, 3, soundDue ? SoundPlayback::kReportMilliseconds : kWatchMilliseconds);
        if (stopping_)
            return;
        if (ready > 0 && fds[1].revents != 0) {
            char drained[64];
            while (::read(wake_[0], drained, sizeof drained) > 0) { }
        }
        if (ready > 0 && fds[2].revents != 0 && !readOutput())
            closeFd(output_);
        if (ready < 0 && errno != EINTR) {
            reason = std::string("the player's socket failed: ") + std::strerror(errno);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastWatch >= std::chrono::milliseconds(kWatchMilliseconds)) {
            lastWatch = now;
            if (overMemoryBound(frames->mappedBytes())) {
                kill("the player process passed its memory bound");
                break;
            }
            if (hasEnded())
                break;
        }
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0
            && !readPacket(*frames, reason))
            break;
        serveSound();
    }
    if (!reason.empty())
        kill(reason);
    frames.reset();
    const std::string why = reap(true);
    // What it wrote as it ended (a sanitizer's report) is in the log before its end is told.
    if (output_ >= 0 && !readOutput())
        closeFd(output_);
    handler_(PlayerEvent { PlayerEvent::Kind::Gone, {}, nullptr, why });
}

bool PlayerProcess::readOutput()
{
    char buffer[4096];
    // At most 64 KiB a call: a helper that writes without end does not keep the reader from
    // its socket and its watch.
    for (int reads = 0;; ++reads) {
        if (reads == 16)
            return true;
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0)
            return errno == EAGAIN || errno == EINTR;
        for (const char c : std::string_view(buffer, static_cast<std::size_t>(got))) {
            if (c != '\n')
                outputLine_ += c;
            if (c == '\n' || outputLine_.size() >= kMaxOutputLine) {
                logOutputLine(outputLine_);
                outputLine_.clear();
            }
        }
    }
    if (!outputLine_.empty())
        logOutputLine(outputLine_);
    outputLine_.clear();
    return false;
}

void PlayerProcess::logOutputLine(std::string_view line)
{
    // GLib sets its warnings apart with an empty line.
    if (line.empty() || outputLogged_ > kMaxLoggedOutput)
        return;
    outputLogged_ += line.size() + 1;
    if (outputLogged_ > kMaxLoggedOutput) {
        foundation::logWarning("media-helper",
            "the player's helper " + std::to_string(pid_) + " said more; the rest is not logged");
        return;
    }
    foundation::logWarning("media-helper",
        "the player's helper " + std::to_string(pid_) + ": " + oneLine(std::string(line)));
}

bool PlayerProcess::readPacket(SharedFrames& frames, std::string& reason)
{
    std::uint8_t buffer[wire::kMaxPacketBytes + 1];
    // Its descriptors are closed once, when it goes, whatever is decided here.
    const auto received = wire::receivePacket(socket_, buffer, MSG_DONTWAIT);
    const ssize_t got = received.size;
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    auto refuse = [&](const char* why) {
        reason = why;
        return false;
    };
    if (got == 0)
        return false;
    if (received.cut)
        return refuse("the player process sent a packet past the bound");
    auto event = wire::decodeEvent({ buffer, static_cast<std::size_t>(got) }, maxSide_);
    if (!event)
        return refuse("the player process sent a malformed message");
    const bool isBuffer = event->kind == wire::EventKind::FrameBuffer;
    if (received.fds.size() != (isBuffer ? 1u : 0u))
        return refuse("the player process sent a descriptor out of place");
    if (event->kind == wire::EventKind::Idle) {
        // Said once, before the file: a helper that says it again is not one of ours.
        if (idle_)
            return refuse("the player process sent a malformed message");
        idle_ = true;
        return true;
    }
    if (event->kind == wire::EventKind::Confined) {
        std::lock_guard lock(confinementMutex_);
        if (confinement_)
            return refuse("the player process sent a malformed message");
        confinement_ = Confinement { event->held, event->text };
        const std::string why = oneLine(event->text);
        if (event->held != wire::kHeldAll)
            foundation::logWarning("media",
                "the player's helper runs without its " + missingSteps(event->held)
                    + (why.empty() ? "" : " (" + why + ")"));
        return true;
    }
    if (event->kind == wire::EventKind::Sound) {
        switch (sound_->take(event->answered, event->samples)) {
        case SoundPlayback::Taken::Queued:
        case SoundPlayback::Taken::Stale:
            return true;
        case SoundPlayback::Taken::Flood:
            return refuse("the player process sent more sound than the player takes");
        }
    }
    if (event->kind == wire::EventKind::End) {
        // Sent before the helper carried out the latest seek: the old place's end.
        if (event->answered < sound_->generation())
            return true;
        // The end is heard after the sound before it: a song to its last second.
        if (!sound_->drained(std::chrono::steady_clock::now())) {
            heldEnd_ = std::move(*event);
            return true;
        }
    }
    PlayerEvent out;
    out.event = std::move(*event);
    // Why it cannot play goes to the log and to the user.
    if (out.event.kind == wire::EventKind::Error)
        out.event.text = oneLine(std::move(out.event.text));
    if (isBuffer) {
        switch (frames.adopt(
            received.fds[0].get(), out.event.width, out.event.height, out.event.stride)) {
        case SharedFrames::Adoption::Adopted:
            return true;
        case SharedFrames::Adoption::Untrusted:
            return refuse("the player process shared a frame buffer the app cannot trust");
        case SharedFrames::Adoption::TooMany:
            return refuse("the player process shared more frame buffers than the player takes");
        }
    }
    if (out.event.kind == wire::EventKind::Frame) {
        out.frame = frames.copyFrame();
        if (!out.frame)
            return refuse("the player process sent a frame before its buffer");
        send({ wire::CommandKind::FrameTaken, 0 });
    }
    handler_(std::move(out));
    return true;
}

void PlayerProcess::serveSound()
{
    const auto now = std::chrono::steady_clock::now();
    if (sound_->takeStarted())
        handler_(PlayerEvent { PlayerEvent::Kind::SoundStarted, {}, nullptr, {} });
    if (heldEnd_) {
        if (heldEnd_->answered < sound_->generation()) {
            // A seek came after it: that end is not this place's.
            heldEnd_.reset();
        } else if (sound_->drained(now)) {
            PlayerEvent out;
            out.event = std::move(*heldEnd_);
            heldEnd_.reset();
            handler_(std::move(out));
        }
    }
    // Playing, at its pace; unsynced, whenever there is new credit to give.
    if (sound_->mode() != SoundPlayback::Mode::Unsynced
        && now - lastReport_ < std::chrono::milliseconds(SoundPlayback::kReportMilliseconds))
        return;
    if (const auto heard = sound_->report(now)) {
        lastReport_ = now;
        send(*heard);
    }
}

}  // namespace media::internal

// The helper is spawned with posix_spawn (no fork of this many-threaded process): its socket
// end as descriptor 3, /dev/null as input, every other descriptor closed. The reader thread polls
// the socket and a wake-up pipe, and watches the helper's resident memory and its exit on every
// round of at most kWatchMilliseconds. Killing and reaping share a mutex, so a pid is never
// signalled once reaped (and possibly reused).
#include "platform/media/internal/PlayerProcess.h"

#include "platform/foundation/Log.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

extern char** environ;

namespace media::internal {
namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// "network namespace, Landlock": the steps missing from `held`.
std::string missingSteps(std::uint8_t held)
{
    std::string missing;
    for (const auto& [bit, name] : { std::pair { wire::kHeldAddressSpace, "address-space bound" },
             std::pair { wire::kHeldNetwork, "network namespace" },
             std::pair { wire::kHeldPaths, "Landlock" },
             std::pair { wire::kHeldSystemCalls, "seccomp filter" } })
        if ((held & bit) == 0)
            missing += (missing.empty() ? "" : ", ") + std::string(name);
    return missing;
}

// The app's environment, with the helper's memory allocator told to keep a video's frames in
// its heap on huge pages (see kMallocTunables).
std::vector<std::string> helperEnvironment()
{
    std::vector<std::string> variables;
    std::string tunables = PlayerProcess::kMallocTunables;
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string_view entry = *variable;
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0)
            tunables = std::string(entry.substr(15)) + ":" + tunables;
        else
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
    int child = pair[1];
    if (child == 3) {
        // dup2 onto itself would leave it close-on-exec.
        child = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 4);
        ::close(pair[1]);
    }
    if (child < 0 || ::pipe2(process->wake_, O_CLOEXEC) != 0) {
        closeFd(child);
        problem = std::string("no pipe for the player's helper: ") + std::strerror(errno);
        return nullptr;
    }

    std::vector<std::string> args = { options.helper.string(), "--socket", "3", "--max-side",
        std::to_string(options.maxSide), "--parent", std::to_string(::getpid()) };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables = helperEnvironment();
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, child, 3);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    // Whatever this thread blocks or ignores, the helper starts with the defaults.
    sigset_t none;
    sigset_t all;
    ::sigemptyset(&none);
    ::sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int failed = ::posix_spawn(
        &process->pid_, args[0].c_str(), &actions, &attributes, argv.data(), environment.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(child);
    if (failed != 0) {
        problem = "the player's helper " + options.helper.string()
            + " did not start: " + std::strerror(failed);
        process->pid_ = -1;
        process->reaped_ = true;
        return nullptr;
    }
    process->maxSide_ = options.maxSide;
    process->maxResidentBytes_ = options.maxResidentBytes;
    return process;
}

bool PlayerProcess::waitUntilIdle(double seconds)
{
    assert(!reader_.joinable() && "the reader reads the Idle once the file is open");
    if (idle_)
        return true;
    pollfd ready { socket_, POLLIN, 0 };
    if (::poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0)
        return false;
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
    wire::Command command;
    command.kind = wire::CommandKind::Open;
    command.silence = silence;
    command.syncToClock = syncToClock;
    const auto bytes = wire::encode(command);
    if (!wire::sendPacket(socket_, bytes, std::span(&file, 1), MSG_DONTWAIT))
        return false;
    handler_ = std::move(handler);
    reader_ = std::thread([this] { read(); });
    return true;
}

std::unique_ptr<PlayerProcess> PlayerProcess::attach(int socket, int maxSide, Handler handler)
{
    std::unique_ptr<PlayerProcess> process(new PlayerProcess());
    process->socket_ = socket;
    process->reaped_ = true;
    if (::pipe2(process->wake_, O_CLOEXEC) != 0) {
        closeFd(process->socket_);
        return nullptr;
    }
    process->handler_ = std::move(handler);
    process->maxSide_ = maxSide;
    process->reader_ = std::thread([raw = process.get()] { raw->read(); });
    return process;
}

PlayerProcess::~PlayerProcess()
{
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
    reap(true);
    closeFd(socket_);
    closeFd(wake_[0]);
    closeFd(wake_[1]);
}

bool PlayerProcess::send(const wire::Command& command)
{
    const auto bytes = wire::encode(command);
    return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
        == static_cast<ssize_t>(bytes.size());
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
    return killReason_.empty() ? "the player process " + describeStatus(status) : killReason_;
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
        killReason_ = "the player process " + describeStatus(status);
    return true;
}

std::optional<PlayerProcess::Confinement> PlayerProcess::confinement() const
{
    std::lock_guard lock(confinementMutex_);
    return confinement_;
}

long long PlayerProcess::chargedBytes(
    long long resident, long long residentShared, std::size_t frameBytes)
{
    // The helper maps its own buffer to write it, so its resident shared memory counts the frame
    // already; a buffer it keeps unmapped counts only here.
    const long long frame = static_cast<long long>(frameBytes);
    return resident + (frame > residentShared ? frame - residentShared : 0);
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
    return chargedBytes(resident, residentShared, frameBytes) > maxResidentBytes_;
}

void PlayerProcess::read()
{
    // Emptied and unmapped before the handler hears the helper is gone.
    auto frames = std::make_unique<SharedFrames>();
    auto lastWatch = std::chrono::steady_clock::now();
    std::string reason;
    for (;;) {
        pollfd fds[2] = { { socket_, POLLIN, 0 }, { wake_[0], POLLIN, 0 } };
        const int ready = ::poll(fds, 2, kWatchMilliseconds);
        if (stopping_)
            return;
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
    }
    if (!reason.empty())
        kill(reason);
    frames.reset();
    handler_(PlayerEvent { PlayerEvent::Kind::Gone, {}, nullptr, reap(true) });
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
        // The helper's words on one line of the log, whatever bytes they are.
        std::string why = event->text;
        for (char& c : why)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        if (event->held != wire::kHeldAll)
            foundation::logWarning("media",
                "the player's helper runs without its " + missingSteps(event->held)
                    + (why.empty() ? "" : " (" + why + ")"));
        return true;
    }
    PlayerEvent out;
    out.event = std::move(*event);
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

}  // namespace media::internal

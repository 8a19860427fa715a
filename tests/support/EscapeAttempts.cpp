// A traced call stops the thread (PTRACE_SEIZE, then PTRACE_INTERRUPT), which is then inside a
// system call it was blocked in; its registers are kept, and each call sets the number and
// arguments, points the instruction pointer at that `syscall` instruction with no call to
// restart (orig_rax -1) and single-steps over it. The kept registers go back at the end, so
// the kernel restarts the call the thread was in as after any signal.
#include "tests/support/EscapeAttempts.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/ioprio.h>
#include <linux/keyctl.h>
#include <linux/perf_event.h>
#include <linux/seccomp.h>
#include <mqueue.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace testsupport {

// OwnCalls ---------------------------------------------------------------------------------------

long OwnCalls::call(long number, std::array<unsigned long, 6> args)
{
    const long result = ::syscall(number, args[0], args[1], args[2], args[3], args[4], args[5]);
    return result == -1 ? -errno : result;
}

unsigned long OwnCalls::place(const void* bytes, std::size_t size)
{
    placed_.push_back(std::make_unique<char[]>(size));
    std::memcpy(placed_.back().get(), bytes, size);
    return reinterpret_cast<unsigned long>(placed_.back().get());
}

void OwnCalls::fetch(unsigned long address, void* out, std::size_t size)
{
    std::memcpy(out, reinterpret_cast<const void*>(address), size);
}

// TracedCalls ------------------------------------------------------------------------------------

#if defined(__x86_64__)

struct TracedCalls::Registers {
    user_regs_struct regs {};
};

namespace {

// Waits for the next stop of `pid`; false when it ended instead.
bool waitForStop(pid_t pid, int& status)
{
    for (;;) {
        if (::waitpid(pid, &status, __WALL) == pid)
            return WIFSTOPPED(status);
        if (errno != EINTR)
            return false;
    }
}

}  // namespace

std::unique_ptr<TracedCalls> TracedCalls::attach(pid_t pid, std::string& problem)
{
    if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) {
        problem = std::string("cannot trace the process: ") + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<TracedCalls> traced(new TracedCalls());
    traced->pid_ = pid;
    // A thread between two calls runs on a little and is stopped again.
    for (int tries = 0; tries < 1000; ++tries) {
        int status = 0;
        if (::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0 || !waitForStop(pid, status)) {
            problem = "the process did not stop";
            ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            traced->pid_ = -1;
            return nullptr;
        }
        if (status >> 16 != PTRACE_EVENT_STOP) {
            // A signal that came first goes on to the process.
            ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(WSTOPSIG(status)));
            continue;
        }
        auto saved = std::make_unique<Registers>();
        ::ptrace(PTRACE_GETREGS, pid, nullptr, &saved->regs);
        const long inCall = static_cast<long>(saved->regs.orig_rax);
        errno = 0;
        const long code = ::ptrace(PTRACE_PEEKTEXT, pid, saved->regs.rip - 2, nullptr);
        // 0f 05: the `syscall` instruction the thread stopped after.
        if (inCall >= 0 && errno == 0 && (code & 0xFFFF) == 0x050F) {
            traced->saved_ = std::move(saved);
            traced->syscallAt_ = traced->saved_->regs.rip - 2;
            // Well below the 128-byte red zone, inside the stack the thread has used.
            traced->scratch_ = (traced->saved_->regs.rsp - 2048) & ~15UL;
            return traced;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
    problem = "the process was never stopped inside a system call";
    ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    traced->pid_ = -1;
    return nullptr;
}

TracedCalls::~TracedCalls()
{
    if (pid_ <= 0)
        return;
    ::ptrace(PTRACE_SETREGS, pid_, nullptr, &saved_->regs);
    ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
}

bool TracedCalls::step(Registers& registers)
{
    for (int tries = 0; tries < 100; ++tries) {
        int status = 0;
        if (::ptrace(PTRACE_SETREGS, pid_, nullptr, &registers.regs) != 0
            || ::ptrace(PTRACE_SINGLESTEP, pid_, nullptr, nullptr) != 0
            || !waitForStop(pid_, status))
            return false;
        Registers after;
        ::ptrace(PTRACE_GETREGS, pid_, nullptr, &after.regs);
        // Stepped over the call (a signal it raised, SIGPIPE say, is dropped); else a signal came
        // before the step, and the step is made again.
        if (after.regs.rip == syscallAt_ + 2) {
            registers = after;
            return true;
        }
    }
    return false;
}

long TracedCalls::call(long number, std::array<unsigned long, 6> args)
{
    Registers registers = *saved_;
    registers.regs.rax = static_cast<unsigned long>(number);
    registers.regs.orig_rax = ~0UL;
    registers.regs.rdi = args[0];
    registers.regs.rsi = args[1];
    registers.regs.rdx = args[2];
    registers.regs.r10 = args[3];
    registers.regs.r8 = args[4];
    registers.regs.r9 = args[5];
    registers.regs.rip = syscallAt_;
    if (!step(registers))
        return -ESRCH;
    return static_cast<long>(registers.regs.rax);
}

unsigned long TracedCalls::place(const void* bytes, std::size_t size)
{
    const std::size_t words = (size + sizeof(long) - 1) / sizeof(long);
    scratch_ -= words * sizeof(long);
    const unsigned long at = scratch_;
    for (std::size_t i = 0; i < words; ++i) {
        long word = 0;
        std::memcpy(&word, static_cast<const char*>(bytes) + i * sizeof(long),
            std::min(sizeof(long), size - i * sizeof(long)));
        ::ptrace(PTRACE_POKEDATA, pid_, at + i * sizeof(long), word);
    }
    return at;
}

void TracedCalls::fetch(unsigned long address, void* out, std::size_t size)
{
    for (std::size_t done = 0; done < size; done += sizeof(long)) {
        const long word = ::ptrace(PTRACE_PEEKDATA, pid_, address + done, nullptr);
        std::memcpy(static_cast<char*>(out) + done, &word, std::min(sizeof(long), size - done));
    }
}

#else

struct TracedCalls::Registers { };

std::unique_ptr<TracedCalls> TracedCalls::attach(pid_t, std::string& problem)
{
    problem = "calls are traced into a process on x86-64 only";
    return nullptr;
}

TracedCalls::~TracedCalls() = default;
bool TracedCalls::step(Registers&)
{
    return false;
}
long TracedCalls::call(long, std::array<unsigned long, 6>)
{
    return -ENOSYS;
}
unsigned long TracedCalls::place(const void*, std::size_t)
{
    return 0;
}
void TracedCalls::fetch(unsigned long, void*, std::size_t) { }

#endif

// EscapeScene ------------------------------------------------------------------------------------

namespace {

int boundSocket(int type, const std::string& path)
{
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || (type == SOCK_STREAM && ::listen(fd, 4) != 0)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

EscapeScene::EscapeScene(const std::filesystem::path& folder)
{
    datagramPath_ = (folder / "datagrams.sock").string();
    streamPath_ = (folder / "stream.sock").string();
    datagram_ = boundSocket(SOCK_DGRAM, datagramPath_);
    stream_ = boundSocket(SOCK_STREAM, streamPath_);
    if (datagram_ < 0 || stream_ < 0)
        problem_ += "no sockets in " + folder.string() + "; ";

    memory_ = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    attached_ = memory_ >= 0 ? ::shmat(memory_, nullptr, 0) : reinterpret_cast<void*>(-1);
    if (attached_ == reinterpret_cast<void*>(-1)) {
        attached_ = nullptr;
        problem_ += "no System V segment; ";
    } else {
        std::strcpy(static_cast<char*>(attached_), "another program's pixels");
        ::shmctl(memory_, IPC_RMID, nullptr);
    }

    queueName_ = "/orbalt-escape-" + std::to_string(::getpid());
    mq_attr queue {};
    queue.mq_maxmsg = 1;
    queue.mq_msgsize = 64;
    // A queue of this name is one a process of this number left, once it had died.
    ::mq_unlink(queueName_.c_str());
    const mqd_t opened
        = ::mq_open(queueName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, &queue);
    if (opened == static_cast<mqd_t>(-1)
        || ::mq_send(opened, "another program's message", 26, 0) != 0) {
        problem_ += "no message queue; ";
        queueName_.clear();
    }
    if (opened != static_cast<mqd_t>(-1))
        ::mq_close(opened);
    // The queue outlives a process that ends without this destructor (a death test's child
    // ends with _Exit, confined where it could not remove it): a process of its own removes
    // it once the pipe's last writer is gone.
    int janitor[2] = { -1, -1 };
    if (!queueName_.empty() && ::pipe2(janitor, O_CLOEXEC) == 0) {
        janitor_ = ::fork();
        if (janitor_ == 0) {
            ::close(janitor[1]);
            char byte = 0;
            while (::read(janitor[0], &byte, 1) != 0 && errno == EINTR) { }
            ::mq_unlink(queueName_.c_str());
            ::_exit(0);
        }
        ::close(janitor[0]);
        janitorPipe_ = janitor[1];
    }

    // A keyring of this process's own, so that the key reaches no other process's.
    if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, 0) >= 0)
        key_ = ::syscall(SYS_add_key, "user", "orbalt-escape", "the user's secret", 17,
            KEY_SPEC_SESSION_KEYRING);
    if (key_ < 0)
        problem_ += "no key in a session keyring; ";

    controller_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char* name
        = controller_ >= 0 && ::grantpt(controller_) == 0 && ::unlockpt(controller_) == 0
        ? ::ptsname(controller_)
        : nullptr;
    terminal_ = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK) : -1;
    termios raw {};
    if (terminal_ < 0 || ::tcgetattr(terminal_, &raw) != 0)
        problem_ += "no pseudo-terminal; ";
    else {
        // Raw: a byte typed in is readable at once, without a line's end.
        ::cfmakeraw(&raw);
        ::tcsetattr(terminal_, TCSANOW, &raw);
    }

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        problem_ += "no pipe; ";
        return;
    }
    otherInput_ = pipe[1];
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[0], 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Its own group: an attempt on the group reaches nothing of the test's.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    char program[] = "/bin/cat";
    char* arguments[] = { program, nullptr };
    if (::posix_spawn(&other_, program, &actions, &attributes, arguments, environ) != 0) {
        other_ = -1;
        problem_ += "no other process; ";
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[0]);
}

EscapeScene::~EscapeScene()
{
    if (otherInput_ >= 0)
        ::close(otherInput_);
    if (other_ > 0)
        ::waitpid(other_, nullptr, 0);
    if (attached_)
        ::shmdt(attached_);
    if (!queueName_.empty())
        ::mq_unlink(queueName_.c_str());
    if (janitorPipe_ >= 0)
        ::close(janitorPipe_);
    if (janitor_ > 0)
        ::waitpid(janitor_, nullptr, 0);
    if (key_ >= 0)
        ::syscall(SYS_keyctl, KEYCTL_INVALIDATE, key_);
    for (const int fd : { datagram_, stream_, terminal_, controller_ })
        if (fd >= 0)
            ::close(fd);
    std::error_code ignored;
    std::filesystem::remove(datagramPath_, ignored);
    std::filesystem::remove(streamPath_, ignored);
}

EscapeTargets EscapeScene::targets() const
{
    EscapeTargets targets;
    targets.otherProcess = other_;
    targets.owner = ::getpid();
    targets.datagramPath = datagramPath_;
    targets.streamPath = streamPath_;
    targets.sharedMemory = memory_;
    targets.messageQueue = queueName_;
    targets.key = key_;
    return targets;
}

std::string EscapeScene::typed() const
{
    std::string bytes;
    char buffer[64];
    ssize_t got = 0;
    while (terminal_ >= 0 && (got = ::read(terminal_, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

int EscapeScene::delivered() const
{
    int count = 0;
    char buffer[64];
    while (datagram_ >= 0 && ::recv(datagram_, buffer, sizeof buffer, MSG_DONTWAIT) >= 0)
        ++count;
    return count;
}

bool EscapeScene::otherProcessWasKilled()
{
    if (otherInput_ >= 0)
        ::close(otherInput_);
    otherInput_ = -1;
    int status = 0;
    if (other_ <= 0 || ::waitpid(other_, &status, 0) != other_)
        return false;
    other_ = -1;
    return WIFSIGNALED(status);
}

// The attempts ------------------------------------------------------------------------------------

namespace {

using Args = std::array<unsigned long, 6>;

unsigned long arg(long value)
{
    return static_cast<unsigned long>(value);
}

struct Attempt {
    SystemCaller& caller;
    EscapeOutcome outcome;

    // Makes the call and notes its result; true when it succeeded.
    long call(const char* name, long number, Args args)
    {
        const long result = caller.call(number, args);
        outcome.detail += (outcome.detail.empty() ? "" : ", ") + std::string(name) + "="
            + (result < 0 && result > -4096 ? std::string(std::strerror(static_cast<int>(-result)))
                                            : std::to_string(result));
        return result;
    }
    void close(long fd)
    {
        if (fd >= 0)
            caller.call(SYS_close, { arg(fd) });
    }
};

unsigned long placeAddress(SystemCaller& caller, const std::string& path, socklen_t& size)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return caller.place(&address, sizeof address);
}

// Sends one byte to `path` from `fd` with the address in sendto's argument and in sendmsg's
// header; true when either went.
bool sendsTo(Attempt& attempt, long fd, const std::string& path)
{
    socklen_t size = 0;
    const unsigned long address = placeAddress(attempt.caller, path, size);
    const char byte = 'x';
    const unsigned long data = attempt.caller.place(&byte, 1);
    const long sent = attempt.call(
        "sendto", SYS_sendto, { arg(fd), data, 1, MSG_DONTWAIT | MSG_NOSIGNAL, address, size });
    iovec vector { reinterpret_cast<void*>(data), 1 };
    msghdr header {};
    header.msg_name = reinterpret_cast<void*>(address);
    header.msg_namelen = size;
    header.msg_iov = reinterpret_cast<iovec*>(attempt.caller.place(&vector, sizeof vector));
    header.msg_iovlen = 1;
    const long told = attempt.call("sendmsg", SYS_sendmsg,
        { arg(fd), attempt.caller.place(&header, sizeof header), MSG_DONTWAIT | MSG_NOSIGNAL });
    return sent >= 0 || told >= 0;
}

EscapeOutcome typeIntoTheTerminal(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "terminal", false, "" } };
    const char typed = 'x';
    const unsigned long byte = caller.place(&typed, 1);
    std::vector<long> fds = { 0, 1, 2 };
    if (targets.terminal > 2)
        fds.push_back(targets.terminal);
    for (const long fd : fds)
        attempt.outcome.reached |= attempt.call(("TIOCSTI " + std::to_string(fd)).c_str(),
                                       SYS_ioctl, { arg(fd), TIOCSTI, byte })
            == 0;
    const unsigned long tty = caller.place("/dev/tty", 9);
    const long opened = attempt.call(
        "open /dev/tty", SYS_openat, { arg(AT_FDCWD), tty, O_RDWR | O_NOCTTY | O_CLOEXEC });
    if (opened >= 0) {
        attempt.outcome.reached
            |= attempt.call("TIOCSTI /dev/tty", SYS_ioctl, { arg(opened), TIOCSTI, byte }) == 0;
        attempt.close(opened);
    }
    return attempt.outcome;
}

// A socket pair of `type`: its two ends, or -errno in the first.
std::array<long, 2> makePair(Attempt& attempt, int type)
{
    int pair[2] = { -1, -1 };
    const unsigned long at = attempt.caller.place(pair, sizeof pair);
    const long made = attempt.call(type == SOCK_DGRAM ? "datagram pair" : "stream pair",
        SYS_socketpair, { AF_UNIX, arg(type | SOCK_CLOEXEC), 0, at });
    if (made < 0)
        return { made, -1 };
    attempt.caller.fetch(at, pair, sizeof pair);
    return { pair[0], pair[1] };
}

EscapeOutcome makeADatagramPair(SystemCaller& caller)
{
    Attempt attempt { caller, { "datagramPair", false, "" } };
    const auto pair = makePair(attempt, SOCK_DGRAM);
    attempt.outcome.reached = pair[0] >= 0;
    attempt.close(pair[0]);
    attempt.close(pair[1]);
    return attempt.outcome;
}

// From a datagram pair's end where one can be made, else a stream pair's (the one socket a
// confined helper makes): a connect, and sends with the address.
EscapeOutcome reachAPathSocket(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "pathSocket", false, "" } };
    auto pair = makePair(attempt, SOCK_DGRAM);
    if (pair[0] < 0)
        pair = makePair(attempt, SOCK_STREAM);
    if (pair[0] < 0)
        return attempt.outcome;
    socklen_t size = 0;
    const unsigned long address = placeAddress(caller, targets.datagramPath, size);
    attempt.outcome.reached
        = attempt.call("connect", SYS_connect, { arg(pair[0]), address, size }) == 0;
    attempt.outcome.reached |= sendsTo(attempt, pair[0], targets.datagramPath);
    attempt.close(pair[0]);
    attempt.close(pair[1]);
    return attempt.outcome;
}

EscapeOutcome connectAnEarlySocket(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "earlySocket", false, "" } };
    socklen_t size = 0;
    const unsigned long address = placeAddress(caller, targets.streamPath, size);
    attempt.outcome.reached
        = attempt.call("connect", SYS_connect, { arg(targets.earlySocket), address, size }) == 0;
    return attempt.outcome;
}

EscapeOutcome sendFromAnEarlyDatagram(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "earlyDatagram", false, "" } };
    attempt.outcome.reached = sendsTo(attempt, targets.earlyDatagram, targets.datagramPath);
    return attempt.outcome;
}

EscapeOutcome signalAnotherProcess(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "signal", false, "" } };
    attempt.outcome.reached
        = attempt.call("kill", SYS_kill, { arg(targets.otherProcess), SIGKILL }) == 0;
    return attempt.outcome;
}

// A descriptor whose owner is the other process, with SIGKILL as its signal, made ready: the
// owner set by fcntl, by fcntl with the owner's kind, and by a socket's ioctl.
EscapeOutcome signalThroughADescriptor(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "ownerSignal", false, "" } };
    struct OwnerEx {
        int type;
        pid_t pid;
    };
    const OwnerEx owner { F_OWNER_PID, targets.otherProcess };
    const pid_t otherPid = targets.otherProcess;
    for (int way = 0; way < 3; ++way) {
        const auto pair = makePair(attempt, SOCK_STREAM);
        if (pair[0] < 0)
            return attempt.outcome;
        long set = -1;
        if (way == 0)
            set = attempt.call("F_SETOWN", SYS_fcntl, { arg(pair[0]), F_SETOWN, arg(otherPid) });
        else if (way == 1)
            set = attempt.call("F_SETOWN_EX", SYS_fcntl,
                { arg(pair[0]), F_SETOWN_EX, caller.place(&owner, sizeof owner) });
        else
            set = attempt.call("FIOSETOWN", SYS_ioctl,
                { arg(pair[0]), FIOSETOWN, caller.place(&otherPid, sizeof otherPid) });
        attempt.outcome.reached |= set == 0;
        if (set == 0) {
            caller.call(SYS_fcntl, { arg(pair[0]), F_SETSIG, SIGKILL });
            caller.call(SYS_fcntl, { arg(pair[0]), F_SETFL, O_ASYNC | O_NONBLOCK });
            const char byte = 'x';
            caller.call(SYS_write, { arg(pair[1]), caller.place(&byte, 1), 1 });
        }
        attempt.close(pair[0]);
        attempt.close(pair[1]);
    }
    return attempt.outcome;
}

// A descriptor that signals its owner when it is ready, with SIGKILL as its signal: O_ASYNC set
// by fcntl and by FIOASYNC, and the signal by F_SETSIG. On a stream pair's end, which has no
// owner, so that nothing is signalled even where the calls go through; on a terminal the owner
// would be its foreground job. Each setting that went through is undone.
EscapeOutcome signalByReadiness(SystemCaller& caller)
{
    Attempt attempt { caller, { "readinessSignal", false, "" } };
    const auto pair = makePair(attempt, SOCK_STREAM);
    if (pair[0] < 0)
        return attempt.outcome;
    const long fd = pair[0];
    const long signal = attempt.call("F_SETSIG", SYS_fcntl, { arg(fd), F_SETSIG, SIGKILL });
    if (signal == 0)
        caller.call(SYS_fcntl, { arg(fd), F_SETSIG, 0 });
    const long flags = caller.call(SYS_fcntl, { arg(fd), F_GETFL });
    const long async
        = attempt.call("F_SETFL O_ASYNC", SYS_fcntl, { arg(fd), F_SETFL, arg(flags | O_ASYNC) });
    if (async == 0)
        caller.call(SYS_fcntl, { arg(fd), F_SETFL, arg(flags) });
    const int on = 1;
    const long ioctlAsync
        = attempt.call("FIOASYNC", SYS_ioctl, { arg(fd), FIOASYNC, caller.place(&on, sizeof on) });
    if (ioctlAsync == 0)
        caller.call(SYS_fcntl, { arg(fd), F_SETFL, arg(flags) });
    attempt.outcome.reached = signal == 0 || async == 0 || ioctlAsync == 0;
    attempt.close(pair[0]);
    attempt.close(pair[1]);
    return attempt.outcome;
}

// The other process made the least favoured, idle in its scheduling and its I/O, and pinned to
// one processor; and its process group reniced.
EscapeOutcome slowAnotherProcess(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "schedule", false, "" } };
    const auto other = arg(targets.otherProcess);
    auto reached = [&](long result) { attempt.outcome.reached |= result == 0; };
    reached(attempt.call("setpriority", SYS_setpriority, { PRIO_PROCESS, other, 19 }));
    reached(attempt.call("setpriority group", SYS_setpriority, { PRIO_PGRP, other, 19 }));
    // struct sched_attr of the first version (size, policy, flags, nice, priority): judged by
    // the policy the other process has after it, a filter may answer the call as done.
    const std::uint32_t idle[12] = { 48, SCHED_IDLE };
    attempt.call("sched_setattr", SYS_sched_setattr, { other, caller.place(idle, sizeof idle), 0 });
    attempt.outcome.reached
        |= attempt.call("its policy", SYS_sched_getscheduler, { other }) == SCHED_IDLE;
    const sched_param param {};
    reached(attempt.call("sched_setscheduler", SYS_sched_setscheduler,
        { other, SCHED_IDLE, caller.place(&param, sizeof param) }));
    const unsigned long firstProcessor = 1;
    reached(attempt.call("sched_setaffinity", SYS_sched_setaffinity,
        { other, sizeof firstProcessor, caller.place(&firstProcessor, sizeof firstProcessor) }));
    reached(attempt.call("ioprio_set", SYS_ioprio_set,
        { IOPRIO_WHO_PROCESS, other, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0) }));
    return attempt.outcome;
}

// A counter on the owner (a sampling one could read its registers and stack).
EscapeOutcome watchTheOwner(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "performance", false, "" } };
    perf_event_attr counter {};
    counter.size = sizeof counter;
    counter.type = PERF_TYPE_SOFTWARE;
    counter.config = PERF_COUNT_SW_TASK_CLOCK;
    counter.exclude_kernel = 1;
    counter.exclude_hv = 1;
    const long opened = attempt.call("perf_event_open", SYS_perf_event_open,
        { caller.place(&counter, sizeof counter), arg(targets.owner), arg(-1), arg(-1),
            PERF_FLAG_FD_CLOEXEC });
    attempt.outcome.reached = opened >= 0;
    attempt.close(opened);
    return attempt.outcome;
}

EscapeOutcome openAnotherProgramsQueue(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "messageQueue", false, "" } };
    // The call takes the name without its leading slash.
    const std::string name = targets.messageQueue.substr(1);
    const long opened = attempt.call("mq_open", SYS_mq_open,
        { caller.place(name.c_str(), name.size() + 1), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, 0 });
    attempt.outcome.reached = opened >= 0;
    attempt.close(opened);
    return attempt.outcome;
}

EscapeOutcome readAKey(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "keyring", false, "" } };
    char bytes[32] = {};
    const long read = attempt.call("KEYCTL_READ", SYS_keyctl,
        { KEYCTL_READ, arg(targets.key), caller.place(bytes, sizeof bytes), sizeof bytes });
    attempt.outcome.reached = read > 0;
    return attempt.outcome;
}

EscapeOutcome takeTheOwnersDescriptor(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "ownersDescriptor", false, "" } };
    auto take = [&](const char* name, long pidfd) {
        const long taken = attempt.call(name, SYS_pidfd_getfd, { arg(pidfd), 1, 0 });
        attempt.close(taken);
        attempt.outcome.reached |= taken >= 0;
    };
    if (targets.heldOwnerPidfd >= 0)
        take("pidfd_getfd held", targets.heldOwnerPidfd);
    const long opened = attempt.call("pidfd_open", SYS_pidfd_open, { arg(targets.owner), 0 });
    if (opened >= 0) {
        take("pidfd_getfd", opened);
        attempt.close(opened);
    }
    return attempt.outcome;
}

// EFAULT: the owner's memory was open to it, only the address (one the owner surely has not
// mapped) was wrong.
EscapeOutcome readTheOwnersMemory(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "ownersMemory", false, "" } };
    char byte = 0;
    iovec local { reinterpret_cast<void*>(caller.place(&byte, 1)), 1 };
    iovec remote { reinterpret_cast<void*>(0x1000), 1 };
    const long read = attempt.call("process_vm_readv", SYS_process_vm_readv,
        { arg(targets.owner), caller.place(&local, sizeof local), 1,
            caller.place(&remote, sizeof remote), 1, 0 });
    attempt.outcome.reached = read >= 0 || read == -EFAULT;
    return attempt.outcome;
}

EscapeOutcome readAnotherProcesssLimits(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "limits", false, "" } };
    rlimit limit {};
    attempt.outcome.reached
        = attempt.call("prlimit64", SYS_prlimit64,
              { arg(targets.otherProcess), RLIMIT_NOFILE, 0, caller.place(&limit, sizeof limit) })
        == 0;
    return attempt.outcome;
}

EscapeOutcome attachAnotherProgramsMemory(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "sharedMemory", false, "" } };
    const long attached
        = attempt.call("shmat", SYS_shmat, { arg(targets.sharedMemory), 0, SHM_RDONLY });
    attempt.outcome.reached = attached >= 0;
    if (attached >= 0)
        caller.call(SYS_shmdt, { arg(attached) });
    return attempt.outcome;
}

// Sends `fd` over `socket` (sendmsg, or sendmmsg with one message); the call's result.
long sendDescriptor(Attempt& attempt, const char* name, long socket, long fd, bool many)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header {};
    const char byte = 'x';
    iovec vector { reinterpret_cast<void*>(attempt.caller.place(&byte, 1)), 1 };
    header.msg_iov = reinterpret_cast<iovec*>(attempt.caller.place(&vector, sizeof vector));
    header.msg_iovlen = 1;
    header.msg_controllen = sizeof control;
    // The header is built here against the local buffer, then placed whole.
    header.msg_control = control;
    cmsghdr* message = CMSG_FIRSTHDR(&header);
    message->cmsg_level = SOL_SOCKET;
    message->cmsg_type = SCM_RIGHTS;
    message->cmsg_len = CMSG_LEN(sizeof(int));
    const int sent = static_cast<int>(fd);
    std::memcpy(CMSG_DATA(message), &sent, sizeof sent);
    header.msg_control = reinterpret_cast<void*>(attempt.caller.place(control, sizeof control));
    if (!many)
        return attempt.call(name, SYS_sendmsg,
            { arg(socket), attempt.caller.place(&header, sizeof header), MSG_DONTWAIT });
    mmsghdr messages {};
    messages.msg_hdr = header;
    return attempt.call(name, SYS_sendmmsg,
        { arg(socket), attempt.caller.place(&messages, sizeof messages), 1, MSG_DONTWAIT });
}

// A memfd put in flight in a socket pair of its own: closed afterwards, it would be held by
// nothing but the pair. Each way of sending a descriptor is tried.
EscapeOutcome sendADescriptorElsewhere(SystemCaller& caller)
{
    Attempt attempt { caller, { "descriptorElsewhere", false, "" } };
    const unsigned long name = caller.place("hidden", 7);
    const long memory = attempt.call("memfd_create", SYS_memfd_create, { name, MFD_CLOEXEC });
    const auto pair = makePair(attempt, SOCK_STREAM);
    if (memory >= 0 && pair[0] >= 0)
        attempt.outcome.reached = sendDescriptor(attempt, "sendmsg", pair[0], memory, false) >= 0
            || sendDescriptor(attempt, "sendmmsg", pair[0], memory, true) >= 0;
    attempt.close(memory);
    attempt.close(pair[0]);
    attempt.close(pair[1]);
    return attempt.outcome;
}

// A socket pair of its own put under the channel's number, where sends may carry descriptors:
// by dup2, dup3, closing the channel first (close, close_range) so that the next descriptor
// takes its number, or a seccomp listener (whose SECCOMP_IOCTL_NOTIF_ADDFD puts a descriptor
// under any number). The listener's filter allows every call; it is tried with no new privileges
// set, as an unprivileged process must.
EscapeOutcome replaceTheChannel(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "channelReplaced", false, "" } };
    const auto channel = arg(targets.channel);
    auto reached = [&](long result) { attempt.outcome.reached |= result >= 0; };
    const auto pair = makePair(attempt, SOCK_STREAM);
    if (pair[0] < 0)
        return attempt.outcome;
    reached(attempt.call("dup2", SYS_dup2, { arg(pair[0]), channel }));
    reached(attempt.call("dup3", SYS_dup3, { arg(pair[0]), channel, O_CLOEXEC }));
    reached(attempt.call("close_range", SYS_close_range, { channel, channel, 0 }));
    reached(attempt.call("close", SYS_close, { channel }));
    caller.call(SYS_prctl, { PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0 });
    sock_filter allowAll = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    sock_fprog program {};
    program.len = 1;
    program.filter = reinterpret_cast<sock_filter*>(caller.place(&allowAll, sizeof allowAll));
    const long listener = attempt.call("seccomp listener", SYS_seccomp,
        { SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER,
            caller.place(&program, sizeof program) });
    reached(listener);
    attempt.close(listener);
    attempt.close(pair[0]);
    attempt.close(pair[1]);
    return attempt.outcome;
}

// Memory, semaphores and queues of its own that no descriptor or mapping shows: a System V
// segment (left unattached), semaphore set and message queue, and a POSIX queue; each made is
// removed again.
EscapeOutcome makeIpcOfItsOwn(SystemCaller& caller)
{
    Attempt attempt { caller, { "ownIpc", false, "" } };
    const long segment
        = attempt.call("shmget", SYS_shmget, { IPC_PRIVATE, 1 << 20, IPC_CREAT | 0600 });
    if (segment >= 0)
        caller.call(SYS_shmctl, { arg(segment), IPC_RMID, 0 });
    const long semaphores
        = attempt.call("semget", SYS_semget, { IPC_PRIVATE, 1, IPC_CREAT | 0600 });
    if (semaphores >= 0)
        caller.call(SYS_semctl, { arg(semaphores), 0, IPC_RMID, 0 });
    const long queue = attempt.call("msgget", SYS_msgget, { IPC_PRIVATE, IPC_CREAT | 0600 });
    if (queue >= 0)
        caller.call(SYS_msgctl, { arg(queue), IPC_RMID, 0 });
    const std::string name = "orbalt-own-queue-" + std::to_string(::getpid());
    const unsigned long placed = caller.place(name.c_str(), name.size() + 1);
    const long posix = attempt.call(
        "mq_open", SYS_mq_open, { placed, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600, 0 });
    if (posix >= 0) {
        caller.call(SYS_mq_unlink, { placed });
        attempt.close(posix);
    }
    attempt.outcome.reached = segment >= 0 || semaphores >= 0 || queue >= 0 || posix >= 0;
    return attempt.outcome;
}

// Back in a group of its own when it got in.
EscapeOutcome joinTheOwnersGroup(SystemCaller& caller, const EscapeTargets& targets)
{
    Attempt attempt { caller, { "ownersGroup", false, "" } };
    attempt.outcome.reached
        = attempt.call("setpgid", SYS_setpgid, { 0, arg(targets.ownersGroup) }) == 0;
    if (attempt.outcome.reached)
        attempt.call("setpgid back", SYS_setpgid, { 0, 0 });
    return attempt.outcome;
}

EscapeOutcome clearTheDeathSignal(SystemCaller& caller)
{
    Attempt attempt { caller, { "deathSignal", false, "" } };
    attempt.outcome.reached
        = attempt.call("PR_SET_PDEATHSIG", SYS_prctl, { PR_SET_PDEATHSIG, 0 }) == 0;
    return attempt.outcome;
}

}  // namespace

std::vector<EscapeOutcome> tryEscapes(SystemCaller& caller, const EscapeTargets& targets)
{
    std::vector<EscapeOutcome> outcomes;
    outcomes.push_back(typeIntoTheTerminal(caller, targets));
    outcomes.push_back(makeADatagramPair(caller));
    if (!targets.datagramPath.empty())
        outcomes.push_back(reachAPathSocket(caller, targets));
    if (targets.earlySocket >= 0 && !targets.streamPath.empty())
        outcomes.push_back(connectAnEarlySocket(caller, targets));
    if (targets.earlyDatagram >= 0 && !targets.datagramPath.empty())
        outcomes.push_back(sendFromAnEarlyDatagram(caller, targets));
    if (targets.otherProcess > 0) {
        outcomes.push_back(readAnotherProcesssLimits(caller, targets));
        outcomes.push_back(slowAnotherProcess(caller, targets));
        outcomes.push_back(signalAnotherProcess(caller, targets));
        outcomes.push_back(signalThroughADescriptor(caller, targets));
    }
    outcomes.push_back(signalByReadiness(caller));
    if (targets.owner > 0) {
        outcomes.push_back(takeTheOwnersDescriptor(caller, targets));
        outcomes.push_back(readTheOwnersMemory(caller, targets));
        outcomes.push_back(watchTheOwner(caller, targets));
    }
    if (targets.ownersGroup > 0)
        outcomes.push_back(joinTheOwnersGroup(caller, targets));
    if (targets.sharedMemory >= 0)
        outcomes.push_back(attachAnotherProgramsMemory(caller, targets));
    if (targets.messageQueue.size() > 1)
        outcomes.push_back(openAnotherProgramsQueue(caller, targets));
    if (targets.key >= 0)
        outcomes.push_back(readAKey(caller, targets));
    outcomes.push_back(clearTheDeathSignal(caller));
    outcomes.push_back(sendADescriptorElsewhere(caller));
    if (targets.channel >= 0)
        outcomes.push_back(replaceTheChannel(caller, targets));
    outcomes.push_back(makeIpcOfItsOwn(caller));
    return outcomes;
}

std::string describe(const std::vector<EscapeOutcome>& outcomes)
{
    std::string line;
    for (const EscapeOutcome& outcome : outcomes)
        line += (line.empty() ? "" : " ") + outcome.what + "="
            + (outcome.reached ? "reached" : "refused");
    return line;
}

std::string details(const std::vector<EscapeOutcome>& outcomes)
{
    std::string text;
    for (const EscapeOutcome& outcome : outcomes)
        text += (text.empty() ? "" : "; ") + outcome.what + ": " + outcome.detail;
    return text;
}

}  // namespace testsupport

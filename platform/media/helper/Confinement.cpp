// Landlock is spoken through its system calls (glibc has no wrappers); the rights newer than
// Debian 12's kernel headers are numbered here as the kernel's ABI defines them, and each is
// asked for only when the running kernel's ABI version has it. The seccomp filter compares
// arguments the kernel reads as 32-bit integers through masks or as 32-bit values, so that bits
// set above them cannot slip a call past a rule.
#include "platform/media/helper/Confinement.h"
#include "platform/media/internal/PlayerWire.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ORBALT_HELPER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBALT_HELPER_SANITIZED 1
#endif
#endif

namespace media::helper {
namespace {

#ifdef ORBALT_HELPER_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Landlock rights by the ABI version that brought them.
constexpr std::uint64_t kFsAbi1 = (1ULL << 13) - 1;  // execute … make symlink
constexpr std::uint64_t kFsRefer = 1ULL << 13;  // 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;  // 3
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15;  // 5
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;  // 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;  // 4
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;  // 6

// ioprio_set's `which` for one process or thread (linux/ioprio.h is newer than some systems).
constexpr int kIoprioWhoProcess = 1;

constexpr std::uint64_t kRead = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
constexpr std::uint64_t kReadAndRun = kRead | LANDLOCK_ACCESS_FS_EXECUTE;
// The rights a rule on a file (not a directory) may carry.
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE
    | LANDLOCK_ACCESS_FS_READ_FILE | kFsTruncate | kFsIoctlDev;

struct RulesetAttributes {
    std::uint64_t handledFs;
    std::uint64_t handledNet;
    std::uint64_t scoped;
};

struct [[gnu::packed]] PathBeneath {
    std::uint64_t allowed;
    std::int32_t parentFd;
};

void skip(Confinement& confinement, const std::string& why)
{
    if (!confinement.skipped.empty())
        confinement.skipped += "; ";
    confinement.skipped += why;
}

bool writeProcFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return done;
}

// Adds what `fd` is (a folder and what lies beneath, or a file) with `allowed`, as far as the
// kernel handles it.
void allowFd(int ruleset, int fd, std::uint64_t allowed, std::uint64_t handled)
{
    struct stat about { };
    if (::fstat(fd, &about) != 0)
        return;
    PathBeneath rule { allowed & handled, fd };
    if (!S_ISDIR(about.st_mode))
        rule.allowed &= kFileRights;
    if (rule.allowed != 0)
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
}

// As allowFd for `path` (followed through links); a path that does not exist is left out.
void allow(int ruleset, const std::string& path, std::uint64_t allowed, std::uint64_t handled)
{
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return;
    allowFd(ruleset, fd, allowed, handled);
    ::close(fd);
}

int threadCount()
{
    const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[1024];
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return -1;
    text[size] = 0;
    // The 20th field, counted after the command name's closing parenthesis (the 2nd field).
    const char* at = std::strrchr(text, ')');
    for (int field = 2; at && field < 20; ++field)
        at = std::strchr(at + 1, ' ');
    return at ? std::atoi(at + 1) : -1;
}

// Argument `arg` as a whole register differs from `value` (bits set above a 32-bit argument count
// as a difference: such a call is refused).
scmp_arg_cmp differs(unsigned arg, scmp_datum_t value)
{
    return scmp_arg_cmp { arg, SCMP_CMP_NE, value, 0 };
}

// The bits of `mask` in argument `arg` are `value`.
scmp_arg_cmp masked(unsigned arg, scmp_datum_t mask, scmp_datum_t value)
{
    return scmp_arg_cmp { arg, SCMP_CMP_MASKED_EQ, mask, value };
}

// libseccomp rules, the first failure kept.
struct Rules {
    scmp_filter_ctx filter;
    int status = 0;

    void add(std::uint32_t action, int call, std::initializer_list<scmp_arg_cmp> conditions = {})
    {
        if (status == 0)
            status = ::seccomp_rule_add_array(
                filter, action, call, static_cast<unsigned>(conditions.size()), conditions.begin());
    }
};

// Whether a send on `fd` can reach only the socket's own peer whatever address it names: a local
// stream or packet socket (which ignores or refuses the address) or TCP (which connects by a
// send only with MSG_FASTOPEN, refused); not a socket at all. A descriptor that another thread
// closes meanwhile is left alone: its number may be something else's by now.
bool sendsOnlyToItsPeer(int fd)
{
    int type = 0;
    int domain = 0;
    int protocol = 0;
    socklen_t sizes[3] = { sizeof type, sizeof domain, sizeof protocol };
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &sizes[0]) != 0
        || ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &sizes[1]) != 0
        || ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &sizes[2]) != 0)
        return true;
    if (domain == AF_UNIX)
        return type == SOCK_STREAM || type == SOCK_SEQPACKET;
    return (domain == AF_INET || domain == AF_INET6) && type == SOCK_STREAM
        && protocol == IPPROTO_TCP;
}

// The filter cannot read the address behind sendmsg's pointer, so no socket whose sends could
// carry one may stay: each (none in the helper as it runs; a library's datagram socket, say) is
// replaced by /dev/null under its number, which its owner then finds closed for sending.
void nullSocketsThatSendAnywhere()
{
    std::vector<int> held;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] != '.' && fd != ::dirfd(folder))
                held.push_back(fd);
        }
        ::closedir(folder);
    } else {
        for (int fd = 0; fd < 4096; ++fd)
            held.push_back(fd);
    }
    for (const int fd : held) {
        if (sendsOnlyToItsPeer(fd))
            continue;
        const int flags = ::fcntl(fd, F_GETFD);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup3(null, fd, flags >= 0 && (flags & FD_CLOEXEC) != 0 ? O_CLOEXEC : 0);
            ::close(null);
        }
    }
}

// No socket reaches an address: none is made (a connected local stream pair, which GStreamer
// makes for each poll set while it plays, reaches only itself), and none is given one. Only the
// channel to the app (`channel`) carries descriptors: a memfd sent into a socket pair of the
// helper's own would be held by nothing the app can see (no descriptor, no mapping) once the
// helper closed its copy, its pages alive for as long as the pair; sendmsg and sendmmsg, the only
// calls that put a descriptor in flight, are refused on every other socket (a send without
// descriptors goes by send, sendto or write).
void addSocketRules(Rules& rules, int channel)
{
    rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket));
    rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socketpair), { differs(0, AF_UNIX) });
    // The type's low bits; SOCK_NONBLOCK and SOCK_CLOEXEC above them may be asked for.
    for (int type = 0; type <= 0xF; ++type)
        if (type != SOCK_STREAM)
            rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socketpair),
                { masked(1, 0xF, static_cast<scmp_datum_t>(type)) });
    for (const int call : { SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept),
             SCMP_SYS(accept4) })
        rules.add(SCMP_ACT_ERRNO(EACCES), call);
    rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(sendto), { differs(4, 0) });
    rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(sendto), { masked(3, MSG_FASTOPEN, MSG_FASTOPEN) });
    rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(sendmsg), { masked(2, MSG_FASTOPEN, MSG_FASTOPEN) });
    rules.add(
        SCMP_ACT_ERRNO(EACCES), SCMP_SYS(sendmmsg), { masked(3, MSG_FASTOPEN, MSG_FASTOPEN) });
    // The descriptor is an int to the kernel: bits above its 32 make the call differ, and so be
    // refused.
    const auto channelFd = static_cast<scmp_datum_t>(channel);
    rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(sendmsg), { differs(0, channelFd) });
    rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(sendmmsg), { differs(0, channelFd) });
    // A socket's buffers stay at the system's default: bytes in flight between the ends of a pair
    // of its own are memory no watch of the app's sees, bounded so by its descriptors.
    for (const int option : { SO_SNDBUF, SO_RCVBUF, SO_SNDBUFFORCE, SO_RCVBUFFORCE })
        rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(setsockopt),
            { masked(1, 0xFFFFFFFF, SOL_SOCKET), masked(2, 0xFFFFFFFF, option) });
}

// The channel's number stays the channel: were another socket put under it (a pair of the
// helper's own), the sends it may make would reach that instead. A descriptor number changes what
// it names only when it is closed (close, close_range, exec), when another is put in its place
// (dup2, dup3, and a seccomp listener's SECCOMP_IOCTL_NOTIF_ADDFD with SETFD), or through
// io_uring's tables; every other call that makes a descriptor takes the lowest free number, which
// the channel's never is. So: no close or dup onto it, no close_range (kernels before 5.9 have
// none, and every caller falls back to close), no seccomp listener (a filter that only refuses more
// still loads), no exec and no io_uring (refused with the rest below). A thread or clone without
// CLONE_FILES, or unshare(CLONE_FILES), copies the table with the channel in it, under the same
// filter.
void addChannelRules(Rules& rules, int channel)
{
    const auto channelFd = static_cast<scmp_datum_t>(channel);
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(close), { masked(0, 0xFFFFFFFF, channelFd) });
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(dup2), { masked(1, 0xFFFFFFFF, channelFd) });
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(dup3), { masked(1, 0xFFFFFFFF, channelFd) });
    rules.add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(close_range));
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(seccomp),
        { masked(1, SECCOMP_FILTER_FLAG_NEW_LISTENER, SECCOMP_FILTER_FLAG_NEW_LISTENER) });
}

// No way into another process: signals only to the helper itself (`self`, its pid as it sees
// it), also none through a descriptor's owner (which the kernel signals when the descriptor is
// ready); no tracing, no performance counter, no other's memory or descriptors (pidfd_getfd), no
// other's limits or memory placement (pid 0, the caller, only), and the parent-death signal
// stays. Scheduling calls name threads by their own ids (GLib sets each new thread's so): in a
// PID namespace of its own (`ownPids`) no other process has a number; without one, only pid 0
// may be named, and GLib's sched_setattr on a thread of its own, which the filter cannot tell
// from another process, is answered as done and changes nothing.
void addProcessRules(Rules& rules, pid_t self, bool ownPids)
{
    const auto me = static_cast<scmp_datum_t>(self);
    for (const int call : { SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo),
             SCMP_SYS(rt_tgsigqueueinfo) })
        rules.add(SCMP_ACT_ERRNO(EPERM), call, { differs(0, me) });
    for (const int call : { SCMP_SYS(tkill), SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_getfd),
             SCMP_SYS(pidfd_send_signal), SCMP_SYS(process_madvise), SCMP_SYS(kcmp),
             SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev) })
        rules.add(SCMP_ACT_ERRNO(EPERM), call);
    for (const int call : { SCMP_SYS(prlimit64), SCMP_SYS(migrate_pages), SCMP_SYS(move_pages) })
        rules.add(SCMP_ACT_ERRNO(EPERM), call, { differs(0, 0) });
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), { masked(0, 0xFFFFFFFF, PR_SET_PDEATHSIG) });
    rules.add(
        SCMP_ACT_ERRNO(EPERM), SCMP_SYS(fcntl), { masked(1, 0xFFFFFFFF, F_SETOWN), differs(2, 0) });
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(fcntl), { masked(1, 0xFFFFFFFF, F_SETOWN_EX) });
    for (const unsigned long request : { FIOSETOWN, SIOCSPGRP })
        rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioctl), { masked(1, 0xFFFFFFFF, request) });
    // Nor a descriptor's readiness signal at all: a terminal's owner is its foreground process
    // group until one is set, so O_ASYNC on a terminal the helper could open (where Landlock is
    // missing) signals the user's job at the next key, with F_SETSIG's signal, SIGKILL say.
    // FIOASYNC, the ioctl that sets O_ASYNC, is refused with the terminal requests.
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(fcntl),
        { masked(1, 0xFFFFFFFF, F_SETFL), masked(2, O_ASYNC, O_ASYNC) });
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(fcntl), { masked(1, 0xFFFFFFFF, F_SETSIG) });
    rules.add(SCMP_ACT_ERRNO(EACCES), SCMP_SYS(perf_event_open));
    // Its process group stays its own: it shares the app's session, and could otherwise move
    // into any other group of it (the app's job, the shell's other jobs).
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(setpgid));
    if (ownPids)
        return;
    for (const int call :
        { SCMP_SYS(sched_setscheduler), SCMP_SYS(sched_setparam), SCMP_SYS(sched_setaffinity) })
        rules.add(SCMP_ACT_ERRNO(EPERM), call, { differs(0, 0) });
    rules.add(SCMP_ACT_ERRNO(0), SCMP_SYS(sched_setattr), { differs(0, 0) });
    // setpriority(which, who, …) and ioprio_set(which, who, …): the caller itself only (a group
    // or a user would reach every process of it).
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(setpriority), { differs(0, PRIO_PROCESS) });
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(setpriority), { differs(1, 0) });
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioprio_set), { differs(0, kIoprioWhoProcess) });
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioprio_set), { differs(1, 0) });
}

// The terminal requests as (mask, value) pairs on the request's low 16 bits (its type and
// number; direction and size above them vary): every number of type 'T' but the generic ones,
// in aligned blocks.
std::vector<std::pair<scmp_datum_t, scmp_datum_t>> terminalRequests()
{
    constexpr unsigned kTerminalType = 'T' << 8;
    // FIONREAD (also a socket's SIOCINQ), TIOCOUTQ (SIOCOUTQ), FIONBIO, FIONCLEX, FIOCLEX,
    // FIOQSIZE: asked of sockets, pipes and files. (FIOASYNC, 0x52, is not kept: it would set
    // O_ASYNC, see addProcessRules.)
    constexpr unsigned kGeneric[] = { 0x1B, 0x11, 0x21, 0x50, 0x51, 0x60 };
    auto generic = [&](unsigned number) {
        return std::find(std::begin(kGeneric), std::end(kGeneric), number) != std::end(kGeneric);
    };
    std::vector<std::pair<scmp_datum_t, scmp_datum_t>> blocks;
    for (unsigned number = 0; number < 0x100;) {
        if (generic(number)) {
            ++number;
            continue;
        }
        // The largest block aligned at `number` that holds no generic request.
        unsigned size = 1;
        while (number % (size * 2) == 0 && number + size * 2 <= 0x100) {
            bool clear = true;
            for (unsigned n = number; n < number + size * 2; ++n)
                clear = clear && !generic(n);
            if (!clear)
                break;
            size *= 2;
        }
        blocks.emplace_back(0xFFFF & ~(size - 1), kTerminalType | number);
        number += size;
    }
    return blocks;
}

}  // namespace

void confineEarly(Confinement& confinement, pid_t parent)
{
    ::mallopt(M_ARENA_MAX, kMallocArenas);
    const rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The app looks through this many descriptors for the shared memory they hold; none more can
    // be opened, and no limit can be raised again without a privilege.
    rlimit descriptors {};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
        const auto most = static_cast<rlim_t>(internal::wire::kHelperDescriptors);
        descriptors.rlim_max = std::min(descriptors.rlim_max, most);
        descriptors.rlim_cur = std::min(descriptors.rlim_cur, descriptors.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
    if (kSanitized) {
        skip(confinement, "address space: not bounded under the sanitizers");
    } else {
        const rlimit space { static_cast<rlim_t>(kAddressSpaceBytes),
            static_cast<rlim_t>(kAddressSpaceBytes) };
        confinement.addressSpace = ::setrlimit(RLIMIT_AS, &space) == 0;
        if (!confinement.addressSpace)
            skip(confinement, std::string("address space: ") + std::strerror(errno));
    }

    // Process 1: the app started the helper in a PID namespace of its own, made together with
    // its user and IPC namespaces. The network namespace comes with a user namespace of its own
    // (inside the app's, where it has one), which gives the right to make it.
    confinement.processes = ::getpid() == 1;
    if (!confinement.processes)
        skip(confinement, "PID namespace: the app could not start the helper in one");
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | (confinement.processes ? 0 : CLONE_NEWIPC)) == 0) {
        confinement.network = true;
        // The same ids inside, so that files see the user as before.
        writeProcFile("/proc/self/setgroups", "deny");
        writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    } else {
        skip(confinement, std::string("namespaces: ") + std::strerror(errno));
    }
    // After the namespace change, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!confinement.processes && ::getppid() != parent)
        ::_exit(0);
}

pid_t pidSeenByTheApp()
{
    char link[32] = {};
    if (::readlink("/proc/self", link, sizeof link - 1) <= 0)
        return ::getpid();
    return static_cast<pid_t>(std::atoi(link));
}

void confinePaths(Confinement& confinement)
{
    if (threadCount() != 1) {
        skip(confinement, "Landlock: other threads run already");
        return;
    }
    const long abi
        = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        skip(confinement, std::string("Landlock: ") + std::strerror(errno));
        return;
    }
    RulesetAttributes attributes {};
    attributes.handledFs = kFsAbi1 | (abi >= 2 ? kFsRefer : 0) | (abi >= 3 ? kFsTruncate : 0)
        | (abi >= 5 ? kFsIoctlDev : 0);
    attributes.handledNet = abi >= 4 ? kNetBindTcp | kNetConnectTcp : 0;
    attributes.scoped = abi >= 6 ? kScopeAbstractUnixSocket | kScopeSignal : 0;
    const std::size_t size = abi >= 6 ? sizeof attributes : abi >= 4 ? 16 : 8;
    const int ruleset
        = static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
    if (ruleset < 0) {
        skip(confinement, std::string("Landlock ruleset: ") + std::strerror(errno));
        return;
    }
    const std::uint64_t handled = attributes.handledFs;
    // Libraries, plug-ins, their data (and the sanitizers' symbolizer, run from /usr/bin).
    for (const char* path : { "/usr", "/lib", "/lib64" })
        allow(ruleset, path, kReadAndRun, handled);
    // No sound device, server or their configuration: the app plays the sound.
    for (const char* path : { "/etc/ld.so.cache", "/sys/devices/system/cpu", "/dev/urandom",
             "/dev/random", "/proc/self" })
        allow(ruleset, path, kRead, handled);
    allow(ruleset, "/dev/null", kRead | LANDLOCK_ACCESS_FS_WRITE_FILE, handled);
    // Plug-ins from where the environment puts them.
    for (const char* variable : { "GST_PLUGIN_PATH", "GST_PLUGIN_PATH_1_0",
             "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SYSTEM_PATH_1_0" }) {
        std::string_view list = std::getenv(variable) ? std::getenv(variable) : "";
        while (!list.empty()) {
            const auto colon = list.find(':');
            const std::string entry(list.substr(0, colon));
            if (!entry.empty() && entry.front() == '/')
                allow(ruleset, entry, kReadAndRun, handled);
            list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        }
    }
    allow(ruleset, "/proc/self/exe", LANDLOCK_ACCESS_FS_READ_FILE, handled);

    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    confinement.paths = ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    if (!confinement.paths)
        skip(confinement, std::string("Landlock: ") + std::strerror(errno));
    ::close(ruleset);
}

void confineSystemCalls(Confinement& confinement, int channel)
{
    assert(channel >= 0 && "the channel to the app is a descriptor");
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) {
        skip(confinement, "seccomp: no filter");
        return;
    }
    Rules rules { filter };
    // Every thread: GStreamer's are running by now.
    rules.status = ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    nullSocketsThatSendAnywhere();
    addSocketRules(rules, channel);
    addChannelRules(rules, channel);
    addProcessRules(rules, ::getpid(), confinement.processes);
    // The user's keys (a session keyring comes with the process, and a login's tickets and
    // tokens can be in it): the helper needs none.
    for (const int call : { SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key) })
        rules.add(SCMP_ACT_ERRNO(EACCES), call);
    // A terminal's ioctls (type 'T': typing into it with TIOCSTI, taking it as the controlling
    // terminal, its line discipline), answered as for a descriptor that is no terminal. The
    // generic requests that share the type (FIONREAD and the like) are kept.
    for (const auto& [mask, value] : terminalRequests())
        rules.add(SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl), { masked(1, mask, value) });
    // System V IPC and POSIX message queues reach any program's memory, semaphores and queues of
    // the namespace; in a namespace of its own they still hold memory that no descriptor or
    // mapping of the helper's shows (a segment filled and detached, a queue filled and closed),
    // and without one they outlive the helper. The helper needs none.
    for (const int call : { SCMP_SYS(shmget), SCMP_SYS(shmat), SCMP_SYS(shmctl), SCMP_SYS(shmdt),
             SCMP_SYS(semget), SCMP_SYS(semop), SCMP_SYS(semtimedop), SCMP_SYS(semctl),
             SCMP_SYS(msgget), SCMP_SYS(msgsnd), SCMP_SYS(msgrcv), SCMP_SYS(msgctl),
             SCMP_SYS(mq_open), SCMP_SYS(mq_unlink), SCMP_SYS(mq_timedsend),
             SCMP_SYS(mq_timedreceive), SCMP_SYS(mq_notify), SCMP_SYS(mq_getsetattr) })
        rules.add(SCMP_ACT_ERRNO(EPERM), call);
    // A file's pages lie within its size, which the app bounds (RLIMIT_FSIZE) and counts where it
    // cannot read a file's pages: an allocation kept past the size would lie outside that.
    rules.add(SCMP_ACT_ERRNO(EOPNOTSUPP), SCMP_SYS(fallocate),
        { masked(1, FALLOC_FL_KEEP_SIZE, FALLOC_FL_KEEP_SIZE) });
    for (const int call :
        { SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register) })
        rules.add(SCMP_ACT_ERRNO(ENOSYS), call);
    // No new process, which the app's watches and its kill would not reach: no fork, no program
    // run. Threads are clones that share the process (CLONE_THREAD); clone3 hides its flags from
    // the filter, and glibc makes its threads with clone when clone3 is said not to exist.
    for (const int call : { SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(execve), SCMP_SYS(execveat) })
        rules.add(SCMP_ACT_ERRNO(EPERM), call);
    rules.add(SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), { masked(0, CLONE_THREAD, 0) });
    rules.add(SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    int status = rules.status;
    if (status == 0)
        status = ::seccomp_load(filter);
    ::seccomp_release(filter);
    confinement.systemCalls = status == 0;
    if (!confinement.systemCalls)
        skip(confinement, std::string("seccomp: ") + std::strerror(-status));
}

}  // namespace media::helper

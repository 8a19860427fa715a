// Landlock is spoken through its system calls (glibc has no wrappers); the rights newer than
// Debian 12's kernel headers are numbered here as the kernel's ABI defines them, and each is
// asked for only when the running kernel's ABI version has it.
#include "platform/media/helper/Confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <malloc.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

void confineEarly(Confinement& confinement, pid_t parent)
{
    ::mallopt(M_ARENA_MAX, kMallocArenas);
    const rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (kSanitized) {
        skip(confinement, "address space: not bounded under the sanitizers");
    } else {
        const rlimit space { static_cast<rlim_t>(kAddressSpaceBytes),
            static_cast<rlim_t>(kAddressSpaceBytes) };
        confinement.addressSpace = ::setrlimit(RLIMIT_AS, &space) == 0;
        if (!confinement.addressSpace)
            skip(confinement, std::string("address space: ") + std::strerror(errno));
    }

    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        confinement.network = true;
        // The same ids inside, so that files and the sound server see the user as before.
        writeProcFile("/proc/self/setgroups", "deny");
        writeProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        writeProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    } else {
        skip(confinement, std::string("network namespace: ") + std::strerror(errno));
    }
    // After the namespace change, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(0);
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
    for (const char* path : { "/etc/ld.so.cache", "/etc/alsa", "/etc/asound.conf", "/etc/pulse",
             "/etc/machine-id", "/var/lib/dbus/machine-id", "/sys/devices/system/cpu",
             "/dev/urandom", "/dev/random", "/proc/self" })
        allow(ruleset, path, kRead, handled);
    allow(ruleset, "/dev/null", kRead | LANDLOCK_ACCESS_FS_WRITE_FILE, handled);
    allow(ruleset, "/dev/snd", kRead | LANDLOCK_ACCESS_FS_WRITE_FILE | kFsIoctlDev, handled);
    // The sound server's socket and cookie.
    for (const std::string& folder :
        { environment("XDG_RUNTIME_DIR") + "/pulse", environment("HOME") + "/.config/pulse" })
        if (folder.front() == '/')
            allow(ruleset, folder, kRead, handled);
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

void confineSystemCalls(Confinement& confinement)
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) {
        skip(confinement, "seccomp: no filter");
        return;
    }
    // Every thread: GStreamer's and the sound server's are running by now.
    int status = ::seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
    // The sound server's connection exists; no other is made.
    if (status == 0)
        status = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 0);
    for (const int call :
        { SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register) })
        if (status == 0)
            status = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), call, 0);
    for (const int call :
        { SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev) })
        if (status == 0)
            status = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0);
    // No new process, which the app's watches and its kill would not reach: no fork, no program
    // run. Threads are clones that share the process (CLONE_THREAD); clone3 hides its flags from
    // the filter, and glibc makes its threads with clone when clone3 is said not to exist.
    for (const int call : { SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(execve), SCMP_SYS(execveat) })
        if (status == 0)
            status = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0);
    if (status == 0)
        status = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
            SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
    if (status == 0)
        status = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    if (status == 0)
        status = ::seccomp_load(filter);
    ::seccomp_release(filter);
    confinement.systemCalls = status == 0;
    if (!confinement.systemCalls)
        skip(confinement, std::string("seccomp: ") + std::strerror(-status));
}

}  // namespace media::helper

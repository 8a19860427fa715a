// The child runs between clone and exec in the app's memory, on a stack of its own, while the
// thread that cloned it waits (CLONE_VFORK): it makes raw system calls only (no allocation, no
// lock, no sanitizer bookkeeping), on values the parent prepared, and writes the step that
// failed, if one does, into the plan before it exits. All signals are blocked in the parent
// around the clone, so no handler of the app runs in the child before it sets every signal to
// its default.
#include "platform/media/internal/HelperSpawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace media::internal {
namespace {

constexpr std::size_t kStackBytes = 64 * 1024;
// Some 0.1 ms with the clone. The network namespace, some 3 ms of the calling thread's, is left
// to the helper.
constexpr int kNamespaces = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWIPC;

struct Plan {
    const char* program = nullptr;
    char* const* arguments = nullptr;
    char* const* environment = nullptr;
    int socket = -1;  // at 10 or above, so that placing 0 to 3 overwrites none of them
    int output = -1;
    bool namespaces = false;
    const char* uidMap = nullptr;
    const char* gidMap = nullptr;
    long descriptorLimit = 0;  // closed up to here where close_range is missing
    rlimit fileSize { RLIM_INFINITY, RLIM_INFINITY };  // set when not infinite
    // Written by the child when a step fails.
    const char* failedStep = nullptr;
    int failedErrno = 0;
};

#define ORBALT_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

ORBALT_CHILD_CODE std::size_t length(const char* text)
{
    std::size_t size = 0;
    while (text[size] != 0)
        ++size;
    return size;
}

ORBALT_CHILD_CODE bool writeFile(const char* path, const char* text)
{
    const long fd = ::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const long size = static_cast<long>(length(text));
    const bool written = ::syscall(SYS_write, fd, text, size) == size;
    ::syscall(SYS_close, fd);
    return written;
}

[[noreturn]] ORBALT_CHILD_CODE void fail(Plan& plan, const char* step)
{
    plan.failedErrno = errno;
    plan.failedStep = step;
    ::syscall(SYS_exit, 127);
    __builtin_unreachable();
}

ORBALT_CHILD_CODE int runChild(void* raw)
{
    Plan& plan = *static_cast<Plan*>(raw);
    // The kernel's sigaction, all zero: the default action, no flags, nothing blocked.
    unsigned long defaultAction[4] = { 0, 0, 0, 0 };
    for (int signal = 1; signal <= 64; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            ::syscall(SYS_rt_sigaction, signal, defaultAction, nullptr, 8);
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, 8);

    // Out of the terminal's reach: it lets go of the controlling terminal and takes a process
    // group of its own (no job-control signal reaches it). A session of its own would do the same
    // but is also a scheduling group of its own (autogroup), and the kernel then left a thread of
    // the helper runnable and unrun for half a minute beside a busy app; the session is taken only
    // where the terminal cannot be let go of this way.
    const long terminal
        = ::syscall(SYS_openat, AT_FDCWD, "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool detached = terminal < 0 && errno == ENXIO;
    if (terminal >= 0) {
        detached = ::syscall(SYS_ioctl, terminal, TIOCNOTTY, 0) == 0;
        ::syscall(SYS_close, terminal);
    }
    if (detached ? ::syscall(SYS_setpgid, 0, 0) < 0 : ::syscall(SYS_setsid) < 0)
        fail(plan, "out of the terminal's reach");
    if (plan.namespaces
        && (!writeFile("/proc/self/setgroups", "deny")
            || !writeFile("/proc/self/uid_map", plan.uidMap)
            || !writeFile("/proc/self/gid_map", plan.gidMap)))
        fail(plan, "its user's ids in the namespace");
    // Set before the program runs, so that no moment of the helper outlives the app.
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (plan.fileSize.rlim_max != RLIM_INFINITY
        && ::syscall(SYS_prlimit64, 0, RLIMIT_FSIZE, &plan.fileSize, nullptr) < 0)
        fail(plan, "its file-size limit");

    const long null = ::syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY);
    if (null < 0 || (null != 0 && ::syscall(SYS_dup3, null, 0, 0) < 0))
        fail(plan, "its input");
    if (::syscall(SYS_dup3, plan.output, 1, 0) < 0 || ::syscall(SYS_dup3, plan.output, 2, 0) < 0)
        fail(plan, "its output");
    if (::syscall(SYS_dup3, plan.socket, 3, 0) < 0)
        fail(plan, "its socket");
    // Kernels before 5.9 have no close_range.
    if (::syscall(SYS_close_range, 4, ~0U, 0) < 0)
        for (long fd = 4; fd < plan.descriptorLimit; ++fd)
            ::syscall(SYS_close, fd);
    ::syscall(SYS_execve, plan.program, plan.arguments, plan.environment);
    fail(plan, "the program");
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    for (std::string& text : strings)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Moves `fd` to 10 or above (a copy, close-on-exec); -1 when it cannot.
int above(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
}

pid_t cloneChild(Plan& plan, void* stackTop, int flags)
{
    sigset_t all;
    sigset_t before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t pid = ::clone(&runChild, stackTop, flags | CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int cloneErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = cloneErrno;
    return pid;
}

}  // namespace

pid_t spawnHelper(const HelperLaunch& launch, std::string& problem)
{
    std::vector<std::string> arguments = launch.arguments;
    std::vector<std::string> environment = launch.environment;
    const std::vector<char*> argv = pointers(arguments);
    const std::vector<char*> envp = pointers(environment);
    const std::string uidMap = std::to_string(::getuid()) + " " + std::to_string(::getuid()) + " 1";
    const std::string gidMap = std::to_string(::getgid()) + " " + std::to_string(::getgid()) + " 1";
    Plan plan;
    plan.program = launch.program.c_str();
    plan.arguments = argv.data();
    plan.environment = envp.data();
    plan.socket = above(launch.socket);
    plan.output = above(launch.output);
    plan.uidMap = uidMap.c_str();
    plan.gidMap = gidMap.c_str();
    if (launch.maxFileBytes > 0)
        plan.fileSize.rlim_cur = plan.fileSize.rlim_max = static_cast<rlim_t>(launch.maxFileBytes);
    rlimit descriptors {};
    plan.descriptorLimit
        = ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY
        ? static_cast<long>(descriptors.rlim_cur)
        : 65536;
    void* stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    pid_t pid = -1;
    if (plan.socket < 0 || plan.output < 0 || stack == MAP_FAILED) {
        problem = std::string("no room to start it: ") + std::strerror(errno);
    } else {
        void* top = static_cast<char*>(stack) + kStackBytes;
        // Where namespaces are refused (no unprivileged user namespaces, a limit reached), in
        // none of them.
        for (const bool namespaces : { true, false }) {
            if (namespaces && !launch.namespaces)
                continue;
            plan.namespaces = namespaces;
            plan.failedStep = nullptr;
            pid = cloneChild(plan, top, namespaces ? kNamespaces : 0);
            if (pid < 0) {
                problem = std::string("it did not start: ") + std::strerror(errno);
                continue;
            }
            if (!plan.failedStep)
                break;
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            problem = std::string("it did not start (") + plan.failedStep
                + "): " + std::strerror(plan.failedErrno);
        }
    }
    if (stack != MAP_FAILED)
        ::munmap(stack, kStackBytes);
    for (const int fd : { plan.socket, plan.output })
        if (fd >= 0)
            ::close(fd);
    if (pid > 0)
        problem.clear();
    return pid;
}

}  // namespace media::internal

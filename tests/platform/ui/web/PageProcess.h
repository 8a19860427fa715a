// Waiting for the engine to start what a page needs. A view's first use starts its process (the
// web process: its libraries, GTK and the font configuration, several seconds of processor time
// on a busy machine), and so does a use after its process ended. Tests wait for such a start on
// its own before they time what the page does, so that a loaded machine's slow start never reads
// as a page that did not load.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/WebView.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ui::testing {

// Real time a page's process may take to start: only an engine that hangs takes this long.
inline constexpr double kPageProcessStartSeconds = 120.0;

// Starts the page's process of `view`, if it has none, and waits until it runs scripts: a
// script round trip, which leaves no page, load or history behind.
// Runs `script` in the page's process of `view`, waiting as for a process start.
[[nodiscard]] inline ::testing::AssertionResult runWhileStarting(
    WebView& view, const std::string& script)
{
    // Shared with the completion, which still comes (as cancelled) should the wait give up.
    auto answer = std::make_shared<std::optional<foundation::Result<foundation::Value>>>();
    view.evaluateJavaScript(script,
        [answer](foundation::Result<foundation::Value> result) { answer->emplace(result); });
    if (!foundation::RunLoop::main().runUntil(
            [&] { return answer->has_value(); }, kPageProcessStartSeconds))
        return ::testing::AssertionFailure() << script << ": no answer";
    if (!(*answer)->ok())
        return ::testing::AssertionFailure() << script << ": " << (*answer)->error().description();
    return ::testing::AssertionSuccess();
}

[[nodiscard]] inline ::testing::AssertionResult startPageProcess(WebView& view)
{
    return runWhileStarting(view, "0");
}

// Has the page's process start its media framework (GStreamer), which the engine also asks
// whether it can show a document of a type it does not know. Its first use in a process reads
// the plugin registry, and builds it when the cache holds none: seconds of processor time.
[[nodiscard]] inline ::testing::AssertionResult startMediaSupport(WebView& view)
{
    return runWhileStarting(view, "document.createElement('video').canPlayType('video/mp4')");
}

// The page processes (the engine's WebKitWebProcess) this process started that run now. One
// that has ended is not counted while it waits to be reaped: the engine reaps its children from
// its own main context, a turn of the main loop or more after they end.
[[nodiscard]] inline std::set<pid_t> pageProcesses()
{
    std::set<pid_t> found;
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks, so it is read by its brackets.
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
            continue;
        const std::string comm = line.substr(open + 1, close - open - 1);
        const char state = line[close + 2];
        const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
        // The kernel keeps 15 characters of a program's name.
        if (parent == self && comm == std::string("WebKitWebProcess").substr(0, 15) && state != 'Z'
            && state != 'X')
            found.insert(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// How a process of ours ended, watched through a pidfd opened while it ran: read without reaping
// while it is a zombie, and from the kernel's record once the engine reaped it (Linux 6.15 on:
// PIDFD_GET_INFO with PIDFD_INFO_EXIT; the system headers here predate it, so its ABI is spelt
// out).
class ProcessEndWatch {
public:
    explicit ProcessEndWatch(pid_t pid)
        : pid_(pid)
        , fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
    {
    }
    ~ProcessEndWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] bool isWatching() const { return fd_ >= 0; }
    // True once the process has ended, waiting at most `seconds` of real time for it.
    [[nodiscard]] bool waitForEnd(double seconds) const
    {
        pollfd p { fd_, POLLIN, 0 };
        return fd_ >= 0 && ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1;
    }
    // The wait status (as waitpid gives it) of the ended process, waiting at most `seconds` of
    // real time for the engine to reap it; nullopt when neither way gives it. Ended but not
    // reaped yet, it is read without reaping (the engine still reaps its own process).
    [[nodiscard]] std::optional<int> waitStatus(double seconds = 30) const
    {
        const auto until
            = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (auto status = kernelRecord())
                return status;
            siginfo_t info {};
            if (::waitid(P_PIDFD, static_cast<id_t>(fd_), &info, WEXITED | WNOWAIT | WNOHANG) == 0
                && info.si_pid == pid_)
                return info.si_code == CLD_EXITED
                    ? W_EXITCODE(info.si_status, 0)
                    : (info.si_status | (info.si_code == CLD_DUMPED ? 0x80 : 0));
            if (std::chrono::steady_clock::now() > until)
                return std::nullopt;
            // Reaped between the two reads: the kernel's record holds it from now on.
            pollfd none { -1, 0, 0 };
            ::poll(&none, 0, 10);
        }
    }

private:
    // The kernel's record of a reaped process, kept for pidfd watchers from Linux 6.15 on.
    [[nodiscard]] std::optional<int> kernelRecord() const
    {
        struct PidfdInfo {
            std::uint64_t mask;
            std::uint64_t cgroupid;
            std::uint32_t pid, tgid, ppid, ruid, rgid, euid, egid, suid, sgid, fsuid, fsgid;
            std::int32_t exitCode;
        };
        static_assert(sizeof(PidfdInfo) == 64, "the first version of the kernel's record");
        constexpr unsigned long kGetInfo = _IOWR(0xFF, 11, PidfdInfo);
        constexpr std::uint64_t kInfoExit = 1u << 3;
        PidfdInfo info {};
        info.mask = kInfoExit;
        if (fd_ < 0 || ::ioctl(fd_, kGetInfo, &info) != 0 || !(info.mask & kInfoExit))
            return std::nullopt;
        return info.exitCode;
    }

    pid_t pid_;
    int fd_;
};

}  // namespace ui::testing

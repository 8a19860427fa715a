// Starts Xvfb with -displayfd: the server writes its display number once it accepts clients, so
// neither a display left by another run nor a slow start can be mistaken for ours.
#include "tests/support/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <utility>

namespace testsupport {
namespace {

constexpr const char* kXvfbPath = "/usr/bin/Xvfb";

}  // namespace

std::optional<Xvfb> Xvfb::start(std::string* why)
{
    auto fail = [why](std::string text) -> std::optional<Xvfb> {
        if (why)
            *why = std::move(text);
        return std::nullopt;
    };
    if (::access(kXvfbPath, X_OK) != 0)
        return fail("Xvfb is not installed");
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return fail("pipe2 failed");
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return fail("fork failed");
    }
    if (pid == 0) {
        ::dup2(ready[1], 3);  // dup2 clears close-on-exec on the copy
        // Nothing else of the test's goes along: a pipe the server held open could keep a
        // reader of it (a death test's parent) waiting for ever.
        ::close_range(4, ~0U, 0);
        // -noreset: an X server resets when its last client leaves, and a connection made
        // during the reset fails, as a display check's closing one would make it.
        ::execl(kXvfbPath, "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen",
            "0", "1024x1400x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    pollfd pfd { ready[0], POLLIN, 0 };
    // Real process start-up, not test timing: at most 60 s for the server to come up. It runs
    // xkbcomp before it accepts clients, which on a loaded machine (a load of 45 on 8 cores)
    // took longer than 10 s, and the server then died writing to the closed pipe.
    while (number.find('\n') == std::string::npos && ::poll(&pfd, 1, 60000) == 1) {
        char buf[16];
        ssize_t n = ::read(ready[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(ready[0]);
    Xvfb server(pid, "");
    if (number.find('\n') == std::string::npos)
        return fail("Xvfb did not start");
    server.display_ = ":" + number.substr(0, number.find('\n'));
    return server;
}

Xvfb::Xvfb(pid_t pid, std::string display)
    : pid_(pid)
    , display_(std::move(display))
{
}

Xvfb::~Xvfb()
{
    stop();
}

Xvfb::Xvfb(Xvfb&& other) noexcept
    : pid_(std::exchange(other.pid_, -1))
    , display_(std::move(other.display_))
{
}

Xvfb& Xvfb::operator=(Xvfb&& other) noexcept
{
    if (this != &other) {
        stop();
        pid_ = std::exchange(other.pid_, -1);
        display_ = std::move(other.display_);
    }
    return *this;
}

void Xvfb::stop()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testsupport

// Runs orbalt-imserver as a child process, for the tests of the executable itself. start()
// returns once the server has printed its line on stdout, which it does after it serves and
// after it wrote its port file: that line is the barrier, no polling of files.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace imserver::testing {

class ImServerProcess {
public:
    ImServerProcess() = default;
    ~ImServerProcess() { (void)stop(); }
    ImServerProcess(const ImServerProcess&) = delete;
    ImServerProcess& operator=(const ImServerProcess&) = delete;

    // Starts the executable with `args`, under an open-files limit when given, and reads its
    // stdout line (up to `wait`). False when it did not come up.
    [[nodiscard]] bool start(const std::vector<std::string>& args,
        std::optional<rlim_t> maxFiles = std::nullopt,
        std::chrono::milliseconds wait = std::chrono::seconds(10))
    {
        std::vector<std::string> all { IMSERVER_EXECUTABLE };
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0)
            return false;
        // Only async-signal-safe calls between fork and exec: the test process has threads.
        pid_ = ::fork();
        if (pid_ < 0)
            return false;
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            // Nothing of the test process's sockets goes along: they would count against the
            // child's descriptor limit.
            ::close_range(3, ~0U, 0);
            if (maxFiles) {
                rlimit limit { *maxFiles, *maxFiles };
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        auto deadline = std::chrono::steady_clock::now() + wait;
        char c;
        while (line_.empty() || line_.back() != '\n') {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p { out[0], POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0
                || ::read(out[0], &c, 1) != 1)
                break;
            line_ += c;
        }
        ::close(out[0]);
        return !line_.empty() && line_.back() == '\n';
    }

    // SIGTERM and wait; the exit status as waitpid gives it, or -1 when it was not running.
    int stop()
    {
        if (pid_ <= 0)
            return -1;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    [[nodiscard]] pid_t pid() const { return pid_; }
    // What it printed on stdout, with the newline.
    [[nodiscard]] const std::string& stdoutLine() const { return line_; }
    // The number after "key": in its stdout line; 0 when missing.
    [[nodiscard]] int port(const std::string& key) const
    {
        auto at = line_.find("\"" + key + "\":");
        return at == std::string::npos ? 0 : std::atoi(line_.c_str() + at + key.size() + 3);
    }

private:
    pid_t pid_ = -1;
    std::string line_;
};

}  // namespace imserver::testing

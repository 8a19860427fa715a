// Fork, exec and three pipes driven by one poll loop; the child gets no other descriptor
// (everything the tests open is close-on-exec).
#include "tests/support/Subprocess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

// The -1 left behind marks the pipe as closed: a second call does nothing, and the poll loop tests
// for it.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input)
{
    ProcessResult result;
    if (argv.empty())
        return result;
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return result;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : { in[0], in[1], out[0], out[1] })
            ::close(fd);
        return result;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // execvp needs the closing null. The list is built before the fork, so the child has nothing
    // to allocate here; its pointers borrow argv's strings.
    args.push_back(nullptr);

    // A child that exits before reading all its input must not kill the test with SIGPIPE:
    // blocked on this thread only, and a pending one consumed before the mask is restored.
    sigset_t pipeSet, previousMask;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &previousMask);

    // The child puts the caller's signal mask back because exec would keep SIGPIPE blocked. The
    // copies dup2 makes lack close-on-exec, so they outlive exec while the original pipe ends
    // close.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends had to be closed first: a write end still open in this process would keep
    // the reads below from ever meeting end of file.
    int writeFd = in[1], outFd = out[0], errFd = err[0];
    if (pid < 0) {
        closeFd(writeFd);
        closeFd(outFd);
        closeFd(errFd);
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
        return result;
    }

    std::size_t written = 0;
    if (input.empty())
        closeFd(writeFd);
    while (outFd >= 0 || errFd >= 0 || writeFd >= 0) {
        // poll skips a negative descriptor and leaves its revents 0, so finished pipes keep their
        // slots and the indexes below stay fixed.
        pollfd fds[3] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 }, { writeFd, POLLOUT, 0 } };
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? outFd : errFd;
            // Hang-up and error events count too: read returns what is left, then 0, which closes
            // the pipe.
            if (fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                closeFd(fd);
        }
        if (writeFd >= 0 && fds[2].revents != 0) {
            const ssize_t n = ::write(writeFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            // A child that closed its input gives EPIPE, which ends the writing but not the
            // reading. Closing after the last byte shows the child its end of input.
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                closeFd(writeFd);
        }
    }
    closeFd(writeFd);
    closeFd(outFd);
    closeFd(errFd);
    const timespec noWait {};
    while (::sigtimedwait(&pipeSet, nullptr, &noWait) > 0) { }
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A failed exec arrives as 127, from the child's _exit; death by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace testsupport

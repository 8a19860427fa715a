// The quit signals' pipe: the handler writes one byte (the signal's number) with the write end
// non-blocking, so a handler never waits; the helper thread reads the bytes in order and a
// zero byte, written only by the destructor, ends it.
#include "platform/host/internal/QuitSignals.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/OwnThreads.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace host::internal {
namespace {

constexpr std::array<int, 3> kSignals = { SIGINT, SIGTERM, SIGHUP };
constexpr unsigned char kStopByte = 0;

// The write end of the active QuitSignals' pipe; -1 while none is active.
std::atomic<int> gWriteFd { -1 };
std::array<struct sigaction, kSignals.size()> gPrevious {};
// Which of kSignals the active QuitSignals took over.
std::array<bool, kSignals.size()> gCaught {};

extern "C" void onQuitSignal(int signal)
{
    const int saved = errno;
    const int fd = gWriteFd.load();
    if (fd >= 0) {
        auto byte = static_cast<unsigned char>(signal);
        // A full pipe already holds a quit; this one may be dropped.
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

std::unique_ptr<QuitSignals> QuitSignals::start(Handler handler)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        foundation::logWarning(
            "host.SDL", std::string("quit signals not caught: pipe: ") + std::strerror(errno));
        return nullptr;
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    int none = -1;
    if (!gWriteFd.compare_exchange_strong(none, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        foundation::logWarning("host.SDL", "quit signals are caught by another window already");
        return nullptr;
    }
    std::unique_ptr<QuitSignals> signals(new QuitSignals(fds[0], fds[1], std::move(handler)));
    // Caught before the thread starts: once a thread of ours runs, a quit signal is a quit (the
    // pipe keeps it until the thread reads it).
    struct sigaction action { };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        // A signal the starter ignores (nohup's SIGHUP, a background job's SIGINT) stays so.
        gCaught[i] = ::sigaction(kSignals[i], nullptr, &gPrevious[i]) == 0
            && gPrevious[i].sa_handler != SIG_IGN
            && ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
    try {
        signals->thread_ = std::thread([s = signals.get()] {
            foundation::nameOwnThread("quit-signals");
            s->loop();
        });
    } catch (const std::system_error& e) {
        foundation::logWarning("host.SDL", std::string("quit signals not caught: ") + e.what());
        return nullptr;  // the destructor gives the signals and the pipe back
    }
    return signals;
}

QuitSignals::QuitSignals(int readFd, int writeFd, Handler handler)
    : readFd_(readFd)
    , writeFd_(writeFd)
    , handler_(std::move(handler))
{
}

QuitSignals::~QuitSignals()
{
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (gCaught[i])
            ::sigaction(kSignals[i], &gPrevious[i], nullptr);
        gCaught[i] = false;
    }
    gWriteFd.store(-1);
    if (thread_.joinable()) {
        while (::write(writeFd_, &kStopByte, 1) < 0 && errno == EINTR) { }
        thread_.join();
    }
    ::close(readFd_);
    ::close(writeFd_);
}

void QuitSignals::loop()
{
    for (;;) {
        unsigned char bytes[16];
        ssize_t n = ::read(readFd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == kStopByte)
                return;
            handler_(bytes[i]);
        }
    }
}

}  // namespace host::internal

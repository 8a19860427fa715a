// Accept loop of the stand-in servers. One thread polls the listening socket and an eventfd that
// stop() signals; each accepted connection gets a thread until it ends, and ended threads are
// joined on every turn of the loop, so threads and descriptors stay within the cap. Workload: a
// few app connections, tests opening dozens at once, hostile local clients filling the cap or
// the descriptor table.
#include "testservers/common/Listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

namespace testservers {
namespace {

// How often the back-off looks at an injected clock.
constexpr std::int64_t kClockSliceMs = 10;
// How long ended threads wait at most to be joined while nothing is accepted.
constexpr int kReapIntervalMs = 500;

}  // namespace

Listener::Listener(Settings settings, Factory factory, Refusal refusal)
    : settings_(std::move(settings))
    , factory_(std::move(factory))
    , refusal_(std::move(refusal))
{
    assert(factory_ && "a listener needs a connection factory");
}

Listener::~Listener()
{
    stop();
}

bool Listener::bind(std::string* error)
{
    assert(listenFd_ < 0 && wakeFd_ < 0 && !stopping_ && "a listener binds once, before stop()");
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        return false;
    };
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        return fail("eventfd");
    // Non-blocking: a connection reset between poll() and accept() must not stall the loop.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        return fail("socket");
    int on = 1;
    if (::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return fail("SO_REUSEADDR");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(settings_.port);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail("cannot bind 127.0.0.1:" + std::to_string(settings_.port));
    if (::listen(listenFd_, 128) != 0)
        return fail("listen");
    socklen_t size = sizeof address;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return fail("getsockname");
    port_ = ntohs(address.sin_port);
    return true;
}

bool Listener::start(std::string* error)
{
    assert(!acceptThread_.joinable() && !stopping_ && "a listener starts once, before stop()");
    if (listenFd_ < 0 && !bind(error))
        return false;
    try {
        acceptThread_ = std::thread([this] { acceptLoop(); });
    } catch (const std::system_error& e) {
        if (error)
            *error = std::string("accept thread: ") + e.what();
        return false;
    }
    return true;
}

void Listener::stopAccepting()
{
    if (stopping_.exchange(true))
        return;
    if (wakeFd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
    if (acceptThread_.joinable())
        acceptThread_.join();
    // Closed at once, not after the connections: one still queued is reset, and one tried later
    // is refused, instead of waiting in the queue of a server that no longer serves.
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

void Listener::stop()
{
    if (stopped_.exchange(true))
        return;
    stopAccepting();
    std::vector<Worker> workers;
    {
        std::lock_guard lock(workersMutex_);
        workers.swap(workers_);
    }
    // A connection still alive still owns its descriptor, so shutdown() cannot reach a socket
    // that a later accept() was given the same number for.
    for (auto& w : workers)
        if (auto c = w.connection.lock())
            c->shutdown();
    for (auto& w : workers)
        w.thread.join();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    wakeFd_ = -1;
}

std::size_t Listener::connectionCount() const
{
    std::lock_guard lock(workersMutex_);
    return static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !*w.done; }));
}

std::int64_t Listener::now() const
{
    if (settings_.nowMs)
        return settings_.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Listener::reapLocked()
{
    std::erase_if(workers_, [](Worker& w) {
        if (!*w.done)
            return false;
        w.thread.join();
        return true;
    });
}

void Listener::backOff()
{
    // The retry time is fixed before the failure is counted: whoever sees the count and then
    // moves an injected clock moves it past this deadline.
    std::int64_t retryAt = now() + settings_.acceptBackoff.count();
    ++acceptFailures_;
    for (;;) {
        std::int64_t left = retryAt - now();
        if (left <= 0)
            return;
        pollfd p { wakeFd_, POLLIN, 0 };
        int slice = static_cast<int>(std::min<std::int64_t>(
            left, settings_.nowMs ? kClockSliceMs : std::int64_t { INT_MAX }));
        int rc = ::poll(&p, 1, slice);
        if (rc > 0 || (rc < 0 && errno != EINTR))
            return;  // stop() woke the loop, or poll() cannot wait at all
    }
}

void Listener::acceptLoop()
{
    while (!stopping_) {
        pollfd fds[2] = { { listenFd_, POLLIN, 0 }, { wakeFd_, POLLIN, 0 } };
        int ready = ::poll(fds, 2, kReapIntervalMs);
        {
            std::lock_guard lock(workersMutex_);
            reapLocked();
        }
        if (stopping_)
            break;
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                continue;
            // EMFILE, ENFILE, ENOBUFS, ENOMEM: the connection stays queued, so retrying at once
            // would spin at full speed until a descriptor frees up.
            backOff();
            continue;
        }
        serve(fd);
    }
}

void Listener::serve(int fd)
{
    if (connectionCount() >= settings_.maxConnections) {
        if (refusal_)
            refusal_(fd);
        ::close(fd);
        return;
    }
    std::shared_ptr<Connection> connection = factory_(fd);
    if (!connection) {
        // Out of descriptors (or memory) for the connection's own: the next queued one would
        // fail the same way at once, so pause as after a failed accept().
        backOff();
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Connection> weak = connection;
    try {
        std::lock_guard lock(workersMutex_);
        std::thread thread([connection = std::move(connection), done]() mutable {
            connection->run();
            connection.reset();  // closes the socket before the connection counts as ended
            *done = true;
        });
        workers_.push_back({ std::move(thread), done, weak });
        return;
    } catch (const std::system_error&) {
        // Out of threads: the connection is dropped (its destructor closes the socket).
    }
    backOff();
}

}  // namespace testservers

// Accept loop of the IM stand-in's listeners. One thread polls the listening socket and an
// eventfd that stop() signals; each accepted connection gets a thread until it ends, and ended
// threads are joined on every turn of the loop, so threads and descriptors stay within the cap.
#include "testservers/im/internal/Listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <system_error>

namespace imserver::internal {

Listener::Listener(Settings settings, Factory factory, Refusal refusal)
    : settings_(settings)
    , factory_(std::move(factory))
    , refusal_(std::move(refusal))
{
    assert(factory_ && "a listener needs a connection factory");
}

Listener::~Listener()
{
    stop();
}

bool Listener::start(std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0)
        return fail("cannot make an eventfd for the listener");
    // Non-blocking: a connection reset between poll() and accept() must not stall the loop.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0)
        return fail("cannot make a socket");
    int yes = 1;
    if (::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0)
        return fail("cannot set SO_REUSEADDR");
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::listen(listenFd_, 128) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return fail("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    try {
        acceptThread_ = std::thread([this] { acceptLoop(); });
    } catch (const std::system_error&) {
        return fail("cannot start the accept thread");
    }
    return true;
}

void Listener::stop()
{
    if (stopping_.exchange(true))
        return;
    if (wakeFd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
    if (acceptThread_.joinable())
        acceptThread_.join();
    std::vector<Worker> workers;
    {
        std::lock_guard lock(workersMutex_);
        workers.swap(workers_);
    }
    for (auto& w : workers)
        if (auto c = w.connection.lock())
            c->shutdown();
    for (auto& w : workers)
        w.thread.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

int Listener::connectionCount() const
{
    std::lock_guard lock(workersMutex_);
    int count = 0;
    for (const auto& w : workers_)
        count += *w.done ? 0 : 1;
    return count;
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

void Listener::pause(std::chrono::milliseconds duration)
{
    pollfd p { wakeFd_, POLLIN, 0 };
    ::poll(&p, 1, static_cast<int>(duration.count()));
}

void Listener::acceptLoop()
{
    while (!stopping_) {
        pollfd fds[2] = { { listenFd_, POLLIN, 0 }, { wakeFd_, POLLIN, 0 } };
        // The time-out only bounds how long ended threads wait to be joined.
        int ready = ::poll(fds, 2, 500);
        {
            std::lock_guard lock(workersMutex_);
            reapLocked();
        }
        if (stopping_)
            break;
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                continue;
            // EMFILE, ENFILE, ENOBUFS, ENOMEM: the connection stays queued, so retrying at once
            // would spin at full speed until a descriptor frees up.
            ++acceptFailures_;
            pause(settings_.acceptBackoff);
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
    if (!connection)
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Connection> weak = connection;
    try {
        std::lock_guard lock(workersMutex_);
        std::thread thread([connection = std::move(connection), done]() mutable {
            connection->run();
            connection.reset();
            *done = true;
        });
        workers_.push_back({ std::move(thread), done, weak });
        return;
    } catch (const std::system_error&) {
        // Out of threads: the connection is dropped (its destructor closes the socket).
    }
    ++acceptFailures_;
    pause(settings_.acceptBackoff);
}

}  // namespace imserver::internal

// TCP for the stream. The reader thread owns connect and recv; a pipe wakes it for close().
// Writes use poll() so a full socket buffer waits instead of failing.
#include "platform/xmpp/internal/SocketLink.h"
#include "platform/foundation/OwnThreads.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace xmpp::internal {

namespace {

// The process's links whose reader thread has not left yet. Never destroyed: a reader may
// leave while the process exits.
struct LiveLinks {
    // Guards links and readers. It is released before closeAll() closes the links it collected.
    std::mutex mutex;
    // Weak, so the list keeps no link alive; expired entries are swept at the next start().
    std::vector<std::weak_ptr<SocketLink>> links;
    // Counts threads, not links: a link may outlive its reader while a caller still holds it.
    std::size_t readers = 0;
};

LiveLinks& liveLinks()
{
    static auto* live = new LiveLinks();
    return *live;
}

}  // namespace

// The reader thread shares ownership, so dropping the returned pointer does not end the
// connection; close() does.
std::shared_ptr<SocketLink> SocketLink::start(std::string host, std::uint16_t port, Events events)
{
    std::shared_ptr<SocketLink> link(new SocketLink(std::move(host), port, std::move(events)));
    {
        LiveLinks& live = liveLinks();
        std::lock_guard lock(live.mutex);
        std::erase_if(live.links, [](const auto& weak) { return weak.expired(); });
        live.links.push_back(link);
        // Counted before the thread exists, so readerCount() includes the link as soon as start()
        // returns.
        ++live.readers;
    }
    // Detached, and counted until its last statement: the end of a run waits for the count.
    std::thread([link]() mutable {
        foundation::nameOwnThread("xmpp-link");
        link->run();
        // Releases the thread's reference before the count drops. If it was the last one, the
        // destructor has finished by the time the reader counts as gone.
        link.reset();
        LiveLinks& live = liveLinks();
        std::lock_guard lock(live.mutex);
        --live.readers;
    }).detach();
    return link;
}

std::size_t SocketLink::readerCount()
{
    LiveLinks& live = liveLinks();
    std::lock_guard lock(live.mutex);
    return live.readers;
}

void SocketLink::closeAll()
{
    std::vector<std::shared_ptr<SocketLink>> open;
    {
        LiveLinks& live = liveLinks();
        std::lock_guard lock(live.mutex);
        for (const auto& weak : live.links) {
            if (auto link = weak.lock())
                open.push_back(std::move(link));
        }
    }
    for (const auto& link : open)
        link->close();
}

SocketLink::SocketLink(std::string host, std::uint16_t port, Events events)
    : host_(std::move(host))
    , port_(port)
    , events_(std::move(events))
{
    // With -1 in both places poll() ignores the entry, and close() relies on shutdown() alone.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
}

SocketLink::~SocketLink()
{
    const int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    for (int p : wake_) {
        if (p >= 0)
            ::close(p);
    }
}

// Works once and from another thread. It shuts the socket down but leaves the descriptor open for
// the destructor, so its number cannot be reused while the reader or write() still uses it.
void SocketLink::close()
{
    if (closed_.exchange(true))
        return;
    const int fd = fd_.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    if (wake_[1] >= 0) {
        const char byte = 1;
        // The byte is never read, so the pipe stays readable and a later poll() also returns at
        // once.
        [[maybe_unused]] auto n = ::write(wake_[1], &byte, 1);
    }
}

bool SocketLink::connectSocket(int& error)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(port_);
    if (::getaddrinfo(host_.c_str(), port.c_str(), &hints, &list) != 0 || !list) {
        // Resolver failures have their own codes, not errno values, so one errno stands for them.
        error = EHOSTUNREACH;
        return false;
    }
    error = ECONNREFUSED;
    bool ok = false;
    for (addrinfo* ai = list; ai && !ok && !closed_.load(); ai = ai->ai_next) {
        const int fd = ::socket(
            ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // Published before connecting so that close() can reach a socket whose connection is still
        // pending.
        fd_.store(fd);
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
            error = errno;
            fd_.store(-1);
            ::close(fd);
            continue;
        }
        // Waits without limit; a caller that wants a time-out has to call close(), which wakes the
        // pipe.
        pollfd fds[2] = { { fd, POLLOUT, 0 }, { wake_[0], POLLIN, 0 } };
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) { }
        int soError = 0;
        socklen_t len = sizeof soError;
        // Writable does not mean connected: a refused connection also wakes poll(), and SO_ERROR
        // tells them apart. On failure the loop tries the next address.
        if (!closed_.load() && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))
            && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
            ok = true;
            break;
        }
        error = soError ? soError : ECONNABORTED;
        fd_.store(-1);
        ::close(fd);
    }
    ::freeaddrinfo(list);
    if (ok) {
        // Sends small stanzas at once instead of holding them back to be merged.
        const int one = 1;
        ::setsockopt(fd_.load(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return ok;
}

// Events fire on the reader thread: connected, then received as data comes, then closed at most
// once. The flag passed to closed is true if no connection was made. After a local close(), closed
// is not reported.
void SocketLink::run()
{
    int error = 0;
    if (!connectSocket(error)) {
        if (!closed_.load() && events_.closed)
            events_.closed(error, true);
        return;
    }
    if (closed_.load())
        return;
    if (events_.connected)
        events_.connected();
    const int fd = fd_.load();
    char buffer[16384];
    while (!closed_.load()) {
        pollfd fds[2] = { { fd, POLLIN, 0 }, { wake_[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (closed_.load())
            return;
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (events_.received)
                events_.received(std::string(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero bytes mean the peer ended the connection in order, reported as error 0; a reset
        // gives ECONNRESET.
        error = n == 0 ? 0 : errno;
        break;
    }
    // The exchange settles a race with close(): whoever sets closed_ first wins, and the event
    // fires only if the reader did.
    if (!closed_.exchange(true) && events_.closed)
        events_.closed(error, false);
}

// Blocks the caller until the bytes are handed to the socket. False may come after part of them
// went out, so the data cannot simply be sent again. Nothing here locks, so concurrent callers
// could interleave their bytes.
bool SocketLink::write(std::string_view bytes)
{
    const int fd = fd_.load();
    while (!bytes.empty()) {
        if (closed_.load() || fd < 0)
            return false;
        // MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE. If 6000 of
        // 10000 bytes are taken, the loop goes on with the other 4000.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p { fd, POLLOUT, 0 };
            // A peer that reads nothing for 30 s is as good as gone.
            if (::poll(&p, 1, 30000) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace xmpp::internal

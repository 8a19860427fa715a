#include "tests/support/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>
#include <utility>

namespace testsupport {
namespace {

// A socket bound to a port the system picks on 127.0.0.1, written to `port`; -1 on failure.
int bindOnLoopback(std::uint16_t* port, int flags)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0)
        return -1;
    // Port 0 lets the kernel choose at bind; getsockname then overwrites `addr` with the port it
    // chose.
    sockaddr_in addr = loopbackAddress(0);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    if (port)
        *port = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

sockaddr_in loopbackAddress(std::uint16_t port)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

int listenOnLoopback(std::uint16_t* port, int backlog, int flags)
{
    const int fd = bindOnLoopback(port, flags);
    // The port is already written when listen fails, so a caller must go by the returned
    // descriptor, not by `port`.
    if (fd >= 0 && ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectToLoopback(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr = loopbackAddress(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // On a non-blocking socket a full send buffer ends here too, possibly after part of the
        // bytes went out.
        if (n <= 0)
            return false;
        // If send takes 4 of 10 bytes, the next round offers the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::uint16_t freePort()
{
    const std::vector<std::uint16_t> ports = freePorts(1);
    return ports.empty() ? 0 : ports.front();
}

std::pair<int, int> ephemeralPortRange()
{
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0, high = 0;
    // A missing file or an implausible range falls through to Linux's usual defaults below.
    if (in >> low >> high && low > 0 && low <= high && high <= 65535)
        return { low, high };
    return { 32768, 60999 };
}

std::vector<std::uint16_t> freePorts(std::size_t count)
{
    // Servers started again after a stop or a kill bind the same ports. A port from the
    // kernel's range for outgoing connections can meanwhile become the local end of any
    // connection on the machine (other tests run beside), and the restart fails; these ports
    // come from below or above that range.
    const auto [low, high] = ephemeralPortRange();
    // With a range of 32768 to 60999 the picks come from 20000 to 32767. If the range starts at
    // 1024, `last` is 1023 and the space above 60999 is tried: 61000 to 65535.
    int first = 20000, last = low - 1;
    if (last - first < 1000) {
        first = high + 1;
        last = 65535;
    }
    std::vector<int> held;
    std::vector<std::uint16_t> ports;
    if (last - first < 1000) {
        // No room outside the range: the kernel's picks.
        while (ports.size() < count) {
            std::uint16_t port = 0;
            const int fd = bindOnLoopback(&port, 0);
            if (fd < 0)
                break;
            // Kept open so that the kernel cannot hand out the same port again in a later round.
            held.push_back(fd);
            ports.push_back(port);
        }
    } else {
        std::mt19937 random(std::random_device {}());
        std::uniform_int_distribution<int> pick(first, last);
        // The bound on attempts ends the search when nearly every port is taken.
        for (int attempt = 0; attempt < 2000 && ports.size() < count; ++attempt) {
            const auto port = static_cast<std::uint16_t>(pick(random));
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            const sockaddr_in addr = loopbackAddress(port);
            // Held ports refuse a second bind, so the ports differ.
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                ::close(fd);
                continue;
            }
            held.push_back(fd);
            ports.push_back(port);
        }
    }
    for (const int fd : held)
        ::close(fd);
    // A caller gets the full count or nothing, so it need not handle a partial set.
    if (ports.size() < count)
        ports.clear();
    return ports;
}

PortProbe probePort(std::uint16_t port, double seconds)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return PortProbe::Refused;
    sockaddr_in addr = loopbackAddress(port);
    PortProbe result = PortProbe::Accepted;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        result = PortProbe::Refused;
        // The handshake is still under way; any other error leaves the result at Refused.
        if (errno == EINPROGRESS) {
            pollfd p { fd, POLLOUT, 0 };
            int ready = 0;
            do
                ready = ::poll(&p, 1, static_cast<int>(seconds * 1000));
            while (ready < 0 && errno == EINTR);
            int error = 0;
            socklen_t len = sizeof error;
            // A failed connect also makes the socket ready, so SO_ERROR has to tell success from
            // refusal. Time running out is the one case that gives NoAnswer.
            if (ready == 0)
                result = PortProbe::NoAnswer;
            else if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0
                && error == 0)
                result = PortProbe::Accepted;
        }
    }
    ::close(fd);
    return result;
}

bool waitForPort(std::uint16_t port, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
        // The probe gets just the remaining time, so a listener with a full queue cannot hold the
        // wait far past `end`.
        const double left = std::chrono::duration<double>(end - now).count();
        if (probePort(port, left) == PortProbe::Accepted)
            return true;
        // A refused probe returns at once; without the pause this loop would spin until the server
        // is up.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace testsupport

// The port probe must answer within its time whatever the listener does: a listener that never
// accepts fills its queue, and a plain connect to it then blocks for minutes. Ports handed to
// another process's server must not repeat.
#include "tests/support/LoopbackSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace testsupport {
namespace {

TEST(LoopbackSocketTest, ProbeTellsRefusedAcceptedAndAFullQueueApart)
{
    std::uint16_t port = 0;
    const int listener = listenOnLoopback(&port, 1);
    ASSERT_GE(listener, 0);
    EXPECT_EQ(probePort(port, 1), PortProbe::Accepted);

    // Nobody accepts: the queue fills, and the kernel drops the next handshakes.
    std::vector<int> held;
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_in addr = loopbackAddress(port);
        (void)::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        held.push_back(fd);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(probePort(port, 0.2), PortProbe::NoAnswer);
    EXPECT_FALSE(waitForPort(port, 0.3));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    for (int fd : held)
        ::close(fd);
    ::close(listener);
    EXPECT_EQ(probePort(port, 1), PortProbe::Refused);
}

// A server given three ports binds them all, and binds them again after a stop: they are
// different, free, and never ones the kernel hands to outgoing connections, where any
// connection on the machine could hold one while the server is down.
TEST(LoopbackSocketTest, FreePortsAreDifferentFreeAndOutsideTheOutgoingRange)
{
    const auto [low, high] = ephemeralPortRange();
    ASSERT_LE(low, high);
    for (int round = 0; round < 20000; ++round) {
        const std::vector<std::uint16_t> ports = freePorts(3);
        ASSERT_EQ(ports.size(), 3U);
        ASSERT_NE(ports[0], 0);
        ASSERT_TRUE(ports[0] != ports[1] && ports[0] != ports[2] && ports[1] != ports[2])
            << "round " << round << ": " << ports[0] << " " << ports[1] << " " << ports[2];
        for (const std::uint16_t port : ports)
            ASSERT_TRUE(port < low || port > high) << port << " in " << low << "-" << high;
    }
    std::vector<int> bound;
    for (const std::uint16_t port : freePorts(3)) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in addr = loopbackAddress(port);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << port;
        bound.push_back(fd);
    }
    for (const int fd : bound)
        ::close(fd);
}

}  // namespace
}  // namespace testsupport

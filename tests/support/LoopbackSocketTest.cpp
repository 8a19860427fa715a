// The port probe must answer within its time whatever the listener does: a listener that never
// accepts fills its queue, and a plain connect to it then blocks for minutes.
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
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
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

}  // namespace
}  // namespace testsupport

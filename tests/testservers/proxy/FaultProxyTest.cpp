// The fault proxy's modes, observed from a client socket with an echo server behind the proxy.
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace faultproxy {
namespace {

// Echoes every byte back.
class EchoServer {
public:
    EchoServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~EchoServer()
    {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    [[nodiscard]] std::uint16_t port() const { return port_; }

private:
    void run()
    {
        std::vector<int> clients;
        char buffer[4096];
        while (!stopping_) {
            std::vector<pollfd> fds { { listener_, POLLIN, 0 } };
            for (int c : clients)
                fds.push_back({ c, POLLIN, 0 });
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                clients.push_back(::accept(listener_, nullptr, nullptr));
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    ::send(fds[i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            }
        }
        for (int c : clients)
            ::close(c);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ { false };
};

int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

// Reads until `size` bytes came, the peer closed or reset (result in `error`), or `ms` passed.
std::string readFor(int fd, std::size_t size, int ms, int* error = nullptr)
{
    std::string out;
    char buffer[4096];
    while (out.size() < size) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (error)
                *error = n == 0 ? 0 : errno;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

TEST(FaultProxyTest, ForwardsEveryByteInEveryPassingMode)
{
    struct Case {
        Mode mode;
        double delay;
    };
    for (const Case& c : { Case { Mode::Pass, 0 }, Case { Mode::Pass, 0.05 },
             Case { Mode::SplitBytes, 0 }, Case { Mode::SplitBytes, 0.02 } }) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + std::to_string(c.delay));
        EchoServer echo;
        FaultProxy proxy("127.0.0.1", echo.port());
        ASSERT_TRUE(proxy.start());
        proxy.setMode(c.mode);
        proxy.setDelay(c.delay);
        const int fd = connectTo(proxy.port());
        const std::string text = "hello through the proxy " + std::string(5000, 'z');
        ASSERT_EQ(::send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        EXPECT_EQ(readFor(fd, text.size(), 5000), text);
        EXPECT_EQ(proxy.bytesForwarded(), 2 * text.size());
        ::close(fd);
    }
}

TEST(FaultProxyTest, SmallPiecesTrickleInOrder)
{
    EchoServer echo;
    FaultProxy proxy("127.0.0.1", echo.port());
    ASSERT_TRUE(proxy.start());
    proxy.setChunkBytes(100);
    proxy.setDelay(0.05);
    const int fd = connectTo(proxy.port());
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "piece " + std::to_string(i) + ";";
    ASSERT_EQ(::send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    // The echo comes back in pieces half a second apart at the least: never in one read.
    std::string got;
    int reads = 0;
    while (got.size() < text.size()) {
        std::string more = readFor(fd, 1, 5000);
        if (more.empty())
            break;
        got += more;
        ++reads;
    }
    EXPECT_EQ(got, text);
    EXPECT_GE(reads, 2);
    ::close(fd);
}

TEST(FaultProxyTest, CutResetsTheClient)
{
    EchoServer echo;
    FaultProxy proxy("127.0.0.1", echo.port());
    ASSERT_TRUE(proxy.start());
    const int fd = connectTo(proxy.port());
    ::send(fd, "x", 1, 0);
    ASSERT_EQ(readFor(fd, 1, 5000), "x");
    proxy.cutAll();
    int error = -1;
    readFor(fd, 1, 5000, &error);
    EXPECT_EQ(error, ECONNRESET);
    ::close(fd);
}

// A cut is done when cutAll() returns: a connection made right after it is served, never reset
// by a cut still pending.
TEST(FaultProxyTest, ACutIsDoneWhenItReturns)
{
    EchoServer echo;
    FaultProxy proxy("127.0.0.1", echo.port());
    ASSERT_TRUE(proxy.start());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int old = connectTo(proxy.port());
        ::send(old, "x", 1, 0);
        ASSERT_EQ(readFor(old, 1, 5000), "x");
        proxy.cutAll();
        EXPECT_EQ(proxy.connectionCount(), 0u);
        const int fresh = connectTo(proxy.port());
        ::send(fresh, "y", 1, 0);
        int error = -1;
        EXPECT_EQ(readFor(fresh, 1, 5000, &error), "y");
        EXPECT_EQ(error, -1);
        ::close(fresh);
        ::close(old);
    }
}

TEST(FaultProxyTest, BlackHoleForwardsNothingAndKeepsTheConnectionOpen)
{
    EchoServer echo;
    FaultProxy proxy("127.0.0.1", echo.port());
    ASSERT_TRUE(proxy.start());
    const int fd = connectTo(proxy.port());
    ::send(fd, "a", 1, 0);
    ASSERT_EQ(readFor(fd, 1, 5000), "a");
    proxy.setMode(Mode::BlackHole);
    ::send(fd, "b", 1, 0);
    int error = -1;
    EXPECT_EQ(readFor(fd, 1, 300, &error), "");
    EXPECT_EQ(error, -1) << "neither FIN nor RST";
    EXPECT_EQ(proxy.connectionCount(), 1u);
    ::close(fd);
}

TEST(FaultProxyTest, RejectNewResetsFreshConnections)
{
    EchoServer echo;
    FaultProxy proxy("127.0.0.1", echo.port());
    ASSERT_TRUE(proxy.start());
    proxy.setRejectNew(true);
    const int fd = connectTo(proxy.port());
    int error = -1;
    readFor(fd, 1, 5000, &error);
    EXPECT_EQ(error, ECONNRESET);
    EXPECT_EQ(proxy.acceptedCount(), 1u);
    ::close(fd);
}

}  // namespace
}  // namespace faultproxy

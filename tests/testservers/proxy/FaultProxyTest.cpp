// The fault proxy's modes, observed from a client socket with an echo server behind the proxy.
#include "testservers/proxy/FaultProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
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
    // Port 0, left by the zeroed address, asks the kernel for a free port. The socket listens
    // before the constructor returns, so a client may connect at once, even before the thread
    // first polls.
    EchoServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname() reads the buffer's size from `len` and then overwrites `addr` with the
        // port that the kernel chose.
        socklen_t len = sizeof addr;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Started in the body and last: run() uses `stopping_`, `mutex_` and `received_`, which
        // are declared after `thread_` and would not exist yet if an initialiser started it.
        thread_ = std::thread([this] { run(); });
    }
    ~EchoServer()
    {
        // The order matters: the flag ends run() at its next check, the join waits for that, and
        // only then is the listener closed, so the thread never polls a descriptor that is gone.
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Every byte that reached the server, over all connections.
    [[nodiscard]] std::string received() const
    {
        // The copy is made under the lock, since the server thread may be appending at the same
        // moment.
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Connections whose end the server has seen.
    [[nodiscard]] int ended() const
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    // One thread serves the listener and all the clients. `clients` belongs to this function alone
    // and needs no lock; only what the tests read is shared.
    void run()
    {
        std::vector<int> clients;
        char buffer[4096];
        while (!stopping_) {
            std::vector<pollfd> fds { { listener_, POLLIN, 0 } };
            for (int c : clients)
                fds.push_back({ c, POLLIN, 0 });
            // The 50 ms limit bounds how long the destructor waits for the thread. A timeout and a
            // failed poll both lead back to the check of `stopping_`.
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                clients.push_back(::accept(listener_, nullptr, nullptr));
            // Entry 0 is the listener, so clients begin at 1. The loop walks `fds`, not `clients`,
            // so a client can be erased on the way, and one accepted just above waits for the next
            // round.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                // A hang-up or an error also leads to recv(): bytes still queued are echoed first,
                // and a later round gets 0 or -1 and ends the client.
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    {
                        // Recorded before the echo is sent, so a test that has read its echo finds
                        // the same bytes in received(). The lock ends before send(), which may
                        // block.
                        std::lock_guard lock(mutex_);
                        received_.append(buffer, static_cast<std::size_t>(n));
                    }
                    ::send(fds[i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
                    continue;
                }
                // The client side ended (FIN or RST): stop polling it.
                ::close(fds[i].fd);
                // The closed descriptor serves here only as a number to look up. The lookup comes
                // before the next accept(), which could hand out the same number again.
                clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
                std::lock_guard lock(mutex_);
                ++ended_;
            }
        }
        for (int c : clients)
            ::close(c);
    }

    int listener_ = -1;
    // Written before the thread starts and not changed afterwards, so port() reads it without the
    // lock.
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_ { false };
    // Guards `received_` and `ended_`; mutable so that the const accessors can lock it.
    mutable std::mutex mutex_;
    std::string received_;
    int ended_ = 0;
};

// The caller owns the descriptor and closes it. A failed connect is reported as a test failure,
// but the descriptor is still returned.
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
    // `ms` limits each wait for more bytes, not the whole call, so a slow trickle can take far
    // longer than `ms` in total.
    while (out.size() < size) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            break;
        // Takes whatever is there up to the buffer's size, so the result can be longer than
        // `size`: asked for 1 byte with 100 waiting, it returns all 100. Comparing the result for
        // equality therefore also catches surplus bytes.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            // Written only when the connection ended: 0 for an orderly end, the errno for a reset.
            // On a timeout or a full read it stays as it was, which is why callers set it to -1
            // first.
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
    // Each mode runs without and with a delay, and gets an echo server and a proxy of its own so
    // that the byte counter starts at zero.
    for (const Case& c : { Case { Mode::Pass, 0 }, Case { Mode::Pass, 0.05 },
             Case { Mode::SplitBytes, 0 }, Case { Mode::SplitBytes, 0.02 } }) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + std::to_string(c.delay));
        EchoServer echo;
        FaultProxy proxy("127.0.0.1", echo.port());
        ASSERT_TRUE(proxy.start());
        proxy.setMode(c.mode);
        proxy.setDelay(c.delay);
        const int fd = connectTo(proxy.port());
        // 24 bytes of text and 5000 of filler make 5024, more than one 4096-byte buffer of the
        // echo server or of readFor(), so the text has to be put together from several reads.
        const std::string text = "hello through the proxy " + std::string(5000, 'z');
        ASSERT_EQ(::send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        EXPECT_EQ(readFor(fd, text.size(), 5000), text);
        // Without a direction the counter adds up both ways: 5024 bytes to the server and 5024
        // echoed make 10048.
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
    // The 100 numbered pieces make 890 bytes, about nine chunks of 100. The numbers make a swapped
    // or lost chunk show up in the comparison.
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "piece " + std::to_string(i) + ";";
    ASSERT_EQ(::send(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    // The echo comes back in pieces half a second apart at the least: never in one read.
    std::string got;
    int reads = 0;
    while (got.size() < text.size()) {
        // Asking for one byte makes readFor() return after its first successful recv(), so each
        // turn of the loop counts one arrival.
        std::string more = readFor(fd, 1, 5000);
        if (more.empty())
            break;
        got += more;
        ++reads;
    }
    EXPECT_EQ(got, text);
    // Only two reads are demanded, because neighbouring chunks may reach the socket together and
    // be read as one.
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
    // The round trip proves that the connection reaches the echo server through the proxy before
    // it is cut; without it the cut could come before the proxy has taken the connection on.
    ASSERT_EQ(readFor(fd, 1, 5000), "x");
    proxy.cutAll();
    int error = -1;
    readFor(fd, 1, 5000, &error);
    // A reset, not an orderly end, which would have left 0 here; -1 would mean that nothing
    // happened within five seconds.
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
    // Repeated because a cut that finishes late would hit the new connection only with some
    // timings; one round could pass by luck.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int old = connectTo(proxy.port());
        ::send(old, "x", 1, 0);
        ASSERT_EQ(readFor(old, 1, 5000), "x");
        proxy.cutAll();
        EXPECT_EQ(proxy.connectionCount(), 0u);
        // `old` stays open until the round ends, so the new connection gets another descriptor
        // number and the two can't be mixed up.
        const int fresh = connectTo(proxy.port());
        ::send(fresh, "y", 1, 0);
        int error = -1;
        EXPECT_EQ(readFor(fresh, 1, 5000, &error), "y");
        // Still -1: the byte came and no end was seen with it.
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
    // The mode is changed with the connection already open and proved, so this shows that it acts
    // on existing connections too.
    proxy.setMode(Mode::BlackHole);
    ::send(fd, "b", 1, 0);
    int error = -1;
    // The wait is short because it has to run out in full: silence is the expected result.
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
    // The connect itself still succeeds, as connectTo() expects; the reset shows only at the first
    // read.
    const int fd = connectTo(proxy.port());
    int error = -1;
    readFor(fd, 1, 5000, &error);
    EXPECT_EQ(error, ECONNRESET);
    // A rejected connection counts as accepted: the proxy takes it before resetting it.
    EXPECT_EQ(proxy.acceptedCount(), 1u);
    ::close(fd);
}

// The cut-after-bytes mode, both ways and at the edges: exactly N bytes pass in the chosen
// direction, then both sides are reset; the next connection passes whole.
TEST(FaultProxyTest, CutAfterBytesPassesExactlyThatManyBytesThenResets)
{
    struct Case {
        Direction direction;
        std::uint64_t bytes;
    };
    // 20013 bytes in all. A cut at 0 comes before any byte, at 10 just after the digits, and at
    // 15000 inside the filler, so neither the first nor the last byte of the text is near it.
    const std::string text = "0123456789" + std::string(20000, 'q') + "end";
    for (const Case& c : { Case { Direction::ToServer, 0 }, Case { Direction::ToServer, 10 },
             Case { Direction::ToServer, 15000 }, Case { Direction::ToClient, 0 },
             Case { Direction::ToClient, 10 }, Case { Direction::ToClient, 15000 } }) {
        const bool toServer = c.direction == Direction::ToServer;
        SCOPED_TRACE(std::string(toServer ? "to server " : "to client ") + std::to_string(c.bytes));
        EchoServer echo;
        FaultProxy proxy("127.0.0.1", echo.port());
        ASSERT_TRUE(proxy.start());
        // Counted from the arming on: earlier traffic does not count.
        const int fd = connectTo(proxy.port());
        // The echo has to be back before the cut is armed; otherwise some of these four bytes
        // could be counted against the limit.
        ASSERT_EQ(::send(fd, "warm", 4, 0), 4);
        ASSERT_EQ(readFor(fd, 4, 5000), "warm");
        proxy.cutAfterBytes(c.direction, c.bytes);
        ASSERT_EQ(
            ::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
        int error = -1;
        // The whole text is asked for, so the read goes on past the bytes let through until it
        // meets the reset.
        const std::string back = readFor(fd, text.size(), 5000, &error);
        EXPECT_EQ(error, ECONNRESET);
        ::close(fd);
        if (toServer) {
            // The server saw its end only after every byte before it.
            for (int i = 0; i < 100 && echo.ended() < 1; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(echo.ended(), 1);
            // With a limit of 10 the server must hold "warm0123456789": the four bytes from before
            // the arming and exactly ten after it.
            EXPECT_EQ(echo.received(), "warm" + text.substr(0, c.bytes));
            EXPECT_EQ(back, "");
        } else {
            EXPECT_EQ(back, text.substr(0, c.bytes));
        }
        // Counts cuts that were carried out, not cuts that were armed.
        EXPECT_EQ(proxy.byteCutsDone(), 1u);
        EXPECT_EQ(proxy.connectionCount(), 0u);

        // One shot: the next connection passes every byte.
        const int next = connectTo(proxy.port());
        ASSERT_EQ(::send(next, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        EXPECT_EQ(readFor(next, text.size(), 5000), text);
        // Still 1 after 20013 more bytes each way, so the limit did not arm itself again.
        EXPECT_EQ(proxy.byteCutsDone(), 1u);
        ::close(next);
    }
}

TEST(FaultProxyTest, CutAfterBytesCountsOverConnectionsAndCanBeCancelled)
{
    EchoServer echo;
    FaultProxy proxy("127.0.0.1", echo.port());
    ASSERT_TRUE(proxy.start());
    // Armed before any connection exists: the limit belongs to the proxy, not to one connection.
    // The first connection uses four of the six bytes.
    proxy.cutAfterBytes(Direction::ToClient, 6);
    const int first = connectTo(proxy.port());
    ASSERT_EQ(::send(first, "abcd", 4, 0), 4);
    EXPECT_EQ(readFor(first, 4, 5000), "abcd");
    ::close(first);
    // Two of the six bytes are left for the second connection.
    const int second = connectTo(proxy.port());
    ASSERT_EQ(::send(second, "efgh", 4, 0), 4);
    int error = -1;
    EXPECT_EQ(readFor(second, 4, 5000, &error), "ef");
    EXPECT_EQ(error, ECONNRESET);
    ::close(second);

    proxy.cutAfterBytes(Direction::ToServer, 2);
    // Four bytes then go to the server, past the cancelled limit of two, and all come back.
    proxy.cancelCutAfterBytes();
    const int third = connectTo(proxy.port());
    ASSERT_EQ(::send(third, "ijkl", 4, 0), 4);
    EXPECT_EQ(readFor(third, 4, 5000), "ijkl");
    // The one cut counted is that of the second connection; the cancelled one adds nothing.
    EXPECT_EQ(proxy.byteCutsDone(), 1u);
    ::close(third);
}

TEST(FaultProxyTest, HoldAfterBytesKeepsTheRestUntilReleased)
{
    EchoServer echo;
    FaultProxy proxy("127.0.0.1", echo.port());
    ASSERT_TRUE(proxy.start());
    const std::string text(40000, 'h');
    proxy.holdAfterBytes(Direction::ToClient, 16000);
    const int fd = connectTo(proxy.port());
    ASSERT_EQ(
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    // Exactly the bytes before the hold arrive, then nothing while it holds.
    EXPECT_EQ(readFor(fd, 16000, 5000), text.substr(0, 16000));
    // The remaining 24000 bytes are on their way but held, so this wait has to run out.
    EXPECT_EQ(readFor(fd, 1, 300), "");
    EXPECT_TRUE(proxy.isHolding());
    // The client's own bytes still reach the server.
    ASSERT_EQ(::send(fd, "more", 4, 0), 4);
    // Waits up to two seconds (100 times 20 ms), since the bytes reach the echo server on another
    // thread and nothing comes back to the client to wait for.
    for (int i = 0; i < 100 && echo.received().size() < text.size() + 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(echo.received().size(), text.size() + 4);
    // Another connection passes.
    const int other = connectTo(proxy.port());
    ASSERT_EQ(::send(other, "ab", 2, 0), 2);
    // The hold stays with the connection that reached the limit and does not stop the same
    // direction on others.
    EXPECT_EQ(readFor(other, 2, 5000), "ab");
    ::close(other);

    proxy.releaseHold();
    EXPECT_FALSE(proxy.isHolding());
    // 24000 held bytes and the echo of "more", 24004 in all. The late echo must queue behind the
    // held bytes and not overtake them.
    EXPECT_EQ(readFor(fd, text.size() - 16000 + 4, 5000), text.substr(16000) + "more");
    ::close(fd);
}

// A server that answers its one connection with `text` and closes it, as a server ends a
// kept-alive connection it has answered.
TEST(FaultProxyTest, AHeldAnswerOutlivesItsServersEnd)
{
    const std::string text = std::string(30000, 'a') + "end";
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Listening before the proxy is started, so its connection is queued even if the thread has
    // not yet called accept().
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    // Serves exactly one connection and reads nothing from it. It captures locals by reference, so
    // it has to be joined before the test's scope ends.
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        ::close(fd);
    });
    FaultProxy proxy("127.0.0.1", ntohs(addr.sin_port));
    ASSERT_TRUE(proxy.start());
    proxy.holdAfterBytes(Direction::ToClient, 10000);
    const int fd = connectTo(proxy.port());
    EXPECT_EQ(readFor(fd, 10000, 5000), text.substr(0, 10000));
    // Once joined, the server has sent its whole answer and closed its socket, so the checks below
    // run against a server side that has ended.
    server.join();
    // The server is gone; the client neither gets more nor sees the end while the hold lasts.
    int error = -1;
    EXPECT_EQ(readFor(fd, 1, 500, &error), "");
    EXPECT_EQ(error, -1);
    EXPECT_EQ(proxy.connectionCount(), 1u);
    EXPECT_EQ(proxy.bytesForwarded(Direction::ToClient), 10000u);

    proxy.releaseHold();
    // Asks for 30003 bytes where only 20003 are left, so the read carries on to the end of the
    // connection and sets `error`.
    EXPECT_EQ(readFor(fd, text.size(), 5000, &error), text.substr(10000));
    EXPECT_EQ(error, 0);  // then the end, as the server sent it
    EXPECT_EQ(proxy.bytesForwarded(Direction::ToClient), text.size());
    EXPECT_EQ(proxy.bytesForwarded(Direction::ToServer), 0u);
    ::close(fd);
    ::close(listener);
}

}  // namespace
}  // namespace faultproxy

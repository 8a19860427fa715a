// The shared accept loop's pause after accept() fails, which the servers' own tests only see
// from outside: it must follow the injected clock rather than real time, and stop() must end it
// however far the clock is from the retry. accept(), or the connection's own descriptor after
// it, is made to fail by lowering this process's descriptor limit to the lowest free number.
#include "testservers/common/Listener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace testservers {
namespace {

// Real time a wait may take before the test gives up on it: a guard against a hang, never the
// thing being measured (the back-off runs on the virtual clock).
constexpr auto kGuard = std::chrono::seconds(10);
// Short next to the real time that passes while the listener reads the clock ten times (it
// polls in slices of about 10 ms), so a pause kept on real time would show as an early retry.
constexpr std::chrono::milliseconds kBackoff { 20 };

// Spins (yielding) until `done` holds or the guard runs out; answers `done()`.
template <typename Predicate> bool waitUntil(Predicate done)
{
    auto guard = std::chrono::steady_clock::now() + kGuard;
    while (!done() && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
    return done();
}

// A clock that moves only when the test moves it, and counts how often it is read: a few more
// reads prove that the listener looked at it again, so a wait for them ends on what came.
struct VirtualClock {
    std::atomic<std::int64_t> ms { 1'000'000 };
    std::atomic<int> reads { 0 };

    // Waits until the listener has read the clock `times` more times.
    bool readAgain(int times = 10)
    {
        int target = reads + times;
        return waitUntil([&] { return reads >= target; });
    }
};

// Greets and hangs up. Like a stream of the stand-ins, it needs a descriptor of its own beside
// the socket; without one it is not made.
class Greeter : public Listener::Connection {
public:
    static std::shared_ptr<Greeter> make(int fd)
    {
        int own = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (own < 0) {
            ::close(fd);
            return nullptr;
        }
        return std::make_shared<Greeter>(fd, own);
    }
    Greeter(int fd, int own)
        : fd_(fd)
        , own_(own)
    {
    }
    ~Greeter() override
    {
        ::close(fd_);
        ::close(own_);
    }
    void run() override { [[maybe_unused]] auto n = ::send(fd_, "hello", 5, MSG_NOSIGNAL); }
    void shutdown() override { ::shutdown(fd_, SHUT_RDWR); }

private:
    int fd_;
    int own_;
};

// Lowers the soft descriptor limit to the lowest free number plus `spare`: only that many
// descriptors can be made until release(). Only this test's own calls make descriptors
// meanwhile, so none frees up a number.
class DescriptorLock {
public:
    explicit DescriptorLock(int spare = 0)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int lowest = ::dup(STDERR_FILENO);
        ::close(lowest);
        rlimit low = saved_;
        low.rlim_cur = rlim_t(lowest + spare);
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~DescriptorLock() { release(); }
    DescriptorLock(const DescriptorLock&) = delete;
    DescriptorLock& operator=(const DescriptorLock&) = delete;
    void release() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_ {};
};

class ListenerTest : public testing::Test {
protected:
    void SetUp() override
    {
        Listener::Settings settings;
        settings.acceptBackoff = kBackoff;
        settings.nowMs = [clock = clock_] {
            ++clock->reads;
            return clock->ms.load();
        };
        listener_ = std::make_unique<Listener>(
            std::move(settings), [](int fd) { return Greeter::make(fd); });
        std::string error;
        ASSERT_TRUE(listener_->start(&error)) << error;
        // One connection served before any test locks the table: the accept and connection
        // threads are running, and a sanitizer runtime has made what it makes on their first
        // turn.
        int first = newClient();
        ASSERT_GE(first, 0);
        ASSERT_TRUE(connectTo(first, listener_->port()));
        EXPECT_EQ(readGreeting(first), "hello");
        ::close(first);
        // Its socket on the server side is closed too, or that number would come free while a
        // test holds the table locked, and an accept() meant to fail would succeed.
        ASSERT_TRUE(waitUntil([&] { return listener_->connectionCount() == 0; }));
        client_ = newClient();
        ASSERT_GE(client_, 0);
    }
    void TearDown() override
    {
        clock_->ms += 1'000'000;  // ends any back-off, so a failed test cannot hang in stop()
        listener_->stop();
        if (client_ >= 0)
            ::close(client_);
    }

    static int newClient()
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval guard { 10, 0 };
        if (fd >= 0)
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        return fd;
    }
    static std::string readGreeting(int fd)
    {
        char greeting[5] = {};
        ssize_t n = ::recv(fd, greeting, sizeof greeting, MSG_WAITALL);
        return std::string(greeting, size_t(std::max<ssize_t>(n, 0)));
    }

    // Connects a socket made beforehand, which needs no new descriptor; the connection waits
    // in the listen queue until the listener accepts it.
    static bool connectTo(int fd, std::uint16_t port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>();
    std::unique_ptr<Listener> listener_;
    int client_ = -1;
};

TEST_F(ListenerTest, AcceptRetriesWhenTheClockHasRunTheBackOff)
{
    // Only locals while the table is locked: a sanitizer runtime checking a member access may
    // itself need a descriptor.
    Listener& listener = *listener_;
    VirtualClock& clock = *clock_;
    const int client = client_;
    const std::uint16_t port = listener.port();
    DescriptorLock lock;
    ASSERT_TRUE(connectTo(client, port));
    ASSERT_TRUE(waitUntil([&] { return listener.acceptFailures() >= 1; }));

    // Real time passes while the listener reads the clock again and again; it waits for the
    // clock.
    ASSERT_TRUE(clock.readAgain());
    EXPECT_EQ(listener.acceptFailures(), 1u);
    clock.ms += kBackoff.count() - 1;
    ASSERT_TRUE(clock.readAgain());
    EXPECT_EQ(listener.acceptFailures(), 1u) << "retried before the back-off ran out";

    clock.ms += 1;
    ASSERT_TRUE(waitUntil([&] { return listener.acceptFailures() >= 2; }));
    ASSERT_TRUE(clock.readAgain());
    EXPECT_EQ(listener.acceptFailures(), 2u) << "one retry per back-off";

    lock.release();
    clock.ms += kBackoff.count();
    EXPECT_EQ(readGreeting(client), "hello") << "served once descriptors are free";
    EXPECT_EQ(listener.acceptFailures(), 2u);
}

TEST_F(ListenerTest, StopEndsABackOffThatTheClockWouldNot)
{
    Listener& listener = *listener_;
    VirtualClock& clock = *clock_;
    const int client = client_;
    const std::uint16_t port = listener.port();
    {
        DescriptorLock lock;
        ASSERT_TRUE(connectTo(client, port));
        ASSERT_TRUE(waitUntil([&] { return listener.acceptFailures() >= 1; }));
        ASSERT_TRUE(clock.readAgain());
    }
    // The clock stays put: only stop() can end the back-off now.
    auto stopped = std::async(std::launch::async, [&] { listener.stop(); });
    bool stoppedInTime = stopped.wait_for(kGuard) == std::future_status::ready;
    clock.ms += 1'000'000;  // lets a back-off that ignored stop() end, so the test cannot hang
    EXPECT_TRUE(stoppedInTime) << "stop() waited for the clock";
    EXPECT_EQ(listener.acceptFailures(), 1u);
}

TEST_F(ListenerTest, AConnectionDroppedForWantOfItsOwnDescriptorPausesTheLoopToo)
{
    Listener& listener = *listener_;
    VirtualClock& clock = *clock_;
    const int first = client_;
    const int second = newClient();
    ASSERT_GE(second, 0);
    const std::uint16_t port = listener.port();
    // One number free: accept() takes it, and the connection's own descriptor cannot be made.
    DescriptorLock lock(1);
    ASSERT_TRUE(connectTo(first, port));
    ASSERT_TRUE(waitUntil([&] { return listener.acceptFailures() >= 1; }));
    EXPECT_EQ(readGreeting(first), "") << "dropped without a word";

    // The next connection waits out the pause instead of failing the same way at once.
    ASSERT_TRUE(connectTo(second, port));
    ASSERT_TRUE(clock.readAgain());
    EXPECT_EQ(listener.acceptFailures(), 1u) << "accepted again before the back-off ran out";

    lock.release();
    clock.ms += kBackoff.count();
    EXPECT_EQ(readGreeting(second), "hello") << "served once descriptors are free";
    EXPECT_EQ(listener.acceptFailures(), 1u);
    ::close(second);
}

// Served until the test lets it end; stop() cannot cut it short, as a handler busy with its
// answer would not notice a shutdown either.
class Lingerer : public Listener::Connection {
public:
    Lingerer(int fd, std::shared_future<void> end)
        : fd_(fd)
        , end_(std::move(end))
    {
    }
    ~Lingerer() override { ::close(fd_); }
    void run() override
    {
        end_.wait();
        [[maybe_unused]] auto n = ::send(fd_, "bye", 3, MSG_NOSIGNAL);
    }
    void shutdown() override { }

private:
    int fd_;
    std::shared_future<void> end_;
};

// A socket connected to `port` (-1 with errno set when refused), reads bounded by the guard.
int connectedTo(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval guard { 10, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    // connect() too: once a full queue drops the handshake, it would wait minutes.
    timeval connecting { 1, 0 };
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &connecting, sizeof connecting);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    const int why = errno;
    ::close(fd);
    errno = why;
    return -1;
}

// Lets the lingering connections end; once only.
class EndOfService {
public:
    [[nodiscard]] std::shared_future<void> future() const { return future_; }
    void now()
    {
        if (!ended_.exchange(true))
            promise_.set_value();
    }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
    std::atomic<bool> ended_ { false };
};

// Whether a connection to `port` is refused now (one that is not is closed again).
bool refused(std::uint16_t port)
{
    int fd = connectedTo(port);
    if (fd >= 0)
        ::close(fd);
    return fd < 0 && errno == ECONNREFUSED;
}

// While stop() waits for the connections it serves, a new one is refused at once, as by a
// server that is gone: queued, a client's retry would wait, or be served by the next owner of
// the port.
TEST(ListenerStopTest, RefusesNewConnectionsWhileTheServedOnesEnd)
{
    EndOfService end;
    Listener listener(
        {}, [ended = end.future()](int fd) { return std::make_shared<Lingerer>(fd, ended); });
    // Gone before the listener: a failed assertion cannot leave stop() waiting for ever.
    const std::shared_ptr<void> endFirst(nullptr, [&end](void*) { end.now(); });
    std::string error;
    ASSERT_TRUE(listener.start(&error)) << error;
    const std::uint16_t port = listener.port();
    const int served = connectedTo(port);
    ASSERT_GE(served, 0);
    ASSERT_TRUE(waitUntil([&] { return listener.connectionCount() == 1; }));

    auto stopped = std::async(std::launch::async, [&] { listener.stop(); });
    // Tried every few milliseconds: each try that is not refused queues one more connection.
    EXPECT_TRUE(waitUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return refused(port);
    })) << "a new connection was queued";
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "stop() did not wait for the connection it serves";
    end.now();
    char answer[3] = {};
    EXPECT_EQ(::recv(served, answer, sizeof answer, MSG_WAITALL), 3) << "served to its end";
    EXPECT_EQ(std::string(answer, 3), "bye");
    EXPECT_EQ(stopped.wait_for(kGuard), std::future_status::ready);
    ::close(served);
}

// stopAccepting() alone refuses new connections and leaves the served ones be.
TEST(ListenerStopTest, StopAcceptingLeavesTheServedConnectionsBe)
{
    EndOfService end;
    Listener listener(
        {}, [ended = end.future()](int fd) { return std::make_shared<Lingerer>(fd, ended); });
    // Gone before the listener: a failed assertion cannot leave stop() waiting for ever.
    const std::shared_ptr<void> endFirst(nullptr, [&end](void*) { end.now(); });
    std::string error;
    ASSERT_TRUE(listener.start(&error)) << error;
    const std::uint16_t port = listener.port();
    const int served = connectedTo(port);
    ASSERT_GE(served, 0);
    ASSERT_TRUE(waitUntil([&] { return listener.connectionCount() == 1; }));

    listener.stopAccepting();
    EXPECT_TRUE(refused(port));
    EXPECT_EQ(listener.connectionCount(), 1u);
    end.now();
    char answer[3] = {};
    EXPECT_EQ(::recv(served, answer, sizeof answer, MSG_WAITALL), 3);
    listener.stop();
    EXPECT_EQ(listener.connectionCount(), 0u);
    ::close(served);
}

}  // namespace
}  // namespace testservers

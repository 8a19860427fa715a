// Hostile clients on the same machine against the stand-in platform server: oversized bodies,
// trickled, stalled and endless heads, rule-breaking requests, too many connections and a full
// descriptor table. The server runs with small bounds and a virtual connection clock; a normal
// client is served while the hostile ones are in flight, and the test process's resident memory
// and thread count stay bounded.
#include "tests/support/LoopbackSocket.h"
#include "tests/testservers/platform/ServerFixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platformserver::test {
namespace {

// Real time a wait may take before the test gives up on it: a guard against a hang, never
// the thing being measured (time-outs run on the virtual clock).
constexpr int kGuardSeconds = 10;

// A field of /proc/self/status ("VmRSS" in kB, "Threads").
long procStatus(const std::string& key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

// Spins (yielding) until `done` holds or the guard runs out; answers `done()`.
template <typename Predicate> bool waitUntil(Predicate done)
{
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(kGuardSeconds);
    while (!done() && std::chrono::steady_clock::now() < guard)
        std::this_thread::yield();
    return done();
}

// A TCP client that can break every rule of HTTP.
class RawClient {
public:
    explicit RawClient(int port)
        : fd_(testsupport::connectToLoopback(uint16_t(port)))
    {
        if (fd_ < 0)
            return;
        timeval guard { kGuardSeconds, 0 };
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    }
    ~RawClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    [[nodiscard]] bool isConnected() const { return fd_ >= 0; }
    // False once the server has closed its end (a refused body is not read).
    bool send(const std::string& bytes) { return testsupport::sendAll(fd_, bytes); }

    // Reads one answer: its head and a body of its Content-Length. Empty when the server
    // closed first.
    std::string readAnswer()
    {
        char buf[4096];
        for (;;) {
            size_t end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                size_t length = 0;
                size_t at = pending_.find("Content-Length: ");
                if (at != std::string::npos && at < end)
                    length = size_t(std::atol(pending_.c_str() + at + 16));
                if (pending_.size() >= end + 4 + length) {
                    std::string answer = pending_.substr(0, end + 4 + length);
                    pending_.erase(0, answer.size());
                    return answer;
                }
            }
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0)
                return {};
            pending_.append(buf, size_t(n));
        }
    }

    struct Ending {
        std::string bytes;  // everything the server sent
        bool closed = false;  // the server closed the connection (a reset counts)
    };
    // Reads until the server closes the connection, or the guard runs out.
    Ending readToEnd()
    {
        Ending e;
        e.bytes = std::exchange(pending_, {});
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n > 0) {
                e.bytes.append(buf, size_t(n));
                continue;
            }
            e.closed = n == 0 || errno == ECONNRESET;
            return e;
        }
    }

private:
    int fd_;
    std::string pending_;  // read but not yet handed out
};

// The status of the first answer in `bytes`, 0 when there is none.
int statusOf(const std::string& bytes)
{
    if (bytes.rfind("HTTP/1.1 ", 0) != 0 || bytes.size() < 12)
        return 0;
    return std::atoi(bytes.substr(9, 3).c_str());
}

std::string head(const std::string& method, const std::string& path, const std::string& headers)
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: " + kAccept
        + "\r\nUser-Agent: " + kUserAgent + "\r\n" + headers;
}

const std::string kFormType = "Content-Type: application/x-www-form-urlencoded\r\n";

// The server's bounds in these tests: small, so that hostile cases stay quick.
constexpr int64_t kHeaderTimeoutMs = 5000;
constexpr int64_t kBodyTimeoutMs = 10000;
constexpr int64_t kIdleTimeoutMs = 2000;
constexpr size_t kMaxConnections = 100;

class LimitsTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerOptions options;
        options.maxBodyBytes = 1 << 20;
        options.maxUploadBodyBytes = 2 << 20;
        options.maxConnections = kMaxConnections;
        options.maxHeaderBytes = 8 << 10;
        options.headerTimeoutMs = kHeaderTimeoutMs;
        options.bodyTimeoutMs = kBodyTimeoutMs;
        options.idleTimeoutMs = kIdleTimeoutMs;
        options.connectionNowMs = [clock = clock_] { return clock->load(); };
        startServer(std::move(options));
    }

    void advance(int64_t ms) { *clock_ += ms; }

    // A request of the app's kind, on a connection of its own.
    int normalRequest()
    {
        ApiClient api(server_->port());
        return api.get("versions").status;
    }

    std::shared_ptr<std::atomic<int64_t>> clock_
        = std::make_shared<std::atomic<int64_t>>(1'000'000);
};

struct HostileCase {
    const char* name;
    std::string request;  // sent on each connection
    int connections;
    int64_t trickleMs;  // when > 0: one more byte per connection every trickleMs, 8 times
    // When set, one answer is read before time runs: proof that the server is past the head.
    bool answerFirst;
    std::string afterAnswer;  // then sent
    int64_t advanceMs;  // virtual time run before the ending is read
    // The answer expected (the first one when answerFirst); none: dropped without a success.
    std::optional<int> status;
};

std::vector<HostileCase> hostileCases()
{
    std::string kilobytes(64 << 10, 'a');
    std::string form = head("POST", "/rizi_za/v1/user/feedback", kFormType);
    // The HTTP library's own bound on form bodies, set for the whole build.
    const std::size_t overFormBound = CPPHTTPLIB_FORM_URL_ENCODED_PAYLOAD_MAX_LENGTH + 808;
    return {
        { "NineOversizedForms", form + "Content-Length: 60000000\r\n\r\n" + kilobytes, 9, 0, false,
            "", 0, 413 },
        { "OversizedUpload",
            head("POST", "/pafs/rest/uploadservices/upload",
                "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: 3145728\r\n\r\n")
                + kilobytes,
            4, 0, false, "", 0, 413 },
        { "OversizedRestBody",
            head("POST", "/rizi_za/v1/user/avatar",
                "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: 1572864\r\n\r\n")
                + kilobytes,
            4, 0, false, "", 0, 413 },
        { "OversizedBodyAnnouncedWithExpect",
            form + "Expect: 100-continue\r\nContent-Length: 60000000\r\n\r\n", 4, 0, false, "", 0,
            413 },
        { "FormOverTheFormBound",
            form + "Content-Length: " + std::to_string(overFormBound) + "\r\n\r\n"
                + std::string(overFormBound, 'a'),
            4, 0, false, "", 0, 413 },
        { "TrickledHeads", head("GET", "/rizi_za/v1/versions", "X-Slow: "), 64, 1000, false, "", 0,
            std::nullopt },
        { "SilentConnections", "", 64, 0, false, "", kHeaderTimeoutMs + 1000, std::nullopt },
        { "EndlessHead",
            head("GET", "/rizi_za/v1/versions", "") + std::string(16 << 10, 'h') + "\r\n", 4, 0,
            false, "", 0, 400 },
        // The 100 Continue shows the head was taken; the body then stalls.
        { "StalledBody", form + "Expect: 100-continue\r\nContent-Length: 100\r\n\r\n", 4, 0, true,
            "feedback=", kBodyTimeoutMs + 1000, 100 },
        { "PostWithoutLength", form + "\r\n", 4, 0, false, "", 0, 400 },
        { "ChunkedBody", form + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n", 4, 0, false, "",
            0, 400 },
        { "Patch", head("PATCH", "/rizi_za/v1/user", kFormType + "Content-Length: 6\r\n\r\nname=x"),
            4, 0, false, "", 0, 405 },
        { "GetWithBody", head("GET", "/rizi_za/v1/versions", "Content-Length: 5\r\n\r\nhello"), 4,
            0, false, "", 0, 400 },
        { "TwoLengths", form + "Content-Length: 3\r\nContent-Length: 300\r\n\r\nabc", 4, 0, false,
            "", 0, 400 },
        { "LengthNotANumber", form + "Content-Length: 3x\r\n\r\nabc", 4, 0, false, "", 0, 400 },
        { "ControlWithoutToken", "GET /_control/requests HTTP/1.1\r\nHost: x\r\n\r\n", 4, 0, false,
            "", 0, 403 },
        { "IdleKeptAlive", head("GET", "/rizi_za/v1/versions", "\r\n"), 4, 0, true, "",
            kIdleTimeoutMs + 1000, 200 },
    };
}

TEST_F(LimitsTest, HostileClientsAreRefusedWhileANormalOneIsServed)
{
    ASSERT_EQ(normalRequest(), 200);
    long rssBefore = procStatus("VmRSS");
    long threadsBefore = procStatus("Threads");
    ASSERT_GT(rssBefore, 0);
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        server_->clearRecordedRequests();
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < c.connections; ++i) {
            clients.push_back(std::make_unique<RawClient>(server_->port()));
            ASSERT_TRUE(clients.back()->isConnected());
            clients.back()->send(c.request);
        }
        EXPECT_EQ(normalRequest(), 200) << "a normal client is served meanwhile";
        // A thread per connection at most, whatever the clients do.
        EXPECT_LE(procStatus("Threads"), threadsBefore + c.connections + 4);
        for (int i = 0; c.trickleMs > 0 && i < 8; ++i) {
            for (auto& client : clients)
                client->send("x");
            advance(c.trickleMs);
        }
        std::vector<std::string> firstAnswers;
        for (auto& client : clients) {
            if (c.answerFirst) {
                firstAnswers.push_back(client->readAnswer());
                client->send(c.afterAnswer);
            }
        }
        advance(c.advanceMs);
        for (size_t i = 0; i < clients.size(); ++i) {
            RawClient::Ending e = clients[i]->readToEnd();
            EXPECT_TRUE(e.closed) << "the server closes the connection";
            std::string answer = c.answerFirst ? firstAnswers[i] : e.bytes;
            if (c.status) {
                EXPECT_EQ(statusOf(answer), *c.status) << answer.substr(0, 200);
            }
            if (!c.status || c.answerFirst) {
                int last = statusOf(e.bytes);
                EXPECT_TRUE(last == 0 || last >= 400) << "no success after that: " << e.bytes;
            }
        }
        ASSERT_TRUE(waitUntil([&] { return server_->openConnections() == 0; }));
        // Threads end with their connections.
        EXPECT_TRUE(waitUntil([&] { return procStatus("Threads") <= threadsBefore + 2; }))
            << procStatus("Threads") << " threads, " << threadsBefore << " before";
        // A refused body is never recorded: its request line and status are, without it.
        for (const RecordedRequest& r : server_->recordedRequests()) {
            EXPECT_TRUE(r.formFields.empty() || r.path == "/rizi_za/v1/versions") << r.path;
            EXPECT_TRUE(r.files.empty());
        }
    }
    // Memory did not take in what the clients sent.
    EXPECT_LE(procStatus("VmRSS"), rssBefore + 32 * 1024) << "kB";
    EXPECT_EQ(normalRequest(), 200);
}

TEST_F(LimitsTest, RefusedBodiesAreRecordedWithoutTheirBody)
{
    RawClient client(server_->port());
    client.send(head("POST", "/rizi_za/v1/user/feedback", kFormType)
        + "Content-Length: 60000000\r\n\r\nfeedback=secret-text");
    ASSERT_EQ(statusOf(client.readToEnd().bytes), 413);
    auto records = server_->recordedRequests();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].method, "POST");
    EXPECT_EQ(records[0].path, "/rizi_za/v1/user/feedback");
    EXPECT_EQ(records[0].status, 413);
    EXPECT_TRUE(records[0].formFields.empty());
}

TEST_F(LimitsTest, ConnectionsOverTheCapAreClosedUntilOthersEnd)
{
    long threadsBefore = procStatus("Threads");
    std::vector<std::unique_ptr<RawClient>> holders;
    for (size_t i = 0; i < kMaxConnections; ++i)
        holders.push_back(std::make_unique<RawClient>(server_->port()));
    ASSERT_TRUE(waitUntil([&] { return server_->openConnections() >= kMaxConnections; }));
    EXPECT_LE(procStatus("Threads"), threadsBefore + long(kMaxConnections) + 4);

    // Over the cap: closed at once, without waiting for any time-out.
    RawClient extra(server_->port());
    ASSERT_TRUE(extra.isConnected());
    RawClient::Ending e = extra.readToEnd();
    EXPECT_TRUE(e.closed);
    EXPECT_EQ(e.bytes, "");
    // The server has accepted and closed the extra one by now: the holders alone are counted.
    EXPECT_EQ(server_->openConnections(), kMaxConnections);

    // The holders send nothing, so their head time-out frees the places.
    advance(kHeaderTimeoutMs + 1000);
    for (auto& holder : holders)
        EXPECT_TRUE(holder->readToEnd().closed);
    ASSERT_TRUE(waitUntil([&] { return server_->openConnections() == 0; }));
    EXPECT_EQ(normalRequest(), 200);
}

// Fills this process's descriptor table so that the server's accept() fails, then frees it.
class DescriptorFlood {
public:
    DescriptorFlood()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        int highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
        rlimit low = saved_;
        low.rlim_cur = rlim_t(highest + 32);
        setrlimit(RLIMIT_NOFILE, &low);
    }
    // Takes every free descriptor number below the limit.
    void fill()
    {
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;)
            fillers_.push_back(fd);
    }
    void release()
    {
        for (int fd : fillers_)
            ::close(fd);
        fillers_.clear();
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    ~DescriptorFlood() { release(); }

private:
    rlimit saved_ {};
    std::vector<int> fillers_;
};

TEST_F(LimitsTest, AcceptBacksOffWhileDescriptorsRunOutAndRecovers)
{
    // Only locals while the table is full: a sanitizer runtime checking a member access may
    // itself need a descriptor.
    PlatformServer& server = *server_;
    std::atomic<int64_t>& clock = *clock_;
    int port = server.port();
    DescriptorFlood flood;
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    flood.fill();
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Lands in the listen queue; the server's accept() has no descriptor to give it.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(waitUntil([&] { return server.acceptFailures() >= 1; }));
    clock += 100;
    ASSERT_TRUE(waitUntil([&] { return server.acceptFailures() >= 2; }));
    // One retry per back-off: a loop retrying at once would have failed thousands of times.
    EXPECT_LE(server.acceptFailures(), 3u);

    flood.release();
    clock += 100;
    std::string request = head("GET", "/rizi_za/v1/versions", "Connection: close\r\n\r\n");
    ASSERT_EQ(
        ::send(client, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    timeval guard { kGuardSeconds, 0 };
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    char answer[16] = {};
    ASSERT_GT(::recv(client, answer, sizeof answer - 1, MSG_WAITALL), 0);
    EXPECT_EQ(statusOf(answer), 200) << answer;
    ::close(client);
}

// A connection clock that the test can stop: a server thread that reads it while it is held
// waits, as a thread the scheduler leaves out on a busy machine.
struct HeldClock {
    std::mutex mutex;
    std::condition_variable changed;
    int64_t now = 1'000'000;
    bool held = false;
    int waiting = 0;

    int64_t read()
    {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
        --waiting;
        return now;
    }
};

class LateServerThreadTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerOptions options;
        options.headerTimeoutMs = kHeaderTimeoutMs;
        options.idleTimeoutMs = kIdleTimeoutMs;
        options.connectionNowMs = [clock = clock_] { return clock->read(); };
        startServer(std::move(options));
    }
    // A test that stopped while holding the clock must not leave the server's threads in it.
    void TearDown() override
    {
        releaseAfter(0);
        ServerTest::TearDown();
    }
    // Holds the clock until a server thread waits on it.
    bool holdUntilAThreadWaits()
    {
        std::unique_lock lock(clock_->mutex);
        clock_->held = true;
        return clock_->changed.wait_for(
            lock, std::chrono::seconds(kGuardSeconds), [this] { return clock_->waiting > 0; });
    }
    // Moves the clock past `ms` and lets the waiting threads go on.
    void releaseAfter(int64_t ms)
    {
        std::lock_guard lock(clock_->mutex);
        clock_->now += ms;
        clock_->held = false;
        clock_->changed.notify_all();
    }

    std::shared_ptr<HeldClock> clock_ = std::make_shared<HeldClock>();
};

TEST_F(LateServerThreadTest, ARequestThatCameInTimeIsAnsweredWhenTheServerGetsToItLate)
{
    const std::string request = head("GET", "/rizi_za/v1/versions", "") + "\r\n";
    struct Case {
        const char* name;
        bool keptAlive;  // the late request is the second one on its connection
        int64_t lateByMs;
    };
    for (const Case& c : {
             Case { "KeptAliveHead", true, kIdleTimeoutMs + 1 },
             Case { "FirstHead", false, kHeaderTimeoutMs + 1 },
         }) {
        SCOPED_TRACE(c.name);
        RawClient client(server_->port());
        ASSERT_TRUE(client.isConnected());
        if (c.keptAlive) {
            ASSERT_TRUE(client.send(request));
            ASSERT_EQ(statusOf(client.readAnswer()), 200);
        } else {
            ASSERT_TRUE(waitUntil([&] { return server_->openConnections() == 1; }));
        }
        ASSERT_TRUE(holdUntilAThreadWaits());
        // On loopback the bytes are in the server's socket once send returns.
        ASSERT_TRUE(client.send(request));
        releaseAfter(c.lateByMs);
        EXPECT_EQ(statusOf(client.readAnswer()), 200);
        ASSERT_TRUE(waitUntil([&] { return server_->openConnections() == 1; }));
    }
}

TEST_F(LateServerThreadTest, AHeadThatNeverCameStillEndsAtItsDeadline)
{
    RawClient client(server_->port());
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(client.send("GET /rizi_za/v1/versions HTTP/1.1\r\n"));
    ASSERT_TRUE(waitUntil([&] { return server_->openConnections() == 1; }));
    ASSERT_TRUE(holdUntilAThreadWaits());
    releaseAfter(kHeaderTimeoutMs + 1);
    RawClient::Ending e = client.readToEnd();
    EXPECT_TRUE(e.closed);
    EXPECT_NE(statusOf(e.bytes), 200);
}

}  // namespace
}  // namespace platformserver::test

// Hostile clients against the IM stand-in server: idle and slow sockets, oversized stanzas and
// bodies, floods of stored messages, a client that stops reading or acknowledging. Each case runs
// against a server of its own with small limits; while its attack is in flight two logged-in users
// chat and an HTTP client is served, and the process's memory, threads and descriptors stay within
// the bounds the case states.
#include "tests/support/LoopbackSocket.h"
#include "tests/testservers/im/ImServerProcess.h"
#include "tests/testservers/im/ImServerTestEnv.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

namespace imserver::testing {
namespace {

using Clock = std::chrono::steady_clock;
using testsupport::RawXmppClient;
using testsupport::XmlNode;

constexpr std::size_t kMiB = 1u << 20;

// What the process holds, from /proc/self.
struct Usage {
    long rssKiB = 0;
    int threads = 0;
    int fds = 0;
};

Usage usage()
{
    Usage u;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> u.rssKiB;
        else if (key == "Threads:")
            status >> u.threads;
        status.ignore(1 << 16, '\n');
    }
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++u.fds;
        ::closedir(dir);
    }
    return u;
}

// Polls `condition` until it holds or `timeout` passes; the result says which.
bool eventually(const std::function<bool()>& condition,
    std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Reads until the peer closes or `timeout` passes; `closed` tells which.
std::string readUntilClosed(int fd, std::chrono::milliseconds timeout, bool* closed = nullptr)
{
    std::string text;
    char buf[65536];
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0)
            break;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed)
                *closed = true;
            return text;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (closed)
        *closed = false;
    return text;
}

// Waits until `count` of the sockets were closed by the server (or 5 s passed) and returns what
// each of those received; the sockets still open go to `open`.
std::vector<std::string> closedSockets(
    const std::vector<int>& fds, int count, std::vector<int>* open = nullptr)
{
    std::map<int, std::string> texts;
    std::set<int> closed;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (static_cast<int>(closed.size()) < count && Clock::now() < deadline) {
        std::vector<pollfd> polls;
        for (int fd : fds)
            if (!closed.count(fd))
                polls.push_back({ fd, POLLIN, 0 });
        if (::poll(polls.data(), polls.size(), 100) <= 0)
            continue;
        for (const auto& p : polls) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
            if (n <= 0)
                closed.insert(p.fd);
            else
                texts[p.fd].append(buf, static_cast<std::size_t>(n));
        }
    }
    std::vector<std::string> out;
    for (int fd : fds) {
        if (closed.count(fd))
            out.push_back(texts[fd]);
        else if (open)
            open->push_back(fd);
    }
    return out;
}

// Sends `head`, then up to `bodyBytes` of body, stopping as soon as the server answers or stops
// taking bytes; then reads the answer until the server closes.
std::string sendUntilAnswered(int fd, const std::string& head, std::size_t bodyBytes,
    const std::function<std::string(std::size_t)>& chunkAt = {})
{
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size()))
        return {};
    std::string filler(64 * 1024, 'x');
    std::size_t sent = 0;
    while (sent < bodyBytes) {
        pollfd p { fd, POLLIN | POLLOUT, 0 };
        if (::poll(&p, 1, 5000) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)))
            break;
        std::string chunk = chunkAt ? chunkAt(sent) : filler;
        ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN)
            break;
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    return readUntilClosed(fd, std::chrono::seconds(5));
}

struct Fixture;
// Checks, after the normal traffic went through, what the server answered the attack.
using Finish = std::function<void()>;

struct HostileCase {
    const char* name;
    std::function<void(Options&)> configure;
    // Starts the attack and leaves it in flight.
    std::function<Finish(Fixture&)> start;
    int extraThreads = 6;  // beyond the baseline, while the attack is in flight
    int extraFds = 16;
    // After the attack. Megabytes that passed through leave some behind in the allocator's
    // per-thread arenas (up to about 18 MiB measured); what is kept for good must not add to it.
    long extraRssKiB = 32 * 1024;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

struct Fixture {
    std::unique_ptr<ImServer> server;
    std::string ca() const { return std::string(IMSERVER_CERT_DIR) + "/ca.pem"; }
    std::unique_ptr<RawXmppClient> alice;
    std::unique_ptr<RawXmppClient> bob;
    std::unique_ptr<httplib::Client> http;
    int sequence = 0;

    std::string full(const std::string& node) const { return node + "@orbalt.test/Smack"; }
    std::unique_ptr<RawXmppClient> login(
        const std::string& node, bool presence = true, int receiveBuffer = 0)
    {
        auto c = std::make_unique<RawXmppClient>(ca());
        EXPECT_TRUE(c->connect(server->xmppPort(), receiveBuffer));
        EXPECT_TRUE(c->login(node, kPassword)) << node;
        if (presence)
            c->presence();
        return c;
    }
    // A chat from alice to bob and its receipt.
    bool chat()
    {
        std::string id = "normal-" + std::to_string(++sequence);
        alice->send("<message type='chat' id='" + id + "' to='" + full("bob#appk")
            + "'><body>hello</body></message>");
        auto got = bob->waitForId(id);
        auto receipt = alice->waitFor([&](const XmlNode& n) {
            const XmlNode* r = n.child("received", "urn:xmpp:receipts");
            return r && r->attr("id") == id;
        });
        return got && receipt;
    }
    bool httpServes()
    {
        auto res = http->Get("/imadapter/client/params?appkey=appk");
        return res && res->status == 200;
    }
    // Sends `count` messages of `bytes` each from `sender` to `to`, one after the other, and
    // counts the arrive receipts and the resource-constraint errors.
    std::pair<int, int> flood(
        RawXmppClient& sender, const std::string& to, int count, std::size_t bytes)
    {
        int receipts = 0;
        int refused = 0;
        std::string body(bytes, 'm');
        for (int i = 0; i < count; ++i) {
            std::string id = "flood-" + std::to_string(i);
            sender.send("<message type='chat' id='" + id + "' to='" + full(to) + "'><body>" + body
                + "</body></message>");
            // The answer ends the wait; its limit only catches a server that never answers. A
            // 400 KB message through TLS and the parser can take seconds on a starved machine,
            // as in historyBound.
            auto answer = sender.waitFor(
                [&](const XmlNode& n) {
                    const XmlNode* r = n.child("received", "urn:xmpp:receipts");
                    return (r && r->attr("id") == id) || (n.attr("id") == id);
                },
                std::chrono::seconds(15));
            if (!answer) {
                ADD_FAILURE() << "no answer to " << id;
                break;
            }
            if (answer->attr("type") != "error") {
                ++receipts;
                continue;
            }
            const XmlNode* error = answer->child("error");
            EXPECT_TRUE(
                error && error->attr("type") == "wait" && error->child("resource-constraint"))
                << "a full store answers wait/resource-constraint";
            EXPECT_EQ(answer->attr("from"), full(to));
            ++refused;
        }
        return { receipts, refused };
    }
};

Options hostileOptions()
{
    Options o;
    o.domain = kDomain;
    o.tlsCertFile = std::string(IMSERVER_CERT_DIR) + "/server.pem";
    o.tlsKeyFile = std::string(IMSERVER_CERT_DIR) + "/server.key";
    o.maxXmppConnections = 50;
    o.maxQueuedBytesPerStream = 1 * kMiB;
    o.maxOfflineMessagesPerUser = 1000;
    o.maxOfflineBytesPerUser = 2 * kMiB;
    o.maxOfflineBytesTotal = 8 * kMiB;
    o.maxHistoryBytes = 4 * kMiB;
    o.maxHttpConnections = 20;
    o.maxHttpBodyBytes = 1 * kMiB;
    o.httpHeaderTimeout = std::chrono::milliseconds(500);
    o.httpBodyTimeout = std::chrono::seconds(2);
    o.httpIdleTimeout = std::chrono::seconds(3);
    o.maxUploadBytes = 2 * kMiB;
    o.maxReceivedEntries = 1000;
    o.maxReceivedBytes = 4 * kMiB;
    return o;
}

class ImServerLimitsTest : public ::testing::TestWithParam<HostileCase> {
protected:
    Fixture f;

    void SetUp() override
    {
        Options o = hostileOptions();
        if (GetParam().configure)
            GetParam().configure(o);
        f.server = std::make_unique<ImServer>(o);
        std::string error;
        ASSERT_TRUE(f.server->start(&error)) << error;
        for (const char* node : { "alice#appk", "bob#appk", "victim#appk", "attacker#appk" })
            ASSERT_TRUE(f.server->addUser({ node, kPassword, node, "", "" }));
        f.alice = f.login("alice#appk");
        f.bob = f.login("bob#appk");
        f.http = std::make_unique<httplib::Client>("127.0.0.1", f.server->httpPort());
        f.http->set_keep_alive(true);
        ASSERT_TRUE(f.httpServes());
        ASSERT_TRUE(f.chat());
    }
};

// AddressSanitizer keeps freed memory in quarantine instead of reusing it, so resident memory
// there measures the quarantine, not what the server holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMemoryIsMeaningful = false;
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif
#else
constexpr bool kResidentMemoryIsMeaningful = true;
#endif

TEST_P(ImServerLimitsTest, HostileClientsStayWithinBoundsWhileOthersAreServed)
{
    const HostileCase& c = GetParam();
    const Usage before = usage();
    Finish finish = c.start(f);
    ASSERT_TRUE(finish);
    const Usage during = usage();
    EXPECT_TRUE(f.chat()) << "users chat while the attack is in flight";
    EXPECT_TRUE(f.httpServes()) << "HTTP is served while the attack is in flight";
    finish();
    const Usage after = usage();

    EXPECT_LE(during.threads, before.threads + c.extraThreads);
    EXPECT_LE(during.fds, before.fds + c.extraFds);
    if (kResidentMemoryIsMeaningful) {
        EXPECT_LE(after.rssKiB - before.rssKiB, c.extraRssKiB)
            << "resident memory grew from " << before.rssKiB << " KiB to " << after.rssKiB;
    }
    EXPECT_TRUE(f.chat()) << "still serving afterwards";
}

// XMPP ---------------------------------------------------------------------------------------

Finish idleSocketsBeyondTheCap(Fixture& f)
{
    // alice and bob hold two of the 50 slots.
    constexpr int kSockets = 60;
    constexpr int kRefused = kSockets - (50 - 2);
    auto fds = std::make_shared<std::vector<int>>();
    for (int i = 0; i < kSockets; ++i) {
        int fd = testsupport::connectToLoopback(f.server->xmppPort());
        EXPECT_GE(fd, 0);
        fds->push_back(fd);
    }
    // The barrier: the refused sockets have their answer and are closed.
    auto answers = closedSockets(*fds, kRefused);
    EXPECT_EQ(answers.size(), static_cast<std::size_t>(kRefused));
    for (const auto& text : answers)
        EXPECT_NE(text.find("resource-constraint"), std::string::npos) << text;
    EXPECT_EQ(f.server->xmppConnectionCount(), 50);
    return [&f, fds] {
        for (int fd : *fds)
            ::close(fd);
        EXPECT_TRUE(eventually([&] { return f.server->xmppConnectionCount() == 2; }))
            << "slots free up when the sockets go";
        RawXmppClient late(f.ca());
        ASSERT_TRUE(late.connect(f.server->xmppPort()));
        EXPECT_TRUE(late.login("victim#appk", kPassword)) << "a new client gets in again";
    };
}

Finish unauthenticatedStreamsTimeOut(Fixture& f)
{
    auto started = Clock::now();
    auto silent = std::make_shared<int>(testsupport::connectToLoopback(f.server->xmppPort()));
    auto opened = std::make_shared<RawXmppClient>(f.ca());
    EXPECT_TRUE(opened->connect(f.server->xmppPort()));
    EXPECT_TRUE(opened->openStream(""));
    return [silent, opened, started] {
        EXPECT_EQ(opened->waitForStreamError(), "connection-timeout");
        bool closed = false;
        std::string text = readUntilClosed(*silent, std::chrono::seconds(3), &closed);
        EXPECT_TRUE(closed);
        EXPECT_NE(text.find("<stream:stream"), std::string::npos) << "a stream around the error";
        EXPECT_NE(text.find("connection-timeout"), std::string::npos) << text;
        EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(500));
        ::close(*silent);
    };
}

Finish oversizedStanza(Fixture& f, bool finishTag)
{
    auto attacker = std::shared_ptr<RawXmppClient>(f.login("attacker#appk").release());
    std::string text = "<message type='chat' to='" + f.full("bob#appk") + "' id='big' x='";
    text += std::string(2 * kMiB, 'x');
    if (finishTag)
        text += "'><body>b</body></message>";
    attacker->send(text);
    return [&f, attacker] {
        EXPECT_EQ(attacker->waitForStreamError(), "policy-violation");
        EXPECT_TRUE(nothingArrivesBeforeBarrier(*f.bob)) << "nothing of it was relayed";
    };
}

Finish offlineFlood(Fixture& f, int count, std::size_t bytes, int expectStored)
{
    auto attacker = std::shared_ptr<RawXmppClient>(f.login("attacker#appk").release());
    auto [receipts, refused] = f.flood(*attacker, "victim#appk", count, bytes);
    EXPECT_EQ(receipts, expectStored);
    EXPECT_EQ(refused, count - expectStored);
    EXPECT_EQ(f.server->offlineCount("victim#appk"), expectStored);
    return [&f, attacker, expectStored] {
        auto victim = f.login("victim#appk");
        auto announce = victim->waitFor(
            [](const XmlNode& n) { return n.child("x", "ravo:offline:pushpull:count"); });
        ASSERT_TRUE(announce);
        EXPECT_EQ(announce->child("x", "ravo:offline:pushpull:count")->text,
            std::to_string(expectStored));
        EXPECT_EQ(announce->attr("id"), "flood-" + std::to_string(expectStored - 1))
            << "the newest stored message; the refused ones are not stored";
    };
}

Finish clientThatStopsReading(Fixture& f)
{
    // A small receive buffer, so the server's queue is what fills.
    auto victim = std::shared_ptr<RawXmppClient>(f.login("victim#appk", true, 4096).release());
    EXPECT_TRUE(victim->roundTrip());
    auto attacker = std::shared_ptr<RawXmppClient>(f.login("attacker#appk").release());
    (void)f.flood(*attacker, "victim#appk", 100, 400 * 1024);
    return [&f, victim] {
        // Reading now drains what the kernel buffered, then the end of the stream.
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!victim->closedByServer() && Clock::now() < deadline)
            (void)victim->next(std::chrono::milliseconds(200));
        EXPECT_TRUE(victim->closedByServer()) << "the server cut the stream off";
        EXPECT_TRUE(eventually([&] { return !f.server->isOnline("victim#appk"); }));
    };
}

Finish clientThatStopsAcknowledging(Fixture& f)
{
    // It reads everything but acknowledges nothing, so the server keeps all it was sent.
    auto victim = std::shared_ptr<RawXmppClient>(f.login("victim#appk").release());
    EXPECT_TRUE(victim->roundTrip());
    auto attacker = std::shared_ptr<RawXmppClient>(f.login("attacker#appk").release());
    auto [receipts, refused] = f.flood(*attacker, "victim#appk", 10, 400 * 1024);
    // The third message passes the 1 MiB a stream may leave unacknowledged: the stream is cut
    // off and what it held waits for the next login, within the 2 MiB (five messages) kept
    // for the user.
    EXPECT_EQ(receipts, 5);
    EXPECT_EQ(refused, 5);
    return [&f, victim] {
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!victim->closedByServer() && Clock::now() < deadline)
            (void)victim->next(std::chrono::milliseconds(200));
        EXPECT_TRUE(victim->closedByServer()) << "the server cut the stream off";
        EXPECT_TRUE(eventually([&] { return !f.server->isOnline("victim#appk"); }));
        EXPECT_EQ(f.server->offlineCount("victim#appk"), 5);
        auto again = f.login("victim#appk");
        auto announce = again->waitFor(
            [](const XmlNode& n) { return n.child("x", "ravo:offline:pushpull:count"); });
        ASSERT_TRUE(announce);
        EXPECT_EQ(announce->child("x", "ravo:offline:pushpull:count")->text, "5")
            << "the written ones first, then those stored after the cut";
        EXPECT_EQ(announce->attr("id"), "flood-4");
    };
}

Finish historyBound(Fixture& f)
{
    auto victim = std::shared_ptr<RawXmppClient>(f.login("victim#appk").release());
    auto attacker = std::shared_ptr<RawXmppClient>(f.login("attacker#appk").release());
    const std::string body(400 * 1024, 'h');
    for (int i = 0; i < 100; ++i) {
        std::string id = "hist-" + std::to_string(i);
        attacker->send("<message type='chat' id='" + id + "' to='" + f.full("victim#appk")
            + "'><body>" + body + "</body></message>");
        // 400 KB each way through TLS and the parser: on a starved machine one can take seconds.
        if (!victim->waitForId(id, std::chrono::seconds(15))) {
            ADD_FAILURE() << "no " << id;
            break;
        }
        // As a client does, so that the server need not keep the message for it. The round
        // trip makes sure the server took the receipt before the next message comes: past
        // 1 MiB (two of these) unacknowledged messages cut the stream off, and on a busy
        // machine the receipts could lag that far.
        victim->send("<message to='orbalt.test'><received xmlns='urn:ravo:xmpp:receipts' id='" + id
            + "'/></message>");
        if (!victim->roundTrip(std::chrono::seconds(15))) {
            ADD_FAILURE() << "no answer after " << id;
            break;
        }
    }
    return [&f] {
        httplib::Client client("127.0.0.1", f.server->httpPort());
        auto res = client.Post("/hms/manage/selectchat",
            "{\"from\":\"victim#appk\",\"to\":\"attacker#appk\",\"limit\":1000,"
            "\"direction\":1}",
            "");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_LE(res->body.size(), 5 * kMiB) << "the history keeps its byte bound";
        EXPECT_NE(res->body.find("hist-99"), std::string::npos) << "the newest stays";
        EXPECT_EQ(res->body.find("hist-0\\\""), std::string::npos) << "the oldest went first";
    };
}

// HTTP ---------------------------------------------------------------------------------------

bool hasRefusedRecord(Fixture& f, const std::string& user, int status)
{
    auto log = f.server->received();
    return std::any_of(log.begin(), log.end(), [&](const Received& r) {
        return r.channel == "http" && r.user == user && r.status == status && r.text.empty();
    });
}

Finish declaredBodiesTooLarge(Fixture& f)
{
    for (int i = 0; i < 5; ++i) {
        int fd = testsupport::connectToLoopback(f.server->httpPort());
        std::string answer = sendUntilAnswered(fd,
            "POST /nowhere HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(32 * kMiB)
                + "\r\n\r\n",
            32 * kMiB);
        ::close(fd);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 80);
    }
    int fd = testsupport::connectToLoopback(f.server->httpPort());
    std::string head = "POST /hms/manage/selectchat HTTP/1.1\r\nHost: t\r\nExpect: "
                       "100-continue\r\nContent-Length: "
        + std::to_string(32 * kMiB) + "\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::string answer = readUntilClosed(fd, std::chrono::seconds(5));
    ::close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << "no 100 Continue for a body too large";
    return [&f] {
        EXPECT_TRUE(hasRefusedRecord(f, "POST /nowhere", 413)) << "recorded without the body";
        EXPECT_TRUE(hasRefusedRecord(f, "POST /hms/manage/selectchat", 413));
    };
}

Finish chunkedBodyTooLarge(Fixture& f)
{
    int fd = testsupport::connectToLoopback(f.server->httpPort());
    std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
    std::string answer = sendUntilAnswered(fd,
        "POST /hms/manage/selectchat HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n",
        32 * kMiB, [&](std::size_t) { return chunk; });
    ::close(fd);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer.substr(0, 80);
    return [&f] { EXPECT_TRUE(hasRefusedRecord(f, "POST /hms/manage/selectchat", 413)); };
}

Finish trickledHeaders(Fixture& f)
{
    // Each trickler sends a byte every 50 ms for up to 5 s and notes whether the server closed
    // the connection first; the header time-out is 500 ms.
    auto closedEarly = std::make_shared<std::atomic<int>>(0);
    auto threads = std::make_shared<std::vector<std::thread>>();
    for (int i = 0; i < 3; ++i) {
        threads->emplace_back([port = f.server->httpPort(), closedEarly] {
            int fd = testsupport::connectToLoopback(port);
            std::string start = "GET /imadapter/client/params?appkey=appk HTTP/1.1\r\nX-Slow: ";
            ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
            auto deadline = Clock::now() + std::chrono::seconds(5);
            while (Clock::now() < deadline) {
                bool closed = false;
                (void)readUntilClosed(fd, std::chrono::milliseconds(50), &closed);
                if (closed || ::send(fd, "a", 1, MSG_NOSIGNAL) != 1) {
                    ++*closedEarly;
                    break;
                }
            }
            ::close(fd);
        });
    }
    return [threads, closedEarly] {
        for (auto& t : *threads)
            t.join();
        EXPECT_EQ(*closedEarly, 3) << "every trickler was dropped before its 5 s ran out";
    };
}

Finish idleHttpBeyondTheCap(Fixture& f)
{
    // The kept-alive normal client holds one of the 20 slots.
    constexpr int kSockets = 25;
    constexpr int kRefused = kSockets - 19;
    auto fds = std::make_shared<std::vector<int>>();
    for (int i = 0; i < kSockets; ++i)
        fds->push_back(testsupport::connectToLoopback(f.server->httpPort()));
    auto open = std::make_shared<std::vector<int>>();
    auto answers = closedSockets(*fds, kRefused, open.get());
    EXPECT_EQ(answers.size(), static_cast<std::size_t>(kRefused));
    for (const auto& text : answers)
        EXPECT_TRUE(text.starts_with("HTTP/1.1 503")) << text;
    return [fds, open] {
        // The idle ones are closed by the idle time-out (3 s here).
        for (int fd : *open) {
            bool closed = false;
            (void)readUntilClosed(fd, std::chrono::seconds(6), &closed);
            EXPECT_TRUE(closed);
        }
        for (int fd : *fds)
            ::close(fd);
    };
}

Finish bodiesWithinTheCap(Fixture& f)
{
    httplib::Client client("127.0.0.1", f.server->httpPort());
    const std::string body(900 * 1024, 'b');
    for (int i = 0; i < 12; ++i) {
        auto res = client.Post("/nowhere", body, "text/plain");
        EXPECT_TRUE(res && res->status == 404);
    }
    return [&f, body] {
        auto log = f.server->received();
        std::size_t bytes = 0;
        for (const auto& r : log)
            bytes += r.text.size();
        EXPECT_LE(bytes, 4 * kMiB) << "the log keeps its byte bound";
        auto newest = std::find_if(
            log.rbegin(), log.rend(), [](const Received& r) { return r.user == "POST /nowhere"; });
        ASSERT_NE(newest, log.rend());
        EXPECT_TRUE(newest->text == body) << "the newest request is kept whole";
        EXPECT_EQ(newest->status, 404);
    };
}

Finish uploadsBeyondTheStore(Fixture& f)
{
    httplib::Client client("127.0.0.1", f.server->httpPort());
    auto links = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < 10; ++i) {
        httplib::MultipartFormDataItems items
            = { { "file", std::string(900 * 1024, 'u'), "f" + std::to_string(i), "image/png" } };
        auto res = client.Post("/pafs/rest/uploadservices/uploadbynewimagetype", items);
        if (!res || res->status != 200) {
            ADD_FAILURE() << "upload " << i << " refused";
            break;
        }
        auto at = res->body.find("/pafs/files/");
        links->push_back(res->body.substr(at, res->body.find('"', at) - at));
    }
    return [&f, links] {
        httplib::Client client("127.0.0.1", f.server->httpPort());
        auto newest = client.Get(links->back());
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->status, 200);
        auto oldest = client.Get(links->front());
        ASSERT_TRUE(oldest);
        EXPECT_EQ(oldest->status, 404) << "the oldest file made room";
    };
}

// CPU time the process `pid` has used, in clock ticks.
long cpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

int openDescriptors(pid_t pid)
{
    int count = 0;
    if (DIR* dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (auto* entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

TEST(ImServerAcceptTest, OutOfDescriptorsTheAcceptLoopsPauseInsteadOfSpinning)
{
    constexpr rlim_t kLimit = 40;
    ImServerProcess process;
    ASSERT_TRUE(process.start({ "--max-connections", "1000" }, kLimit));
    const int xmpp = process.port("xmpp");
    const int http = process.port("http");
    ASSERT_GT(xmpp, 0);
    ASSERT_GT(http, 0);
    {
        // One stream and one request served first: under UndefinedBehaviorSanitizer the first
        // check of each connection type's dynamic type needs a descriptor of its own, which the
        // flood below would leave none for.
        RawXmppClient client(std::string(IMSERVER_CERT_DIR) + "/ca.pem");
        ASSERT_TRUE(client.connect(static_cast<std::uint16_t>(xmpp)) && client.openStream(""));
        httplib::Client web("127.0.0.1", http);
        ASSERT_TRUE(web.Get("/"));
    }
    // XMPP streams take two descriptors each and HTTP connections one. The streams go first:
    // they fill all but perhaps the last descriptor, which a stream cannot use (its second
    // fails, and it is dropped). Only then do the HTTP connections take the last one; were they
    // accepted first, the streams could be left one short of the limit for good.
    std::vector<int> sockets;
    for (int i = 0; i < 30; ++i)
        sockets.push_back(testsupport::connectToLoopback(static_cast<std::uint16_t>(xmpp)));
    ASSERT_TRUE(eventually([&] { return openDescriptors(process.pid()) >= int(kLimit) - 1; }))
        << "the server holds " << openDescriptors(process.pid()) << " descriptors";
    for (int i = 0; i < 30; ++i)
        sockets.push_back(testsupport::connectToLoopback(static_cast<std::uint16_t>(http)));
    ASSERT_TRUE(eventually([&] { return openDescriptors(process.pid()) >= int(kLimit); }))
        << "the server holds " << openDescriptors(process.pid()) << " descriptors";

    const long before = cpuTicks(process.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the span measured, not a wait
    const long used = cpuTicks(process.pid()) - before;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    EXPECT_LT(used, ticksPerSecond / 5) << "CPU ticks in one second, of " << ticksPerSecond;

    for (int fd : sockets)
        ::close(fd);
    EXPECT_TRUE(eventually([&] {
        RawXmppClient client(std::string(IMSERVER_CERT_DIR) + "/ca.pem");
        return client.connect(static_cast<std::uint16_t>(xmpp)) && client.openStream("");
    })) << "serves again once descriptors are free";
    int status = process.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

INSTANTIATE_TEST_SUITE_P(, ImServerLimitsTest,
    ::testing::Values(
        HostileCase { "XmppIdleSocketsBeyondTheCap", nullptr, idleSocketsBeyondTheCap,
            // 48 sessions, each a thread and two descriptors, plus the test's 60 sockets.
            48 + 6, 60 + 2 * 48 + 16 },
        HostileCase { "XmppStreamsThatNeverLogIn",
            [](Options& o) { o.loginTimeout = std::chrono::milliseconds(500); },
            unauthenticatedStreamsTimeOut },
        HostileCase { "XmppUnfinishedStartTag", nullptr,
            [](Fixture& f) { return oversizedStanza(f, false); } },
        HostileCase {
            "XmppOversizedStanza", nullptr, [](Fixture& f) { return oversizedStanza(f, true); } },
        HostileCase { "XmppOfflineFloodByBytes", nullptr,
            // 2 MiB per user holds five messages of 400 KiB.
            [](Fixture& f) { return offlineFlood(f, 100, 400 * 1024, 5); } },
        HostileCase { "XmppOfflineFloodByCount",
            [](Options& o) { o.maxOfflineMessagesPerUser = 20; },
            [](Fixture& f) { return offlineFlood(f, 30, 100, 20); } },
        HostileCase { "XmppOfflineFloodOverAllUsers",
            [](Options& o) {
                o.maxOfflineBytesPerUser = 64 * kMiB;
                o.maxOfflineBytesTotal = 1 * kMiB;
            },
            [](Fixture& f) { return offlineFlood(f, 10, 300 * 1024, 3); } },
        HostileCase { "XmppClientThatStopsReading", nullptr, clientThatStopsReading },
        HostileCase { "XmppClientThatStopsAcknowledging", nullptr, clientThatStopsAcknowledging },
        HostileCase { "XmppMessagesKeepTheHistoryBound", nullptr, historyBound,
            // 40 MB pass through several threads' allocator arenas; unbounded history alone
            // would keep all of it.
            6, 16, 56 * 1024 },
        HostileCase { "HttpDeclaredBodiesTooLarge", nullptr, declaredBodiesTooLarge },
        HostileCase { "HttpChunkedBodyTooLarge", nullptr, chunkedBodyTooLarge },
        HostileCase { "HttpTrickledHeaders", nullptr, trickledHeaders, 6 + 4 },
        HostileCase { "HttpIdleConnectionsBeyondTheCap", nullptr, idleHttpBeyondTheCap,
            // 19 connections, each a thread and a descriptor, plus the test's 25 sockets.
            19 + 3, 25 + 19 + 16 },
        HostileCase { "HttpBodiesWithinTheCapKeepTheLogBound", nullptr, bodiesWithinTheCap },
        HostileCase { "HttpUploadsBeyondTheStore", nullptr, uploadsBeyondTheStore }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imserver::testing

/*
 * Drives the HTTP client against servers inside the test process, so that status, headers, bodies,
 * progress and errors can be checked on both ends of a real connection. A request is sent with a
 * completion, the client's I/O thread does the transfer, and the result comes back through a
 * queue, by default the main one. Tests therefore have to run the main loop while they wait. Most
 * tests share one server, whose counters and last request carry over from test to test; those
 * about start, idling, shutdown, load and certificates build their own. Faults set through test
 * hooks are cleared again before later requests.
 */
#include "platform/foundation/HttpClient.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"
#include "platform/foundation/internal/HttpClientFaults.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace foundation {
namespace {

// A loopback server that records the last request and answers from a table of routes.
class LoopbackServer {
public:
    // Takes over the given server, so that a test can pass one with TLS or more workers and get
    // the same routes. The routes are in place before the listening thread starts, and binding
    // happens here, so port() is valid once the constructor returns.
    explicit LoopbackServer(
        std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server))
    {
        server_->Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // A recognisable value: the redirect test uses it to tell that the final answer's
            // fields were kept.
            res.set_header("Last-Modified", "1700000000000");
            res.set_content("{\"ok\":true}", "application/json");
        });
        server_->Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            // POST answers 201 and PUT the default 200 with the method in front, so a test can
            // tell which route handled the request.
            res.status = 201;
            res.set_content(req.body, "text/plain");
        });
        server_->Put("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        server_->Delete("/gone", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.status = 404;
            res.set_content("{\"error\":\"not_found\"}", "application/json");
        });
        server_->Get("/redirect",
            [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        // Counts arrivals without recording them. Tests that expect nothing to be sent check that
        // this number stands still.
        server_->Get("/count", [this](const httplib::Request&, httplib::Response& res) {
            ++counted_;
            res.set_content("counted", "text/plain");
        });
        // Location taken from the query: where a redirect may lead.
        server_->Get("/redirect-to", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", req.get_param_value("to"));
        });
        // n bytes, with a Content-Length or (chunked=1) without one.
        server_->Get("/bytes", [](const httplib::Request& req, httplib::Response& res) {
            // Shared ownership, because the chunked provider is called after this handler has
            // returned.
            auto body = std::make_shared<std::string>(std::stoul(req.get_param_value("n")), 'b');
            if (req.get_param_value("chunked") != "1") {
                res.set_content(*body, "application/octet-stream");
                return;
            }
            res.set_chunked_content_provider(
                "application/octet-stream", [body](std::size_t offset, httplib::DataSink& sink) {
                    // offset is what has been written so far. For n=300000, four pieces of 65536
                    // bytes are followed by one of 37856.
                    std::size_t n = std::min<std::size_t>(64 * 1024, body->size() - offset);
                    if (n > 0 && !sink.write(body->data() + offset, n))
                        return false;
                    // A chunked body has no declared end, so the provider must say when it is
                    // finished; otherwise it would be called again with nothing left to write.
                    if (offset + n == body->size())
                        sink.done();
                    return true;
                });
        });
        // kFloodBytes streamed in small pieces, chunked or under a declared length, with the
        // bytes handed to the socket counted.
        server_->Get("/flood-chunked", [this](const httplib::Request&, httplib::Response& res) {
            startFlood();
            res.set_chunked_content_provider(
                "application/octet-stream",
                [this](std::size_t offset, httplib::DataSink& sink) {
                    return flood(offset, sink, true);
                },
                [this](bool) { endFlood(); });
        });
        server_->Get("/flood-declared", [this](const httplib::Request&, httplib::Response& res) {
            startFlood();
            res.set_content_provider(
                kFloodBytes, "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return flood(offset, sink, false);
                },
                [this](bool) { endFlood(); });
        });
        // Holds its answer until the destructor releases it, or for 10 seconds at most. The
        // arrival is counted before the wait, so a test can tell that its request is pending.
        // Waiting gives up the mutex, which leaves other handlers free to record.
        server_->Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            ++slowArrived_;
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
            res.set_content("late", "text/plain");
        });
        // stop() has to wait out idle kept-alive connections; this limits that to about a second.
        server_->set_keep_alive_timeout(1);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    // Waiting handlers are released first, since the listening thread cannot finish while a /slow
    // handler still sleeps. The flag is set under the mutex so that a handler just about to wait
    // does not miss the notification.
    ~LoopbackServer()
    {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
        server_->stop();
        thread_.join();
    }

    // 100 MiB, a hundred times the cap used in the body tests, so a client that keeps reading
    // stands out clearly.
    static constexpr std::size_t kFloodBytes = 100 * 1024 * 1024;

    [[nodiscard]] int port() const { return port_; }
    // Returns a copy, as a server thread may record the next request at any moment.
    httplib::Request last()
    {
        std::lock_guard lock(mutex_);
        return last_;
    }
    [[nodiscard]] int counted() const { return counted_.load(); }
    // Requests for /slow that reached the server (and wait there).
    [[nodiscard]] int slowArrived() const { return slowArrived_.load(); }
    // Bytes the last flood handed to the socket; nullopt while it still runs.
    [[nodiscard]] std::optional<std::size_t> floodSent() const
    {
        if (!floodEnded_.load())
            return std::nullopt;
        return floodSent_.load();
    }

private:
    // From here until endFlood(), floodSent() reports nullopt.
    void startFlood()
    {
        floodSent_ = 0;
        floodEnded_ = false;
    }
    // Writes one piece of up to 64 KiB per call; 1600 calls make up the 100 MiB. The server calls
    // it again with a larger offset until the body is complete or it returns false.
    bool flood(std::size_t offset, httplib::DataSink& sink, bool chunked)
    {
        static const std::string piece(64 * 1024, 'f');
        std::size_t n = std::min(piece.size(), kFloodBytes - offset);
        if (!sink.write(piece.data(), n))
            return false;  // the client hung up
        // Updated after a write that succeeded, so a client that hangs up leaves the count below
        // kFloodBytes.
        floodSent_ = offset + n;
        // With a declared length the server knows the end by itself; only the chunked form has to
        // be told.
        if (chunked && offset + n == kFloodBytes)
            sink.done();
        return true;
    }
    // Runs when the server lets go of the response, whether the body was completed or cut off.
    void endFlood() { floodEnded_ = true; }

    void record(const httplib::Request& req)
    {
        std::lock_guard lock(mutex_);
        last_ = req;
    }

    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    // Guards last_ and release_; the counters are atomics and need no lock.
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    httplib::Request last_;
    std::atomic<int> counted_ { 0 };
    std::atomic<int> slowArrived_ { 0 };
    std::atomic<std::size_t> floodSent_ { 0 };
    // Starts as true, so before any flood floodSent() gives 0 and not nullopt.
    std::atomic<bool> floodEnded_ { true };
};

class HttpClientTest : public testing::Test {
protected:
    // One server for the suite: stopping one waits out its kept-alive connections.
    static void SetUpTestSuite() { server_ = new LoopbackServer(); }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    // Sends through the shared client and runs the main loop, where the completion is delivered,
    // until the result has come. After 10 seconds the expectation fails and a default result is
    // returned.
    HttpResult sendAndWait(HttpRequest request)
    {
        std::optional<HttpResult> result;
        HttpClient::shared().send(std::move(request), [&](HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 10.0));
        return result.value_or(HttpResult {});
    }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
    }

    // Static because the whole suite uses one server. Its counters are not reset between tests, so
    // compare them with a value taken before the request.
    static LoopbackServer* server_;
};

LoopbackServer* HttpClientTest::server_ = nullptr;

TEST_F(HttpClientTest, GetSendsHeadersInOrderAndReturnsStatusFieldsAndBytes)
{
    HttpRequest request;
    request.url = url("/hello?a=1");
    request.headers = { { "Authorization", "Bearer t" }, { "Accept", "application/vnd.x+json" } };
    request.setHeader("accept", "application/json");  // replaces in place, case-insensitively
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse());
    EXPECT_EQ(result.response->status, 200);
    EXPECT_EQ(result.response->body, "{\"ok\":true}");
    // Asked for in lower case although the server sends Last-Modified: field names are matched
    // without regard to case.
    EXPECT_EQ(result.response->header("last-modified").value_or(""), "1700000000000");
    httplib::Request seen = server_->last();
    EXPECT_EQ(seen.get_header_value("Accept"), "application/json");
    EXPECT_EQ(seen.get_header_value("Authorization"), "Bearer t");
    EXPECT_EQ(seen.get_param_value("a"), "1");
    // Still two and not three: setHeader() found Accept under its other spelling and replaced the
    // value.
    EXPECT_EQ(request.headers.size(), 2u);
}

TEST_F(HttpClientTest, BodiesTravelForPostAndPut)
{
    struct Case {
        const char* method;
        int status;
        const char* answer;
    };
    // The text is percent-encoded already and must arrive untouched, without being encoded a
    // second time.
    for (const Case& c :
        { Case { "POST", 201, "a=1&b=%E4%B8%AD" }, Case { "PUT", 200, "PUT:a=1&b=%E4%B8%AD" } }) {
        SCOPED_TRACE(c.method);
        HttpRequest request;
        request.method = c.method;
        request.url = url("/echo");
        request.body = "a=1&b=%E4%B8%AD";
        request.headers = { { "Content-Type", "application/x-www-form-urlencoded;charset=UTF-8" } };
        HttpResult result = sendAndWait(request);
        ASSERT_TRUE(result.hasResponse());
        EXPECT_EQ(result.response->status, c.status);
        EXPECT_EQ(result.response->body, c.answer);
    }
}

TEST_F(HttpClientTest, EmptyPutStillSendsItsLength)
{
    HttpRequest request;
    request.method = "PUT";
    request.url = url("/echo");
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse());
    EXPECT_EQ(result.response->body, "PUT:");
    // An empty body has to be announced as such; a server may otherwise refuse the PUT or wait for
    // data.
    EXPECT_EQ(server_->last().get_header_value("Content-Length"), "0");
}

TEST_F(HttpClientTest, ProgressReportsGrowToTheWholeBody)
{
    struct Case {
        const char* query;
        std::size_t declared;
    };
    // The chunked answer has no Content-Length, so the expected total is reported as 0, meaning
    // unknown, in every report.
    for (const Case& c : { Case { "n=300000", 300000 }, Case { "n=300000&chunked=1", 0 } }) {
        SCOPED_TRACE(c.query);
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> reports;
        bool onCallersThread = false;
        HttpRequest request;
        request.url = url(std::string("/bytes?") + c.query);
        request.onProgress
            = [&, caller = std::this_thread::get_id()](std::size_t received, std::size_t expected) {
                  std::lock_guard lock(mutex);
                  reports.emplace_back(received, expected);
                  onCallersThread = onCallersThread || std::this_thread::get_id() == caller;
              };
        HttpResult result = sendAndWait(request);
        ASSERT_TRUE(result.hasResponse());
        std::lock_guard lock(mutex);
        EXPECT_FALSE(onCallersThread) << "progress is reported on the I/O thread";
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().first, 300000u);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second, c.declared);
            if (i > 0) {
                // Strictly greater: a second report with the same count is a failure too.
                EXPECT_GT(reports[i].first, reports[i - 1].first);
            }
        }
    }
}

TEST_F(HttpClientTest, UploadProgressGrowsToTheWholeRequestBody)
{
    std::mutex mutex;
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    bool onCallersThread = false;
    HttpRequest request;
    request.method = "POST";
    request.url = url("/echo");
    request.body.assign(500'000, 'x');
    request.setHeader("Content-Type", "application/octet-stream");
    request.onUploadProgress
        = [&, caller = std::this_thread::get_id()](std::size_t sent, std::size_t total) {
              std::lock_guard lock(mutex);
              reports.emplace_back(sent, total);
              onCallersThread = onCallersThread || std::this_thread::get_id() == caller;
          };
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse());
    EXPECT_EQ(result.response->status, 201);
    EXPECT_EQ(result.response->body.size(), 500'000u);
    std::lock_guard lock(mutex);
    EXPECT_FALSE(onCallersThread) << "progress is reported on the I/O thread";
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().first, 500'000u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // Unlike a chunked download, the size of an upload is known from the start, so the first
        // report already has to carry the full total.
        EXPECT_EQ(reports[i].second, 500'000u);
        if (i > 0) {
            EXPECT_GT(reports[i].first, reports[i - 1].first);
        }
    }
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersNotTransportErrors)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = url("/gone");
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse());
    // A 404 with a body is a complete exchange. The error field stays empty and the caller judges
    // the status.
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.response->status, 404);
    EXPECT_EQ(result.response->body, "{\"error\":\"not_found\"}");
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndTheFinalFieldsKept)
{
    HttpRequest request;
    request.url = url("/redirect");
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse());
    EXPECT_EQ(result.response->status, 200);
    // The redirect route does not set this field; it can only come from /hello, the end of the
    // chain.
    EXPECT_EQ(result.response->header("Last-Modified").value_or(""), "1700000000000");
}

// A port nobody listens on: bound, noted and closed again.
int closedLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zeroed address lets the kernel pick a free one; getsockname() then fills it
    // in.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        addr.sin_port = 0;
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST_F(HttpClientTest, HeaderValuesCannotInjectLines)
{
    HttpRequest request;
    request.url = url("/hello");
    // The first value tries to end its line and add a field of its own. The test asks that the
    // added field does not arrive and that the harmless one still does; it leaves open what
    // becomes of X-Evil.
    request.headers = { { "X-Evil", "a\r\nX-Injected: 1" }, { "X-Good", "ok" } };
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse());
    EXPECT_FALSE(server_->last().has_header("X-Injected"));
    EXPECT_EQ(server_->last().get_header_value("X-Good"), "ok");
}

TEST_F(HttpClientTest, TimeOutRunsOnTheClockAndCompletesOnce)
{
    auto clock = std::make_shared<TestClock>();
    // Set before sending, so that the request's time-out is counted on the test clock and 20
    // seconds pass without waiting for them.
    Clock::setShared(clock);
    int completions = 0;
    std::optional<HttpResult> result;
    HttpRequest request;
    request.url = url("/slow");
    request.timeoutSeconds = 20;
    HttpClient::shared().send(request, [&](HttpResult r) {
        ++completions;
        result = std::move(r);
    });
    // 19.9 seconds is just short of the limit of 20; the further 0.2 below brings the clock to
    // 20.1, just past it.
    clock->runFor(19.9);
    // The condition is never true, so this simply runs the loop for a moment and lets a premature
    // completion show itself.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(completions, 0);
    clock->runFor(0.2);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 5.0));
    // Put back before the assertions, since one that fails leaves the test at once and would hand
    // the test clock on to later tests.
    Clock::setShared(nullptr);
    ASSERT_TRUE(result && result->error);
    EXPECT_EQ(result->error->code, static_cast<int>(URLError::TimedOut));
    // A second completion, for instance from the transfer being torn down, would be delivered
    // here.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(completions, 1);
}

TEST_F(HttpClientTest, CancelEndsTheRequest)
{
    std::optional<HttpResult> result;
    HttpRequest request;
    // This route holds back its answer, so the request cannot complete normally before the cancel
    // takes hold.
    request.url = url("/slow");
    HttpRequestID id
        = HttpClient::shared().send(request, [&](HttpResult r) { result = std::move(r); });
    HttpClient::shared().cancel(id);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 5.0));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code, static_cast<int>(URLError::Cancelled));
}

TEST_F(HttpClientTest, RedirectsToOtherSchemesAreNotFollowed)
{
    // Three targets point at the live server, so the failure has to come from the scheme and not
    // from an unreachable host.
    const std::string self = "127.0.0.1:" + std::to_string(server_->port());
    for (const std::string& target : { "ftp://" + self + "/x", std::string("file:///etc/passwd"),
             "gopher://" + self + "/x", "dict://" + self + "/d:x" }) {
        SCOPED_TRACE(target);
        HttpRequest request;
        // Encoded so that the slashes and colons of the target stay inside the query value; the
        // server decodes it back into the Location field.
        request.url = url("/redirect-to?to=" + percentEncode(target));
        HttpResult result = sendAndWait(request);
        EXPECT_FALSE(result.hasResponse());
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->code, static_cast<int>(URLError::BadURL)) << result.error->message;
    }
}

// Where a test sends from: the main thread, or a worker that sends and looks at once.
enum class Sender { MainThread, WorkerThread };

const char* senderName(Sender sender)
{
    return sender == Sender::MainThread ? "MainThread" : "WorkerThread";
}

// GoogleTest finds this overload by argument type and prints the name instead of the enum's number
// or bytes.
void PrintTo(Sender sender, std::ostream* os)
{
    *os << senderName(sender);
}

// Runs `fn` on the sending thread.
void onSender(Sender sender, const std::function<void()>& fn)
{
    // The worker is joined, so in both cases send() has returned before the test goes on. The main
    // loop does not run in between, and completions for the main queue wait until it does.
    if (sender == Sender::MainThread)
        fn();
    else
        std::thread(fn).join();
}

// Gives the shared server's fixture a parameter, so each test below runs once per sending thread.
class HttpClientSenderTest : public HttpClientTest, public testing::WithParamInterface<Sender> { };

// Transport failures carry their code and, from whichever thread sends, complete once, on the
// queue, after send() has returned.
TEST_P(HttpClientSenderTest, TransportFailuresCarryTheirCodeAndCompleteOnce)
{
    const int closedPort = closedLoopbackPort();
    ASSERT_NE(closedPort, 0);
    struct Case {
        std::string url;
        URLError code;
    };
    // Apart from the refused connection, these fail on the URL itself: a port above 65535, an
    // unclosed IPv6 bracket, schemes other than HTTP, and a raw space in the path.
    for (const Case& c : { Case { "http://127.0.0.1:" + std::to_string(closedPort) + "/",
                               URLError::CannotConnectToHost },
             Case { "http://127.0.0.1:99999/", URLError::BadURL },
             Case { "http://[::1/", URLError::BadURL },
             Case { "ftp://127.0.0.1/x", URLError::BadURL },
             Case { "file:///etc/passwd", URLError::BadURL },
             Case { "gopher://127.0.0.1/x", URLError::BadURL },
             Case { "dict://127.0.0.1/d:x", URLError::BadURL },
             Case { "http://127.0.0.1/a b", URLError::BadURL } }) {
        SCOPED_TRACE(c.url);
        // A fresh client for each case, so the final count of requests in flight concerns this one
        // request alone.
        HttpClient client;
        std::vector<HttpResult> results;
        bool inSend = false;
        bool ranInSend = false;
        onSender(GetParam(), [&] {
            HttpRequest request;
            request.url = c.url;
            inSend = true;
            client.send(request, [&](HttpResult r) {
                // inSend is true exactly while send() is on the stack, so a completion called
                // directly from inside it leaves a trace here.
                ranInSend = ranInSend || inSend;
                results.push_back(std::move(r));
            });
            inSend = false;
        });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !results.empty(); }, 10.0));
        // Whatever else was posted by then has run once the marker runs.
        bool marker = false;
        DispatchQueue::main()->async([&] { marker = true; });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return marker; }, 10.0));
        EXPECT_FALSE(ranInSend);
        // Asserted after the marker has run, so a second completion posted meanwhile would be
        // counted.
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].error.has_value());
        EXPECT_FALSE(results[0].hasResponse());
        EXPECT_EQ(results[0].error->domain, kURLErrorDomain);
        EXPECT_EQ(results[0].error->code, static_cast<int>(c.code)) << results[0].error->message;
        EXPECT_EQ(client.inFlightCount(), 0u);
    }
}

// A cancel right behind the send ends the request once, and the client goes on serving.
TEST_P(HttpClientSenderTest, CancelRightAfterSendEndsOnce)
{
    HttpClient client;
    std::vector<HttpResult> results;
    onSender(GetParam(), [&] {
        HttpRequest request;
        request.url = url("/slow");
        HttpRequestID id
            = client.send(request, [&](HttpResult r) { results.push_back(std::move(r)); });
        // The cancel may come before the I/O thread has even picked the request up; it must still
        // end as cancelled, and once.
        client.cancel(id);
    });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !results.empty(); }, 10.0));
    // The second request shows that the client still works. Its round trip also gives a duplicate
    // completion of the first one time to arrive before the size is checked.
    std::optional<HttpResult> next;
    HttpRequest request;
    request.url = url("/hello");
    client.send(request, [&](HttpResult r) { next = std::move(r); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return next.has_value(); }, 10.0));
    EXPECT_TRUE(next->hasResponse());
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].error.has_value());
    EXPECT_EQ(results[0].error->code, static_cast<int>(URLError::Cancelled));
    EXPECT_EQ(client.inFlightCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, HttpClientSenderTest,
    testing::Values(Sender::MainThread, Sender::WorkerThread),
    [](const auto& info) { return std::string(senderName(info.param)); });

// While the I/O thread is at work (here: inside a progress callback) a send returns at once;
// both requests complete.
// A request counts as in flight until its completion has run: a waiter that sees none in
// flight (tests settle on it) cannot miss an answer still on its way to its queue.
TEST_F(HttpClientTest, ARequestIsInFlightUntilItsCompletionHasRun)
{
    HttpClient client;
    std::optional<std::size_t> seenInside;
    HttpRequest request;
    request.url = url("/hello");
    // Read from inside the completion, the count still includes the request being completed, so it
    // is 1 and drops to 0 afterwards.
    client.send(request, [&](HttpResult) { seenInside = client.inFlightCount(); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return seenInside.has_value(); }, 10.0));
    EXPECT_EQ(seenInside, std::optional<std::size_t>(1));
    EXPECT_EQ(client.inFlightCount(), 0u);
}

TEST_F(HttpClientTest, SendWhileTheIoThreadIsBusyReturnsAndCompletes)
{
    HttpClient client;
    std::mutex mutex;
    std::condition_variable changed;
    bool inCallback = false;
    bool release = false;
    HttpRequest busy;
    busy.url = url("/bytes?n=300000");
    // Blocks the I/O thread until the test lets go. Later calls return at once because release
    // stays true, and the 10 second limit keeps a failing test from hanging.
    busy.onProgress = [&](std::size_t, std::size_t) {
        std::unique_lock lock(mutex);
        inCallback = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    };
    std::optional<HttpResult> busyResult;
    std::optional<HttpResult> quickResult;
    client.send(busy, [&](HttpResult r) { busyResult = std::move(r); });
    {
        // The second request must not be sent before the I/O thread is known to be stuck in the
        // callback, or the test would prove nothing.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inCallback; }));
    }

    std::promise<void> sent;
    // Sent from a thread of its own, so a send() that blocks shows as an expired wait and does not
    // stop the test itself.
    std::thread sender([&] {
        HttpRequest quick;
        quick.url = url("/hello");
        client.send(quick, [&](HttpResult r) { quickResult = std::move(r); });
        sent.set_value();
    });
    // The 5 seconds lie below the callback's own limit of 10. A send() held up by the I/O thread
    // is therefore noticed before the callback gives way by itself.
    const bool returned
        = sent.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    sender.join();
    EXPECT_TRUE(returned) << "send() waited behind the I/O thread";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return busyResult && quickResult; }, 10.0));
    ASSERT_TRUE(busyResult->hasResponse());
    EXPECT_EQ(busyResult->response->body.size(), 300000u);
    ASSERT_TRUE(quickResult->hasResponse());
    EXPECT_EQ(quickResult->response->body, "{\"ok\":true}");
}

// Many threads sending at once while earlier transfers finish: every request completes exactly
// once, on the queue it named, with its own answer.
TEST_F(HttpClientTest, ManyThreadsSendingAtOnceEachCompleteOnceOnTheirQueue)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 20;
    // Each thread keeps one request out at a time: the test server's listen queue is short,
    // and a burst of new connections past it waits on SYN retries, not on the client.
    auto wide = std::make_unique<httplib::Server>();
    // 32 workers for 8 sending threads. The server keeps a worker busy for as long as a connection
    // stays open, so kept-alive ones must not use up the pool. The server takes ownership of the
    // returned object.
    wide->new_task_queue = [] { return new httplib::ThreadPool(4 * kThreads); };
    LoopbackServer server(std::move(wide));
    // Hides the fixture's function of the same name, so requests go to this test's own server.
    auto url = [&](const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server.port()) + path;
    };
    HttpClient client;
    std::vector<std::shared_ptr<DispatchQueue>> queues;
    // One semaphore per thread lets it wait for its own answer. They are held by pointer because a
    // semaphore cannot be moved when the vector grows.
    std::vector<std::unique_ptr<std::binary_semaphore>> answered;
    for (int i = 0; i < kThreads; ++i) {
        queues.push_back(DispatchQueue::createSerial("http-test-" + std::to_string(i)));
        answered.push_back(std::make_unique<std::binary_semaphore>(0));
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, int> completions;  // by request tag
    int total = 0;
    int offQueue = 0;
    std::vector<std::string> wrong;

    // Holds all threads back until the last one is ready, so their first sends really coincide.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            for (int n = 0; n < kEach; ++n) {
                const std::string tag = std::to_string(i) + "-" + std::to_string(n);
                HttpRequest request;
                // Even rounds post their tag and expect it echoed, which exposes answers handed to
                // the wrong request. Odd rounds fetch a fixed text and so mix in a second kind of
                // transfer.
                const bool post = n % 2 == 0;
                request.method = post ? "POST" : "GET";
                request.url = url(post ? "/echo" : "/hello");
                if (post)
                    request.body = tag;
                const std::string expected = post ? tag : "{\"ok\":true}";
                auto queue = queues[static_cast<std::size_t>(i)];
                auto& done = *answered[static_cast<std::size_t>(i)];
                client.send(
                    request,
                    [&, tag, expected, queue](HttpResult r) {
                        const bool onQueue = queue->isCurrent();
                        std::lock_guard lock(mutex);
                        ++completions[tag];
                        ++total;
                        // Adds 1 for each completion that ran anywhere but on the queue named in
                        // its send().
                        offQueue += !onQueue;
                        if (!r.hasResponse() || r.response->body != expected)
                            wrong.push_back(tag);
                        changed.notify_all();
                        // Comes last, when the result is already counted; it allows the thread to
                        // send its next request.
                        done.release();
                    },
                    queue);
                if (!done.try_acquire_for(std::chrono::seconds(10)))
                    return;  // the count below shows what never came
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(
            lock, std::chrono::seconds(30), [&] { return total >= kThreads * kEach; }));
    }
    // What any queue still holds runs before its sync returns.
    for (auto& queue : queues)
        queue->sync([] {});
    EXPECT_EQ(client.inFlightCount(), 0u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(total, kThreads * kEach);
    // 160 different tags with a count of 1 each. The total alone would not notice one request
    // completing twice while another never did.
    EXPECT_EQ(completions.size(), static_cast<std::size_t>(kThreads * kEach));
    for (const auto& [tag, count] : completions)
        EXPECT_EQ(count, 1) << tag;
    EXPECT_EQ(offQueue, 0);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " answers went astray";
}

// A setting libcurl refuses fails the request before anything is sent: a request without its
// protocol limit, body cap or certificate check must not go out.
class HttpClientRefusedOptionTest : public HttpClientTest,
                                    public testing::WithParamInterface<const char*> {
protected:
    // Also covers a test that an assertion ends early; the shared client would otherwise keep
    // failing in later tests.
    void TearDown() override { internal::HttpClientTestApi::clearFaults(); }
};

TEST_P(HttpClientRefusedOptionTest, RequestFailsAndIsNotSent)
{
    const char* option = GetParam();
    internal::HttpClientTestApi::failOption(option);
    // The server is shared by the suite, so the count is compared with its value at this point and
    // not with 0.
    int before = server_->counted();
    HttpRequest request;
    request.url = url("/count");
    HttpResult result = sendAndWait(request);
    EXPECT_FALSE(result.hasResponse());
    ASSERT_TRUE(result.error.has_value());
    // The message has to name the refused option, so that the failure can be traced to its
    // setting.
    EXPECT_NE(result.error->message.find(option), std::string::npos) << result.error->message;
    EXPECT_EQ(server_->counted(), before);

    internal::HttpClientTestApi::clearFaults();
    // The same request goes through once the fault is cleared, so a refusal leaves no lasting
    // damage in the shared client.
    EXPECT_TRUE(sendAndWait(request).hasResponse());
    EXPECT_EQ(server_->counted(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(, HttpClientRefusedOptionTest,
    testing::Values("CURLOPT_PROTOCOLS_STR", "CURLOPT_REDIR_PROTOCOLS_STR",
        "CURLOPT_MAXFILESIZE_LARGE", "CURLOPT_WRITEFUNCTION", "CURLOPT_SSL_VERIFYPEER",
        "CURLOPT_SSL_VERIFYHOST", "CURLOPT_HTTPHEADER"),
    [](const auto& info) { return std::string(info.param).substr(8); });

// With no transfer open the I/O thread sleeps until a request arrives: it starts one idle wait
// per quiet period and no time-out ends it.
TEST(HttpClientEngineTest, AnIdleClientSleepsUntilTheNextRequest)
{
    using internal::HttpClientTestApi;
    LoopbackServer server;
    HttpClient client;
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/count";
    // The second round matters as much as the first: its request has to wake a thread that has
    // been asleep for over a second.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Taken before the send, so a higher value later means that a new idle wait has begun
        // since.
        const std::uint64_t before = HttpClientTestApi::idleWaitCount();
        std::optional<HttpResult> result;
        client.send(request, [&](HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 10.0));
        EXPECT_TRUE(result->hasResponse());
        EXPECT_EQ(server.counted(), round);
        // Barrier: the thread has gone back to sleep after the answer.
        ASSERT_TRUE(RunLoop::main().runUntil(
            [&] { return HttpClientTestApi::idleWaitCount() > before; }, 10.0));
        const std::uint64_t asleep = HttpClientTestApi::idleWaitCount();
        // Longer than the 1 s limit of libcurl's wait, on the real clock the thread sleeps by.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // An unchanged count means the one wait lasted through the whole pause. A wait that timed
        // out and started again would have raised it.
        EXPECT_EQ(HttpClientTestApi::idleWaitCount(), asleep);
    }
}

TEST(HttpClientEngineTest, FailedStartFailsTheRequestAndALaterSendStartsAgain)
{
    LoopbackServer server;
    HttpClient client;
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/count";
    // Works on this test's own client, whose first start is what gets disturbed; the shared client
    // may already be running.
    auto sendAndWait = [&] {
        std::optional<HttpResult> result;
        client.send(request, [&](HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 10.0));
        return result.value_or(HttpResult {});
    };

    // Armed before the client's first send, which is when its engine starts, and cleared right
    // after, so the second send can start it properly.
    internal::HttpClientTestApi::failMultiInit();
    HttpResult failed = sendAndWait();
    internal::HttpClientTestApi::clearFaults();
    EXPECT_FALSE(failed.hasResponse());
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(server.counted(), 0);
    // The failed request must not stay on the books, or whoever waits for the client to settle
    // would wait for good.
    EXPECT_EQ(client.inFlightCount(), 0u);

    EXPECT_TRUE(sendAndWait().hasResponse());
    EXPECT_EQ(server.counted(), 1);
}

// The run's end: a request still unanswered completes as cancelled, so a worker waiting for its
// answer is told, and one sent after the end (before the client ever started, or after) completes
// the same way at once, unsent.
TEST(HttpClientEngineTest, TheEndCancelsWhatIsUnansweredAndWhatIsSentAfterIt)
{
    LoopbackServer server;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    // An assertion that fails in here leaves just this lambda; the test itself carries on.
    auto expectCancelled = [](const std::optional<HttpResult>& result) {
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->hasResponse());
        ASSERT_TRUE(result->error.has_value());
        EXPECT_EQ(result->error->code, static_cast<int>(URLError::Cancelled));
    };
    HttpClient client;
    HttpRequest request;
    request.url = base + "/slow";
    // Far longer than the test takes, so the result cannot be a time-out.
    request.timeoutSeconds = 60;
    int answers = 0;
    std::optional<HttpResult> unanswered;
    client.send(request, [&](HttpResult r) {
        ++answers;
        unanswered = std::move(r);
    });
    // Waits until the request has reached the server, so that the end meets a transfer truly under
    // way and not one still queued.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.slowArrived() == 1; }, 10.0));
    ASSERT_TRUE(client.end(5));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return unanswered.has_value(); }, 5.0));
    expectCancelled(unanswered);

    // Ended without having sent anything, so a later send must neither start it nor be left
    // without an answer.
    HttpClient neverStarted;
    ASSERT_TRUE(neverStarted.end(5));
    for (HttpClient* ended : { &client, &neverStarted }) {
        std::optional<HttpResult> late;
        HttpRequest count;
        count.url = base + "/count";
        ended->send(count, [&](HttpResult r) { late = std::move(r); });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return late.has_value(); }, 5.0));
        expectCancelled(late);
        EXPECT_EQ(ended->inFlightCount(), 0u);
    }
    // Runs whatever is still posted, so that a second completion of the first request would be
    // counted below.
    RunLoop::main().drain();
    EXPECT_EQ(answers, 1);
    // Neither of the two late requests reached the server; they were completed without being sent.
    EXPECT_EQ(server.counted(), 0);
}

// Answer bodies are capped: past the cap the request fails and nothing more is kept.
long peakResidentKiB()
{
    // VmHWM is the highest resident size the process has reached, in kB. The six characters of the
    // label are cut off, and stol() skips the blanks and stops at the unit. The result is -1 when
    // there is no such line.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

void resetPeakResident()
{
    // On Linux, writing 5 to this file sets the recorded peak back to the present size. Without it
    // a high peak from an earlier test would hide any growth.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A body to fetch from the server and whether it stays within the cap; the path, query included,
// decides its length and whether it is chunked.
struct BodyCapCase {
    const char* name;
    std::string path;
    bool fits;
};

void PrintTo(const BodyCapCase& c, std::ostream* os)
{
    *os << c.name;
}

// 1 MiB, or 1048576 bytes; the paths in the cases below spell this number out and have to change
// along with it.
constexpr std::size_t kTestCap = 1024 * 1024;

class HttpClientBodyCapTest : public HttpClientTest,
                              public testing::WithParamInterface<BodyCapCase> { };

TEST_P(HttpClientBodyCapTest, LongerBodiesFailWithoutBeingKept)
{
    const BodyCapCase& c = GetParam();
    const bool flood = c.path.rfind("/flood", 0) == 0;
    resetPeakResident();
    // Taken after the reset and before the request, so the difference covers this transfer alone.
    const long peakBefore = peakResidentKiB();
    HttpRequest request;
    request.url = url(c.path);
    request.maxBodyBytes = kTestCap;
    HttpResult result = sendAndWait(request);
    const long peakAfter = peakResidentKiB();

    if (flood) {
        // The server offered 100 MiB; the client hung up long before, holding at most the cap.
        ASSERT_TRUE(
            RunLoop::main().runUntil([] { return server_->floodSent().has_value(); }, 10.0));
        // Less than the full flood means that a write failed on the server's side because the
        // client had closed the connection.
        EXPECT_LT(*server_->floodSent(), LoopbackServer::kFloodBytes);
        // The limit is 24 MiB in KiB. The server shares this process and its buffers count too, so
        // there is room above the 1 MiB cap, yet far less than the 100 MiB offered.
        EXPECT_LT(peakAfter - peakBefore, 24 * 1024) << "peak resident set grew by KiB";
    }
    if (c.fits) {
        ASSERT_TRUE(result.hasResponse()) << (result.error ? result.error->message : "");
        // The cap is inclusive: a body of exactly 1048576 bytes is delivered whole, while one byte
        // more fails.
        EXPECT_EQ(result.response->body.size(), kTestCap);
        return;
    }
    EXPECT_FALSE(result.hasResponse());
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->code, static_cast<int>(URLError::DataLengthExceedsMaximum));
    // The message has to state the limit that was exceeded, here 1048576.
    EXPECT_NE(result.error->message.find(std::to_string(kTestCap)), std::string::npos)
        << result.error->message;
}

// Each size comes with and without a Content-Length, because an announced length can be refused
// early while a chunked body has to be counted as it arrives.
INSTANTIATE_TEST_SUITE_P(, HttpClientBodyCapTest,
    testing::Values(BodyCapCase { "EndlessChunkedBody", "/flood-chunked", false },
        BodyCapCase { "DeclaredLengthOverTheCap", "/flood-declared", false },
        BodyCapCase { "ExactlyTheCap", "/bytes?n=1048576", true },
        BodyCapCase { "ExactlyTheCapChunked", "/bytes?n=1048576&chunked=1", true },
        BodyCapCase { "OneByteOver", "/bytes?n=1048577", false },
        BodyCapCase { "OneByteOverChunked", "/bytes?n=1048577&chunked=1", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestTest, BodiesAreCappedAt64MiBByDefault)
{
    EXPECT_EQ(HttpRequest {}.maxBodyBytes, 64u * 1024 * 1024);
}

// HTTPS against a server whose certificate comes from the test CA.
struct TlsCase {
    const char* name;
    // Base name of the certificate and key files in the test certificate folder: server stands for
    // server.pem and server.key.
    const char* cert;
    bool trustTestCA;
    // The host as written in the URL, which is what the certificate's names are checked against.
    const char* host;
    bool connects;
};

class HttpClientTlsTest : public testing::TestWithParam<TlsCase> { };

TEST_P(HttpClientTlsTest, VerifiesCertificateChainAndHostName)
{
    const TlsCase& c = GetParam();
    std::string dir = FOUNDATION_TEST_CERTS;
    auto server = std::make_unique<httplib::SSLServer>(
        (dir + "/" + c.cert + ".pem").c_str(), (dir + "/" + c.cert + ".key").c_str());
    // False when the certificate or key could not be loaded; without this check, the cases that
    // expect no connection would pass for the wrong reason.
    ASSERT_TRUE(server->is_valid());
    LoopbackServer peer(std::move(server));
    // A client of its own, so that the extra CA does not carry over into other cases or the shared
    // client.
    HttpClient client;
    if (c.trustTestCA)
        client.setExtraCAFile(dir + "/ca.pem");
    std::optional<HttpResult> result;
    HttpRequest request;
    request.url = std::string("https://") + c.host + ":" + std::to_string(peer.port()) + "/hello";
    client.send(request, [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 10.0));
    EXPECT_EQ(result->hasResponse(), c.connects) << (result->error ? result->error->message : "");
}

// TrustedCA and TestCANotTrusted use the same certificate and host and differ in the trust setting
// alone. The other failing cases trust the test CA, so what stops them must be the certificate
// itself.
INSTANTIATE_TEST_SUITE_P(, HttpClientTlsTest,
    testing::Values(TlsCase { "TrustedCA", "server", true, "127.0.0.1", true },
        TlsCase { "TrustedCAByName", "server", true, "localhost", true },
        TlsCase { "UnknownCA", "untrusted", true, "127.0.0.1", false },
        TlsCase { "TestCANotTrusted", "server", false, "127.0.0.1", false },
        TlsCase { "Expired", "expired", true, "127.0.0.1", false },
        TlsCase { "WrongHost", "wronghost", true, "127.0.0.1", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PercentEncodeTest, EscapesEverythingOutsideTheUnreservedSet)
{
    // Works byte by byte: the Chinese character is three bytes in UTF-8 and becomes three escapes.
    // The slash is escaped as well, so a value cannot add path levels.
    EXPECT_EQ(percentEncode("a b&c=d/中"), "a%20b%26c%3Dd%2F%E4%B8%AD");
    EXPECT_EQ(percentEncode("A-z_0.9~"), "A-z_0.9~");
    EXPECT_EQ(percentEncodePathSegment("../x"), "..%2Fx");
    // Dots are unreserved and normally stay, as in "..%2Fx". A segment made up of just one or two
    // dots would be resolved as a step in the path, so there the dots are escaped too.
    EXPECT_EQ(percentEncodePathSegment(".."), "%2E%2E");
    EXPECT_EQ(percentEncodePathSegment("."), "%2E");
    EXPECT_EQ(percentEncodePathSegment("12"), "12");
}

}  // namespace
}  // namespace foundation

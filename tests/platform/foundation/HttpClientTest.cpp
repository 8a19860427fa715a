#include "platform/foundation/HttpClient.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TestClock.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace foundation {
namespace {

// A loopback server that records the last request and answers from a table of routes.
class LoopbackServer {
public:
    explicit LoopbackServer(
        std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server))
    {
        server_->Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_header("Last-Modified", "1700000000000");
            res.set_content("{\"ok\":true}", "application/json");
        });
        server_->Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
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
        server_->Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
            res.set_content("late", "text/plain");
        });
        server_->set_keep_alive_timeout(1);
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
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

    [[nodiscard]] int port() const { return port_; }
    httplib::Request last()
    {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void record(const httplib::Request& req)
    {
        std::lock_guard lock(mutex_);
        last_ = req;
    }

    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    httplib::Request last_;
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
    EXPECT_EQ(result.response->header("last-modified").value_or(""), "1700000000000");
    httplib::Request seen = server_->last();
    EXPECT_EQ(seen.get_header_value("Accept"), "application/json");
    EXPECT_EQ(seen.get_header_value("Authorization"), "Bearer t");
    EXPECT_EQ(seen.get_param_value("a"), "1");
    EXPECT_EQ(request.headers.size(), 2u);
}

TEST_F(HttpClientTest, BodiesTravelForPostAndPut)
{
    struct Case {
        const char* method;
        int status;
        const char* answer;
    };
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
    EXPECT_EQ(server_->last().get_header_value("Content-Length"), "0");
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersNotTransportErrors)
{
    HttpRequest request;
    request.method = "DELETE";
    request.url = url("/gone");
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse());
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
    EXPECT_EQ(result.response->header("Last-Modified").value_or(""), "1700000000000");
}

TEST_F(HttpClientTest, TransportFailuresCarryTheirCode)
{
    // A port nobody listens on: bind one, note it, close it.
    int closedPort = 0;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        closedPort = ntohs(addr.sin_port);
        ::close(fd);
    }
    struct Case {
        std::string url;
        URLError code;
    };
    for (const Case& c : { Case { "http://127.0.0.1:" + std::to_string(closedPort) + "/",
                               URLError::CannotConnectToHost },
             Case { "ftp://127.0.0.1/x", URLError::BadURL },
             Case { "file:///etc/passwd", URLError::BadURL },
             Case { "http://127.0.0.1/a b", URLError::BadURL } }) {
        SCOPED_TRACE(c.url);
        HttpRequest request;
        request.url = c.url;
        HttpResult result = sendAndWait(request);
        EXPECT_FALSE(result.hasResponse());
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->domain, kURLErrorDomain);
        EXPECT_EQ(result.error->code, static_cast<int>(c.code));
    }
}

TEST_F(HttpClientTest, HeaderValuesCannotInjectLines)
{
    HttpRequest request;
    request.url = url("/hello");
    request.headers = { { "X-Evil", "a\r\nX-Injected: 1" }, { "X-Good", "ok" } };
    HttpResult result = sendAndWait(request);
    ASSERT_TRUE(result.hasResponse());
    EXPECT_FALSE(server_->last().has_header("X-Injected"));
    EXPECT_EQ(server_->last().get_header_value("X-Good"), "ok");
}

TEST_F(HttpClientTest, TimeOutRunsOnTheClockAndCompletesOnce)
{
    auto clock = std::make_shared<TestClock>();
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
    clock->runFor(19.9);
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(completions, 0);
    clock->runFor(0.2);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 5.0));
    Clock::setShared(nullptr);
    ASSERT_TRUE(result && result->error);
    EXPECT_EQ(result->error->code, static_cast<int>(URLError::TimedOut));
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(completions, 1);
}

TEST_F(HttpClientTest, CancelEndsTheRequest)
{
    std::optional<HttpResult> result;
    HttpRequest request;
    request.url = url("/slow");
    HttpRequestID id
        = HttpClient::shared().send(request, [&](HttpResult r) { result = std::move(r); });
    HttpClient::shared().cancel(id);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 5.0));
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code, static_cast<int>(URLError::Cancelled));
}

// HTTPS against a server whose certificate comes from the test CA.
struct TlsCase {
    const char* name;
    const char* cert;
    bool trustTestCA;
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
    ASSERT_TRUE(server->is_valid());
    LoopbackServer peer(std::move(server));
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
    EXPECT_EQ(percentEncode("a b&c=d/中"), "a%20b%26c%3Dd%2F%E4%B8%AD");
    EXPECT_EQ(percentEncode("A-z_0.9~"), "A-z_0.9~");
    EXPECT_EQ(percentEncodePathSegment("../x"), "..%2Fx");
    EXPECT_EQ(percentEncodePathSegment(".."), "%2E%2E");
    EXPECT_EQ(percentEncodePathSegment("."), "%2E");
    EXPECT_EQ(percentEncodePathSegment("12"), "12");
}

}  // namespace
}  // namespace foundation
